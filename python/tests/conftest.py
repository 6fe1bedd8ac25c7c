import os
import sys
from pathlib import Path

import numpy as np
import pytest

# `python -m pytest` run in python/ puts that folder first on sys.path, and
# its audioconverter/ holds the package's Python files without the compiled
# module: the package under test is the one installed (or built by CMake,
# on PYTHONPATH), so the source folder leaves the path unless the module has
# been built into it.
_SOURCE_FOLDER = Path(__file__).resolve().parents[1]
if not list((_SOURCE_FOLDER / "audioconverter").glob("_core*.so")):
    sys.path[:] = [p for p in sys.path if Path(p or os.curdir).resolve() != _SOURCE_FOLDER]
try:
    import audioconverter  # noqa: E402,F401
except ImportError as error:
    raise pytest.UsageError(
        f"audioconverter is not installed ({error}): install it with pip "
        "(pip install --no-build-isolation ./python) or put the CMake build's python/ "
        "folder on PYTHONPATH") from None

from c_library import CLibrary, library_path  # noqa: E402


@pytest.fixture(scope="session")
def c_library():
    """The project's shared library; missing only when no build exists (and
    then an error, not a skip, when AUDIOCONVERTER_LIBRARY names it)."""
    path = library_path()
    if path is None or not path.exists():
        if os.environ.get("AUDIOCONVERTER_LIBRARY"):
            pytest.fail(f"AUDIOCONVERTER_LIBRARY names no file: {path}")
        pytest.skip("no build of the shared library (set AUDIOCONVERTER_LIBRARY)")
    return CLibrary(path)


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)
