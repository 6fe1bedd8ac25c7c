#!/usr/bin/env bash
# Builds the project four times, with warnings as errors: plainly, under
# AddressSanitizer and UndefinedBehaviorSanitizer, with the plain reference
# kernels in place of the vector ones, and with Clang (GCC builds the
# others); runs every test in each. AUDIOCONVERTER_JOBS sets the parallel
# jobs (default: one per processor). Then the cross build for 64-bit ARM,
# its tests under qemu-user (scripts/test-aarch64.sh), the Python package,
# installed with pip on Debian's interpreter (scripts/test-python.sh), the
# threads test under ThreadSanitizer (scripts/test-tsan.sh) and the fuzz
# targets for a bounded time (scripts/test-fuzz.sh). First of all, every
# source must follow the root .clang-format (scripts/check-format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

bash scripts/check-format.sh

jobs="${AUDIOCONVERTER_JOBS:-$(nproc)}"
for variant in release sanitize reference clang; do
    # The release build also builds the Python module, on Debian's
    # interpreter, which has NumPy; test-python.sh covers the package after.
    options=(-DAUDIOCONVERTER_WERROR=ON -DPython_EXECUTABLE=/usr/bin/python3 -DAUDIOCONVERTER_BUILD_PYTHON=OFF)
    case "$variant" in
        clang) options+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                         -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF) ;;
        sanitize) options+=(-DCMAKE_BUILD_TYPE=Debug -DAUDIOCONVERTER_SANITIZE=ON) ;;
        reference) options+=(-DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_REFERENCE_KERNELS=ON
                             -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF) ;;
        *) options+=(-DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_BUILD_PYTHON=ON) ;;
    esac
    echo "== $variant build"
    cmake -S . -B "build-$variant" "${options[@]}" >/dev/null
    cmake --build "build-$variant" -j"$jobs"
    echo "== $variant tests"
    ctest --test-dir "build-$variant" -j"$jobs" --output-on-failure
done

bash scripts/test-aarch64.sh

echo "== python package"
# Compared with the library built with the reference kernels.
AUDIOCONVERTER_JOBS="$jobs" AUDIOCONVERTER_LIBRARY="$PWD/build-reference/src/libaudioconverter.so" \
    scripts/test-python.sh

bash scripts/test-tsan.sh
bash scripts/test-fuzz.sh
