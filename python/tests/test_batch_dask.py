"""examples/batch_dask.py on Dask clusters of 2 workers: every output is the
one-call conversion of its input (segmented, resampled, Ogg Vorbis, in
sub-folders), and every file that cannot be converted is reported in one
line before anything of it is written: not audio, truncated, an output that
exists, a depth the output type cannot hold. The script runs in another
folder than the workers, with relative paths."""
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import audioconverter as ac

sf = pytest.importorskip("soundfile")
distributed = pytest.importorskip("distributed")

SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "batch_dask.py"

pytestmark = pytest.mark.cluster


@pytest.fixture(scope="module")
def scheduler():
    """A cluster of 2 worker processes, running in this process's folder."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        yield cluster.scheduler_address


def tone(frames, channels, rate):
    t = np.arange(frames)[:, None] / rate
    return 0.5 * np.sin(2 * np.pi * (220 + 110 * np.arange(channels)) * t)


def run_script(cwd, *args):
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=cwd, capture_output=True, text=True,
                          timeout=180)


def failed_lines(run):
    return [line for line in run.stderr.splitlines() if line.startswith("FAILED")]


def read_as_converted(path, subtype):
    read_type = np.float32 if subtype in ("FLOAT", "VORBIS") else np.int16 if subtype == "PCM_16" else np.int32
    return sf.read(path, dtype=read_type, always_2d=True)


# (name, frames, channels, rate, subtype): resampled whole, long enough to be
# cut into segments (its rate stays), one channel into stereo, float, Ogg
# Vorbis (written as WAV), in a sub-folder.
GOOD = [("stereo.wav", 30000, 2, 44100, "PCM_16"), ("surround.wav", 50000, 6, 48000, "PCM_24"),
        ("mono.flac", 20000, 1, 48000, "PCM_16"), ("float.wav", 9000, 4, 32000, "FLOAT"),
        ("voice.ogg", 12000, 2, 44100, "VORBIS"), ("sub/deep.aiff", 7000, 2, 48000, "PCM_24")]


def test_a_folder_tree_on_a_running_cluster(tmp_path, scheduler):
    inputs = tmp_path / "in"
    (inputs / "sub").mkdir(parents=True)
    for name, frames, channels, rate, subtype in GOOD:
        sf.write(inputs / name, tone(frames, channels, rate), rate, subtype=subtype)
    (inputs / "broken.wav").write_bytes(b"RIFF this is not audio")
    sf.write(inputs / "cut.wav", tone(5000, 2, 48000), 48000, subtype="PCM_16")
    whole = (inputs / "cut.wav").read_bytes()
    (inputs / "cut.wav").write_bytes(whole[:-1000])
    sf.write(inputs / "exists.wav", tone(100, 2, 48000), 48000, subtype="PCM_16")
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "exists.wav").write_bytes(b"keep me")

    run = run_script(tmp_path, "in", "--output", "out", "-r", "--rate", "48k", "--layout", "stereo",
                     "--bits", "16", "--segment-frames", "8192", "--scheduler", scheduler, "--no-progress")
    assert run.returncode == 1, run.stderr
    failed = failed_lines(run)
    assert len(failed) == 3, run.stderr
    reasons = {line.split(": ", 1)[0].rsplit("/", 1)[-1]: line.split(": ", 1)[1] for line in failed}
    assert reasons["broken.wav"].startswith("cannot read it as an audio file")
    assert reasons["cut.wav"].startswith("truncated: its header promises more audio than the file holds")
    assert reasons["exists.wav"].endswith("exists (--force replaces it)")
    assert all(len(line) < 400 for line in failed)
    assert f"{len(GOOD)} of {len(GOOD) + 3} files converted" in run.stdout
    assert (tmp_path / "out" / "exists.wav").read_bytes() == b"keep me"
    assert not (tmp_path / "out" / "cut.wav").exists() and not list((tmp_path / "out").rglob("*.part"))

    for name, frames, channels, rate, subtype in GOOD:
        samples, _ = read_as_converted(inputs / name, subtype)
        expected = ac.convert(samples, rate, out_rate=48000, out_layout="stereo", out_dtype=np.int16)
        target = (tmp_path / "out" / name).with_suffix(".wav" if subtype == "VORBIS" else Path(name).suffix)
        result, result_rate = sf.read(target, dtype=np.int16, always_2d=True)
        assert result_rate == 48000
        assert np.array_equal(result, expected), name
    assert "written as WAV" in next(line for line in run.stdout.splitlines() if "voice.ogg" in line)


def test_force_allow_truncated_and_the_progress_bar(tmp_path, scheduler):
    sf.write(tmp_path / "cut.wav", tone(5000, 2, 48000), 48000, subtype="PCM_16")
    (tmp_path / "cut.wav").write_bytes((tmp_path / "cut.wav").read_bytes()[:-1000])  # 250 frames fewer
    sf.write(tmp_path / "exists.wav", tone(100, 2, 48000), 48000, subtype="PCM_16")
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "exists.wav").write_bytes(b"replace me")
    run = run_script(tmp_path, "cut.wav", "exists.wav", "--output", "out", "--force", "--allow-truncated",
                     "--channels", "1", "--scheduler", scheduler, "--progress")
    assert run.returncode == 0, run.stderr
    assert "100% Completed" in run.stderr
    assert sf.info(tmp_path / "out" / "cut.wav").frames == 4750
    mono, _ = sf.read(tmp_path / "out" / "exists.wav", dtype=np.int16, always_2d=True)
    stereo, _ = sf.read(tmp_path / "exists.wav", dtype=np.int16, always_2d=True)
    assert np.array_equal(mono, ac.convert(stereo, 48000, out_layout="mono"))


def test_a_depth_the_output_type_cannot_hold_fails_before_converting_on_a_local_cluster(tmp_path):
    sf.write(tmp_path / "a.wav", tone(1000, 2, 48000), 48000, subtype="PCM_24")
    sf.write(tmp_path / "b.wav", tone(1000, 2, 48000), 48000, subtype="FLOAT")
    run = run_script(tmp_path, ".", "--out-type", "flac", "--bits", "32", "--workers", "1")
    assert run.returncode == 1
    assert len(failed_lines(run)) == 2
    assert all(line.endswith("a FLAC file cannot hold 32-bit samples (--bits chooses another depth, "
                             "--out-type another type)") for line in failed_lines(run))
    assert not list(tmp_path.glob("*-converted*"))
    # Not asked for, a depth the type cannot hold falls back to 24 bits.
    run = run_script(tmp_path, ".", "--out-type", "flac", "--workers", "1")
    assert run.returncode == 0, run.stderr
    assert sf.info(tmp_path / "b-converted.flac").subtype == "PCM_24"
    assert "FLAC files cannot hold float samples: writing 24-bit PCM" in run.stdout
