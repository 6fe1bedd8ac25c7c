"""The library converts with the GIL released: threads converting their
own streams give the serial results and run side by side."""
import hashlib
import os
import threading
import time

import numpy as np
import pytest

import audioconverter as ac

CHUNKS = 60


def convert_stream(seed):
    """One stream of 60 chunks, 8 channels 48000->44100: its output's digest."""
    chunk = np.random.default_rng(seed).integers(-2**31, 2**31, size=(48000, 8), dtype=np.int64).astype(np.int32)
    converter = ac.Converter(48000, in_channels=8, in_dtype=np.int32, out_rate=44100)
    digest = hashlib.sha256()
    for _ in range(CHUNKS):
        digest.update(converter.process(chunk))
    digest.update(converter.flush())
    return digest.hexdigest()


def run_in_threads(seeds):
    results = {}
    threads = [threading.Thread(target=lambda s=s: results.__setitem__(s, convert_stream(s))) for s in seeds]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return [results[s] for s in seeds]


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="one processor: threads cannot run side by side")
def test_four_threads_match_four_serial_runs_and_finish_faster():
    seeds = [1, 2, 3, 4]
    best_serial = best_threaded = float("inf")
    for _ in range(3):  # the best of three, against a busy machine
        start = time.perf_counter()
        serial = [convert_stream(s) for s in seeds]
        best_serial = min(best_serial, time.perf_counter() - start)
        start = time.perf_counter()
        threaded = run_in_threads(seeds)
        best_threaded = min(best_threaded, time.perf_counter() - start)
        assert threaded == serial
        assert len(set(serial)) == 4
    assert best_threaded < 0.9 * best_serial, (best_threaded, best_serial)


def test_python_code_runs_while_the_library_converts():
    samples = np.random.default_rng(5).integers(-2**15, 2**15, size=(48000 * 20, 8), dtype=np.int16)
    done = threading.Event()
    worker = threading.Thread(target=lambda: (ac.convert(samples, 48000, out_rate=44101), done.set()))
    start = time.perf_counter()
    worker.start()
    longest_gap, last = 0.0, time.perf_counter()
    while not done.is_set():
        now = time.perf_counter()
        longest_gap, last = max(longest_gap, now - last), now
    worker.join()
    duration = time.perf_counter() - start
    if duration < 0.05:
        pytest.skip(f"the conversion took {duration:.3f} s, too short to show anything")
    # Holding the GIL would stop this loop for the whole conversion.
    assert longest_gap < 0.5 * duration, (longest_gap, duration)
