#!/usr/bin/env bash
# Installs what the build needs when it is missing (Debian packages).
# Sourced by the other scripts; safe to run again.
set -euo pipefail

# The cross compiler, qemu-user and GoogleTest's sources (googletest) are for
# the aarch64 build of scripts/test-aarch64.sh; libclang-rt-14-dev is
# libFuzzer and the sanitizers for Clang (scripts/test-fuzz.sh). GStreamer's
# development packages build the plugin in gstreamer/; its tests use the
# tools, tsdemux (plugins-bad), wavenc (plugins-good), the libav elements and
# ffmpeg, which makes their SMPTE 302M transport streams.
audioconverter_packages=(cmake g++ clang clang-format libclang-rt-14-dev make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                         libsndfile1-dev libsamplerate0-dev libsoxr-dev libswresample-dev
                         g++-aarch64-linux-gnu qemu-user googletest
                         python3 python3-dev python3-venv python3-pip python3-setuptools python3-wheel
                         python3-numpy pybind11-dev python3-pybind11 python3-pytest python3-soundfile
                         python3-dask python3-distributed python3-matplotlib
                         libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
                         gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
                         gstreamer1.0-libav ffmpeg)

audioconverter_install_missing() {
    local missing=()
    for package in "${audioconverter_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

audioconverter_install_missing
