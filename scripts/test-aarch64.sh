#!/usr/bin/env bash
# Cross-builds the library and its tests for 64-bit ARM with Debian's cross
# compiler and runs every test under qemu-user (CTest starts each test through
# the emulator named in the toolchain file). Warnings are errors; tools,
# benchmarks and examples are not built. The vector kernels of ARM are
# checked here against the reference loops, bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

jobs="${AUDIOCONVERTER_JOBS:-$(nproc)}"
echo "== aarch64 build (cross, tests under $(command -v qemu-aarch64))"
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
      -DAUDIOCONVERTER_WERROR=ON -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF \
      -DAUDIOCONVERTER_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-aarch64 -j"$jobs"
echo "== aarch64 tests"
ctest --test-dir build-aarch64 -j"$jobs" --output-on-failure
