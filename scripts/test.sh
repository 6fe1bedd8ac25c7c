#!/usr/bin/env bash
# Builds the project twice, plainly and under AddressSanitizer and
# UndefinedBehaviorSanitizer, with warnings as errors, and runs every test
# in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="$(nproc)"
for variant in release sanitize; do
    options=(-DAUDIOCONVERTER_WERROR=ON)
    if [ "$variant" = sanitize ]; then
        options+=(-DCMAKE_BUILD_TYPE=Debug -DAUDIOCONVERTER_SANITIZE=ON)
    else
        options+=(-DCMAKE_BUILD_TYPE=Release)
    fi
    echo "== $variant build"
    cmake -S . -B "build-$variant" "${options[@]}" >/dev/null
    cmake --build "build-$variant" -j"$jobs"
    echo "== $variant tests"
    ctest --test-dir "build-$variant" -j"$jobs" --output-on-failure
done
