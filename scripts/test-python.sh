#!/usr/bin/env bash
# The Python package on Debian's interpreter: installs it with pip (no build
# isolation, no index) into a venv that sees Debian's packages, runs its
# tests: the Dask cluster test and a quick run of the docs' plot script
# included. The tests compare the package with the shared library named by
# AUDIOCONVERTER_LIBRARY (built here when not given).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
root="$PWD"

python=/usr/bin/python3
work=build-python
venv="$root/$work/venv"
rm -rf "$work"
mkdir -p "$work"

if [ -z "${AUDIOCONVERTER_LIBRARY:-}" ]; then
    cmake -S . -B "$work/library" -DCMAKE_BUILD_TYPE=Release -DAUDIOCONVERTER_BUILD_TESTS=OFF \
          -DAUDIOCONVERTER_BUILD_TOOLS=OFF -DAUDIOCONVERTER_BUILD_EXAMPLES=OFF \
          -DAUDIOCONVERTER_BUILD_BENCHMARKS=OFF -DAUDIOCONVERTER_BUILD_PYTHON=OFF >/dev/null
    cmake --build "$work/library" -j"${AUDIOCONVERTER_JOBS:-$(nproc)}" --target audioconverter >/dev/null
    AUDIOCONVERTER_LIBRARY="$PWD/$work/library/src/libaudioconverter.so"
fi
export AUDIOCONVERTER_LIBRARY

echo "-- pip install --no-build-isolation ./python"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index ./python
# Imported from the venv, not from the source folder.
(cd "$work" && "$venv/bin/python" -c "import audioconverter; print('audioconverter', audioconverter.__version__)")

echo "-- pytest"
status=0
(cd "$work" && "$venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests") || status=$?
if [ "$status" -eq 5 ]; then
    echo "pytest collected no tests" >&2
    exit 1
fi
exit "$status"
