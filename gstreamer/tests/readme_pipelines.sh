#!/usr/bin/env bash
# Runs the commands of the README's GStreamer section as a user would: the
# first shell block after its heading, line by line, in a scratch folder, with
# the plugin of this build (GST_PLUGIN_PATH comes from the test, so the
# block's own `export` line is left out). There is no sound card here: the
# live example's autoaudiosink becomes a fakesink that keeps the clock.
# Then checks what the examples wrote.
#   readme_pipelines.sh README.md WORK_DIR
set -euo pipefail
readme="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" && cd "$work"

block=$(awk '/^## GStreamer/ {section = 1; next}
             section && /^## / {exit}
             section && /^```sh/ {inside = 1; next}
             inside && /^```/ {exit}
             inside {print}' "$readme")
[ -n "$block" ] || { echo "no shell block in the README's GStreamer section"; exit 1; }

ran=0
while IFS= read -r line; do
    case "$line" in
        ''|'#'*|export\ *) continue ;;
    esac
    line="${line//autoaudiosink/fakesink sync=true}"
    echo "+ $line"
    eval "$line" < /dev/null > command.log 2>&1 || { cat command.log; echo "failed: $line"; exit 1; }
    case "$line" in
        gst-inspect-1.0*) grep -q "Audio converter (one pass)" command.log ||
                              { cat command.log; echo "gst-inspect-1.0 does not describe the element"; exit 1; } ;;
    esac
    ran=$((ran + 1))
done <<< "$block"
[ "$ran" -ge 5 ] || { echo "only $ran commands in the block"; exit 1; }

# channels,rate,duration of a WAV file as FFmpeg reads it
probe() { ffprobe -v error -select_streams a:0 -show_entries stream=channels,sample_rate,duration -of csv=p=0 "$1"; }
expect() {
    local got
    got=$(probe "$1")
    case "$got" in
        $2) echo "$1: $got" ;;
        *) echo "$1: got '$got', expected '$2'"; exit 1 ;;
    esac
}
expect out.wav '48000,2,2.000000'
expect stereo.wav '44100,2,2.13*'
echo "every README pipeline ran"
