#!/usr/bin/env bash
# Builds the project three times, with warnings as errors: plainly, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and with the plain
# reference kernels in place of the vector ones; runs every test in each.
# Then the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="$(nproc)"
for variant in release sanitize reference; do
    options=(-DAUDIOCONVERTER_WERROR=ON)
    case "$variant" in
        sanitize) options+=(-DCMAKE_BUILD_TYPE=Debug -DAUDIOCONVERTER_SANITIZE=ON) ;;
        reference) options+=(-DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_REFERENCE_KERNELS=ON
                             -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF) ;;
        *) options+=(-DCMAKE_BUILD_TYPE=Release) ;;
    esac
    echo "== $variant build"
    cmake -S . -B "build-$variant" "${options[@]}" >/dev/null
    cmake --build "build-$variant" -j"$jobs"
    echo "== $variant tests"
    ctest --test-dir "build-$variant" -j"$jobs" --output-on-failure
done

# Fuzzing and the threads test, each in its own script.
bash scripts/test-tsan.sh
bash scripts/test-fuzz.sh
