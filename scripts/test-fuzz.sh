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

# The targets fuzz side by side, as many at once as there are processors
# (each is one process): four at once take the time of one.
echo "== fuzzing, ${seconds} s per target, up to $jobs at once"
fuzz_target() {
    local target="$1" work="build-fuzz/work/$1" findings="build-fuzz/findings/$1"
    rm -rf "$work" && mkdir -p "$work" "$findings"
    # Fuzz a scratch copy of the corpus: the committed seeds stay small.
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" "fuzz/corpus/$target" >"build-fuzz/fuzz-$target.log" 2>&1
}
targets=(settings conversion failure_retry tool_parsers)
declare -A pid_of
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_target "$target" &
    pid_of[$target]=$!
    running=$((running + 1))
done
status=0
passed=0
failed=0
for target in "${targets[@]}"; do
    if ! wait "${pid_of[$target]}"; then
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
