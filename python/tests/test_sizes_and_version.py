"""The library's size arithmetic and version, as the package exposes them."""
import importlib.metadata
import re
from pathlib import Path

import pytest

import audioconverter as ac

HEADER = Path(__file__).resolve().parents[2] / "include" / "audio_converter.h"


@pytest.mark.parametrize("nbytes,fmt,channels,bits,frames", [
    (1000, "pcm", 2, 16, 250), (1000, "pcm-grouped", 2, 20, 200), (1000, "pcm-be", 2, 20, 166),
    (13, "pcm-be", 1, 24, 4), (100, 2, 3, 24, 10), (1000, "aes3", 2, 16, 200), (1000, "float", 2, 32, 125),
    (1000, 7, 2, 16, 250), (1000, "pcm", 0, 16, 0),
])
def test_frames_in_bytes(nbytes, fmt, channels, bits, frames):
    assert ac.frames_in_bytes(nbytes, fmt, channels, bits) == frames


@pytest.mark.parametrize("frames,fmt,channels,bits,nbytes", [
    (10, "pcm", 2, 16, 40), (10, "pcm-grouped", 2, 20, 50), (10, "pcm-be", 2, 20, 60),
    (10, "aes3", 2, 16, 54), (10, "aes3", 8, 24, 284), (3, "float", 2, 32, 24),
])
def test_bytes_for_frames(frames, fmt, channels, bits, nbytes):
    assert ac.bytes_for_frames(frames, fmt, channels, bits) == nbytes


def test_sizes_refuse_values_the_library_cannot_take():
    with pytest.raises(ValueError):
        ac.frames_in_bytes(1 << 32, "pcm", 2, 16)
    with pytest.raises(ValueError, match="unknown format"):
        ac.bytes_for_frames(1, "wav", 2, 16)


def test_version_is_the_library_version():
    text = HEADER.read_text()
    parts = [re.search(rf"AUDIOCONVERTER_VERSION_{p} (\d+)", text).group(1) for p in ("MAJOR", "MINOR", "PATCH", "TWEAK")]
    assert ac.__version__ == ".".join(parts)
    try:
        assert importlib.metadata.version("audioconverter") == ac.__version__
    except importlib.metadata.PackageNotFoundError:
        pass  # the module built by CMake, not installed
