#!/usr/bin/env bash
# The main job, from a fresh checkout: installs what is missing, builds
# everything, generates a demo input (three seconds of a 5.1 48000 Hz 24-bit
# tone, a different sine in every channel) and converts it with audioconvert
# to 44100 Hz stereo 16-bit WAV, printing a one-line summary.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

tools=build/tools/audioconvert
mkdir -p build/demo
"$tools/audioconvert_make_tone" build/demo/tone-5.1-48k-24bit.wav 3
"$tools/audioconvert" --quiet --summary --rate 44100 --channels 2 --bits 16 \
    build/demo/tone-5.1-48k-24bit.wav build/demo/tone-stereo-44k-16bit.wav
