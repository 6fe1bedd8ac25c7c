#!/usr/bin/env bash
# The Python package on Debian's interpreter: makes its source distribution,
# installs that with pip (no build isolation, no index) into a venv that sees
# Debian's packages, and runs the package's tests from python/ with the
# venv's `python -m pytest`, as a developer would: the Dask cluster test and
# a quick run of the docs' plot script included. The tests compare the
# package with the shared library named by AUDIOCONVERTER_LIBRARY (built here
# when not given).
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

echo "-- setup.py sdist, pip install --no-build-isolation audioconverter-*.tar.gz"
# The metadata goes into the work folder, not into python/.
(cd python && "$python" setup.py -q egg_info --egg-base "$root/$work" sdist -d "$root/$work/dist" \
     >"$root/$work/sdist.log" 2>&1) || { cat "$work/sdist.log" >&2; exit 1; }
"$python" -m venv --system-site-packages "$venv"
# Installed from the archive alone, unpacked where the project tree is out of reach.
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --no-index "$work"/dist/audioconverter-*.tar.gz
(cd "$work" && "$venv/bin/python" -c "import audioconverter; print('audioconverter', audioconverter.__version__)")

echo "-- python -m pytest, in python/"
status=0
(cd python && "$venv/bin/python" -m pytest -p no:cacheprovider -q) || status=$?
if [ "$status" -eq 5 ]; then
    echo "pytest collected no tests" >&2
    exit 1
fi
exit "$status"
