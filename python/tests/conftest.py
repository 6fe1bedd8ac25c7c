import os

import numpy as np
import pytest

from c_library import CLibrary, library_path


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
