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
#
# Each stage prints one line: what it did, and how long it took. Its whole
# output goes to build-logs/STAGE.log; a stage that fails prints that output
# (without the progress lines of the build and the lines of passing tests,
# so a failing test shows as ctest --output-on-failure shows it) and ends
# the run. AUDIOCONVERTER_VERBOSE=1 prints everything as it comes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="${AUDIOCONVERTER_JOBS:-$(nproc)}"
logs=build-logs
mkdir -p "$logs"
started=$SECONDS

# What a stage's log says in one line: the count it ends on, the counts of
# ctest or pytest, the targets built, or its last line.
summary_of() {
    local log="$1" line
    # A script that ends on its own count ("fuzz: 4 passed, 0 failed").
    line="$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 || true)"
    if [[ "$line" == *": "*" passed"* ]]; then
        echo "${line#*: }"
        return
    fi
    line="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)"
    if [ -n "$line" ]; then
        echo "$line" | sed -E 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)/\2 tests, \1 failed/'
        return
    fi
    line="$(grep -E '^=* *[0-9]+ passed' "$log" | tail -n 1 || true)"
    if [ -n "$line" ]; then
        echo "$line" | sed -E 's/^=+ *//; s/ *=+$//'
        return
    fi
    if grep -q 'Built target' "$log"; then
        echo "built, $(grep -c 'Built target' "$log") targets, $(grep -c 'warning:' "$log" || true) warnings"
        return
    fi
    grep -v '^[[:space:]]*$' "$log" | tail -n 1 || true
}

# stage NAME COMMAND...: runs the command with its output in the log.
stage() {
    local name="$1" log="$logs/$1.log" start=$SECONDS status=0
    shift
    if [ "${AUDIOCONVERTER_VERBOSE:-0}" = 1 ]; then
        echo "== $name"
        set +e
        "$@" 2>&1 | tee "$log"
        status="${PIPESTATUS[0]}"
        set -e
    else
        "$@" >"$log" 2>&1 || status=$?
    fi
    local took=$((SECONDS - start))
    if [ "$status" -ne 0 ]; then
        echo "$name: FAILED after ${took} s (exit status $status); its output (all of it in $log):"
        grep -Ev '^\[ *[0-9]+%\]|^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log" || true
        echo "FAILED at $name, $((SECONDS - started)) s in"
        exit "$status"
    fi
    printf '%-22s %s (%d s)\n' "$name:" "$(summary_of "$log")" "$took"
}

stage format bash scripts/check-format.sh

for variant in release sanitize reference clang; do
    # The release build also builds the Python module, on Debian's
    # interpreter, which has NumPy; test-python.sh covers the package after.
    options=(-DAUDIOCONVERTER_WERROR=ON -DAUDIOCONVERTER_BUILD_PYTHON=OFF)
    case "$variant" in
        clang) options+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                         -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF) ;;
        sanitize) options+=(-DCMAKE_BUILD_TYPE=Debug -DAUDIOCONVERTER_SANITIZE=ON) ;;
        reference) options+=(-DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_REFERENCE_KERNELS=ON
                             -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF) ;;
        *) options+=(-DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_BUILD_PYTHON=ON
                     -DPython_EXECUTABLE=/usr/bin/python3) ;;
    esac
    stage "$variant-build" bash -c 'cmake -S . -B "$1" "${@:3}" && cmake --build "$1" -j"$2"' \
        _ "build-$variant" "$jobs" "${options[@]}"
    stage "$variant-tests" ctest --test-dir "build-$variant" -j"$jobs" --output-on-failure
done

stage aarch64 bash scripts/test-aarch64.sh

# Compared with the library built with the reference kernels.
stage python env AUDIOCONVERTER_JOBS="$jobs" \
    AUDIOCONVERTER_LIBRARY="$PWD/build-reference/src/libaudioconverter.so" scripts/test-python.sh

stage tsan bash scripts/test-tsan.sh
stage fuzz bash scripts/test-fuzz.sh
echo "all stages passed in $((SECONDS - started)) s"
