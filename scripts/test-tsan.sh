#!/usr/bin/env bash
# Builds the threads test under ThreadSanitizer and runs it: eight converters
# of eight different conversions on eight threads, several rounds, each
# output equal to a serial run, and no data race reported.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
echo "== ThreadSanitizer build"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
      -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF \
      -DAUDIOCONVERTER_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target test_threads
echo "== ThreadSanitizer threads test"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan -R '^Threads\.' --output-on-failure
