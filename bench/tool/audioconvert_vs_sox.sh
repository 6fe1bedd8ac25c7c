#!/usr/bin/env bash
# audioconvert against sox on the same jobs, measured in the same run: each
# job runs ROUNDS times, the tools in turn, and the best wall-clock and user
# times are kept. Prints one Markdown table; the ratios compare figures of
# this run only.
#
#   bench/tool/audioconvert_vs_sox.sh [BUILD_DIR] [SECONDS_OF_8_CHANNELS]
#
# BUILD_DIR defaults to build/; the 8-channel 32-bit W64 file lasts 700 s
# (1.07 GB) by default, 2800 s gives 4.3 GB. Files go to a temporary
# directory under $TMPDIR (removed at the end); sox comes from apt-get.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
seconds="${2:-700}"
rounds="${ROUNDS:-5}"
tool="$build/tools/audioconvert/audioconvert"
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is missing: apt-get install sox" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/audioconvert-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -b 24 "$work/stereo24.wav" synth 600 whitenoise vol 0.5
# W64, which sox and libsndfile both write past 4 GiB.
sox -n -r 48000 -c 8 -b 32 -e signed-integer "$work/eight32.w64" synth "$seconds" whitenoise vol 0.5

# best WALL USER of a command over the rounds (its output removed after each)
declare -A best_wall best_user
measure() {
    local key="$1" out="$2"
    shift 2
    local t wall user
    local TIMEFORMAT='%3R %3U'
    if ! { time "$@" >/dev/null 2>"$work/err"; } 2>"$work/time"; then
        echo "failed: $*" >&2
        cat "$work/err" >&2
        exit 1
    fi
    t="$(tail -1 "$work/time")"
    rm -f "$out"
    sync  # the next job does not pay for this one's writeback
    wall="${t% *}" user="${t#* }"
    if [ -z "${best_wall[$key]:-}" ] || awk "BEGIN{exit !($wall < ${best_wall[$key]})}"; then
        best_wall[$key]="$wall"
    fi
    if [ -z "${best_user[$key]:-}" ] || awk "BEGIN{exit !($user < ${best_user[$key]})}"; then
        best_user[$key]="$user"
    fi
}

for ((round = 0; round < rounds; ++round)); do
    measure pass_tool "$work/o.w64" "$tool" -q "$work/eight32.w64" "$work/o.w64"
    measure pass_sox "$work/o.w64" sox "$work/eight32.w64" "$work/o.w64"
    measure none_tool "$work/o.wav" "$tool" -q --dither none --bits 16 "$work/stereo24.wav" "$work/o.wav"
    measure tpdf_tool "$work/o.wav" "$tool" -q --dither tpdf --bits 16 "$work/stereo24.wav" "$work/o.wav"
    measure tpdf_sox "$work/o.wav" sox "$work/stereo24.wav" -b 16 "$work/o.wav" dither
done

ratio() { awk "BEGIN{printf \"%.2f\", ($2 > 0 ? $1 / $2 : 0)}"; }
size="$(stat -c %s "$work/eight32.w64")"
echo "| job | audioconvert wall / user s | baseline wall / user s | wall ratio |"
echo "|---|---|---|---|"
echo "| pass-through, 8 ch 32-bit W64, $((size / 1000000)) MB (baseline: sox) | ${best_wall[pass_tool]} / ${best_user[pass_tool]} | ${best_wall[pass_sox]} / ${best_user[pass_sox]} | $(ratio "${best_wall[pass_tool]}" "${best_wall[pass_sox]}") |"
echo "| 10 min stereo 24 -> 16 bits, tpdf (baseline: sox dither) | ${best_wall[tpdf_tool]} / ${best_user[tpdf_tool]} | ${best_wall[tpdf_sox]} / ${best_user[tpdf_sox]} | $(ratio "${best_wall[tpdf_tool]}" "${best_wall[tpdf_sox]}") |"
echo "| 10 min stereo 24 -> 16 bits, tpdf (baseline: audioconvert --dither none) | ${best_wall[tpdf_tool]} / ${best_user[tpdf_tool]} | ${best_wall[none_tool]} / ${best_user[none_tool]} | $(ratio "${best_wall[tpdf_tool]}" "${best_wall[none_tool]}") |"
echo
echo "best of $rounds rounds each, the jobs in turn; $(nproc) processors"
