#!/usr/bin/env bash
# Builds the fuzz targets with Clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays the seed corpus and every kept finding,
# then fuzzes each target for a bounded time (AUDIOCONVERTER_FUZZ_SECONDS,
# 60 by default). Any finding fails the script; its input is left in
# build-fuzz/findings/<target>/ to be kept under fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

seconds="${AUDIOCONVERTER_FUZZ_SECONDS:-60}"
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8

echo "== fuzz build"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DAUDIOCONVERTER_FUZZ=ON -DAUDIOCONVERTER_SANITIZE=ON -DAUDIOCONVERTER_BUILD_TESTS=ON \
      -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF -DAUDIOCONVERTER_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_settings fuzz_conversion fuzz_failure_retry fuzz_tool_parsers
echo "== fuzz replay of the corpus and the kept findings"
ctest --test-dir build-fuzz -R '^fuzz_replay_' --output-on-failure

echo "== fuzzing, ${seconds} s per target"
status=0
passed=0
failed=0
for target in settings conversion failure_retry tool_parsers; do
    work="build-fuzz/work/$target"
    findings="build-fuzz/findings/$target"
    rm -rf "$work" && mkdir -p "$work" "$findings"
    # Fuzz a scratch copy of the corpus: the committed seeds stay small.
    if ! "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
            -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
            "$work" "fuzz/corpus/$target" >"build-fuzz/fuzz-$target.log" 2>&1; then
        echo "fuzz_$target: FINDING (log: build-fuzz/fuzz-$target.log)"
        tail -n 40 "build-fuzz/fuzz-$target.log"
        status=1
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
        echo "fuzz_$target: no finding; $(grep -E '^#[0-9]+.*DONE' "build-fuzz/fuzz-$target.log" | tail -n 1)"
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit "$status"
