"""The package builds from its source distribution alone, and its tests run
from python/ with `python -m pytest` (the source folder does not shadow the
installed package)."""
import os
import re
import subprocess
import sys
import tarfile
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parents[1]
PROJECT = PACKAGE.parent

pytest.importorskip("setuptools")


def test_the_source_distribution_carries_the_library_and_finds_it(tmp_path):
    run = subprocess.run([sys.executable, "setup.py", "-q", "egg_info", "--egg-base", str(tmp_path),
                          "sdist", "-d", str(tmp_path)], cwd=PACKAGE, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    (archive,) = tmp_path.glob("audioconverter-*.tar.gz")
    with tarfile.open(archive) as tar:
        tar.extractall(tmp_path / "unpacked")
    (tree,) = (tmp_path / "unpacked").iterdir()
    listed = re.search(r"set\(AUDIOCONVERTER_SOURCES\s(.*?)\)", (PROJECT / "src" / "CMakeLists.txt").read_text(),
                       re.S).group(1).split()
    for name in ["include/audio_converter.h", *(f"src/{s}" for s in listed)]:
        assert (tree / "library" / name).is_file(), name
    for name in ["extension.map", "src/module.cpp", "src/host.h", "audioconverter/__init__.pyi"]:
        assert (tree / name).is_file(), name
    # Out of the project tree, setup.py takes the library from library/.
    version = subprocess.run([sys.executable, "setup.py", "--version"], cwd=tree, capture_output=True, text=True)
    assert version.returncode == 0, version.stderr
    import audioconverter
    assert version.stdout.split()[-1] == audioconverter.__version__


def test_pytest_runs_in_the_package_folder():
    import audioconverter
    # The package under test, wherever it is (a venv, or a CMake build on a
    # PYTHONPATH that may be relative).
    found = str(Path(audioconverter.__file__).resolve().parents[1])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([found, os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          "tests/test_sizes_and_version.py"], cwd=PACKAGE, env=env, capture_output=True,
                         text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "circular import" not in run.stdout + run.stderr
