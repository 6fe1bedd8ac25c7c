"""The library converts with the GIL released: threads converting their
own streams give the serial results and run side by side."""
import os
import threading
import time

import numpy as np
import pytest

import audioconverter as ac


def stream_input(seed, frames=12000):
    return np.random.default_rng(seed).integers(-2**31, 2**31, size=(frames, 8), dtype=np.int64).astype(np.int32)


def convert_stream(chunk, repeats):
    """A stream of `repeats` copies of a chunk, 8 channels 48000->44100."""
    converter = ac.Converter(48000, in_channels=8, in_dtype=np.int32, out_rate=44100, out_layout="5.1")
    outputs = [converter.process(chunk) for _ in range(repeats)]
    outputs.append(converter.flush())
    return outputs


def in_threads(work, inputs):
    results = [None] * len(inputs)

    def run(i):
        results[i] = work(inputs[i])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(inputs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def test_four_threads_give_the_results_of_four_serial_runs():
    inputs = [stream_input(seed) for seed in range(4)]
    serial = [convert_stream(chunk, 5) for chunk in inputs]
    threaded = in_threads(lambda chunk: convert_stream(chunk, 5), inputs)
    for a, b in zip(serial, threaded):
        assert len(a) == len(b) and all(np.array_equal(x, y) for x, y in zip(a, b))


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="one processor: threads cannot run side by side")
def test_four_threads_finish_faster_than_four_serial_runs():
    inputs = [stream_input(seed, 48000) for seed in range(4)]
    repeats = 25  # about 0.1 s a stream; only the conversion runs in the threads

    def work(chunk):
        convert_stream(chunk, repeats)

    best_serial = best_threaded = float("inf")
    for _ in range(3):  # the best of three, against a busy machine
        start = time.perf_counter()
        for chunk in inputs:
            work(chunk)
        best_serial = min(best_serial, time.perf_counter() - start)
        start = time.perf_counter()
        in_threads(work, inputs)
        best_threaded = min(best_threaded, time.perf_counter() - start)
    assert best_threaded < 0.8 * best_serial, (best_threaded, best_serial)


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


def test_threads_sharing_one_converter_take_turns():
    """Calls on one converter from several threads wait for each other: every
    frame comes out once, whatever order the chunks went in."""
    chunk = stream_input(9, 4801)
    converter = ac.Converter(48000, in_channels=8, in_dtype=np.int32, out_rate=44100)
    counts = []

    def feed(_):
        counts.extend(len(converter.process(chunk)) for _ in range(20))

    in_threads(feed, [None] * 4)
    counts.append(len(converter.flush()))
    assert sum(counts) == 4 * 20 * len(chunk) * 44100 // 48000
