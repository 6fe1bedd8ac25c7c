"""examples/batch_dask.py on a local cluster of 2 workers: every output is
the one-call conversion of its input, and a bad file is reported alone."""
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import audioconverter as ac

sf = pytest.importorskip("soundfile")
pytest.importorskip("distributed")

SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "batch_dask.py"

pytestmark = pytest.mark.cluster


def tone(frames, channels, rate):
    t = np.arange(frames)[:, None] / rate
    return 0.5 * np.sin(2 * np.pi * (220 + 110 * np.arange(channels)) * t)


def test_batch_conversion_on_a_local_cluster(tmp_path):
    inputs = tmp_path / "in"
    inputs.mkdir()
    # (name, frames, channels, rate, subtype): one resampled whole, one long
    # enough to be cut into segments (its rate stays), one float file.
    files = [("stereo.wav", 30000, 2, 44100, "PCM_16"), ("surround.wav", 50000, 6, 48000, "PCM_24"),
             ("mono.flac", 20000, 1, 48000, "PCM_16"), ("float.wav", 9000, 4, 32000, "FLOAT")]
    for name, frames, channels, rate, subtype in files:
        sf.write(inputs / name, tone(frames, channels, rate), rate, subtype=subtype)
    (inputs / "broken.wav").write_bytes(b"RIFF this is not audio")

    out = tmp_path / "out"
    run = subprocess.run([sys.executable, str(SCRIPT), str(inputs), "--output", str(out), "--workers", "2",
                          "--rate", "48000", "--layout", "stereo", "--bits", "16", "--segment-frames", "8192"],
                         capture_output=True, text=True, timeout=180)
    assert run.returncode == 1, run.stderr
    assert "FAILED" in run.stderr and "broken.wav" in run.stderr
    assert "4 of 5 files converted" in run.stdout

    for name, frames, channels, rate, subtype in files:
        read_type = np.float32 if subtype == "FLOAT" else np.int16 if subtype == "PCM_16" else np.int32
        samples = sf.read(inputs / name, dtype=read_type, always_2d=True)[0]
        expected = ac.convert(samples, rate, out_rate=48000, out_layout="stereo", out_dtype=np.int16)
        result, result_rate = sf.read(out / name, dtype=np.int16, always_2d=True)
        assert result_rate == 48000
        assert np.array_equal(result, expected), name
