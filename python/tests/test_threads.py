"""The library converts with the GIL released: every callback it makes into
the package's host runs on a thread that does not hold the GIL, other
threads run Python while a conversion is inside the library, threads
converting their own streams give the serial results, and threads sharing
one converter take turns. Nothing here measures time (python/bench/ has the
speed-up of threads)."""
import contextlib
import gc
import threading

import numpy as np
import pytest

import audioconverter as ac
from audioconverter import _core

# How long a test waits, at most, for something that happens at once when
# the GIL is free: only a failure ever takes that long.
LIMIT = 60.0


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


@contextlib.contextmanager
def probed_callbacks():
    """Counts the library's callbacks into the host while the block runs;
    yields a function returning (callbacks, callbacks entered holding the GIL)."""
    _core._probe_callbacks(True)
    try:
        yield _core._probe_counts
    finally:
        _core._probe_callbacks(False)
        _core._close_gate(False)


SAMPLES = np.random.default_rng(3).integers(-2**15, 2**15, size=(5000, 6), dtype=np.int16)

# Each entry point of the package, with the library calls it makes.
CALLS = [
    ("create a mixing, resampling converter",
     lambda: ac.Converter(48000, in_channels=6, in_dtype=np.int16, out_rate=44100, out_layout="stereo")),
    ("convert() a whole stream", lambda: ac.convert(SAMPLES, 48000, out_rate=44100, out_layout="stereo")),
    ("convert() one channel at a time",
     lambda: ac.convert([SAMPLES[:, k].copy() for k in range(6)], 48000, out_rate=32000, separate_output=True)),
    ("convert() bytes to AES3", lambda: ac.convert(SAMPLES.tobytes(), 48000, in_format="pcm", in_bits=16,
                                                   in_channels=6, out_format="aes3", out_bits=24)),
    ("a refused conversion", lambda: pytest.raises(ValueError, ac.convert, SAMPLES, 48000, out_channels=9)),
    ("a failed conversion", lambda: pytest.raises(
        ac.ConversionError, ac.convert, b"\xff" * 64, 48000, in_format="aes3", in_bits=16, in_channels=2)),
]


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_every_library_callback_runs_without_the_gil(name, call):
    with probed_callbacks() as counts:
        call()
        gc.collect()  # converters freed here release their memory too
        callbacks, holding_gil = counts()
    assert callbacks > 0, "the probe saw the library's callbacks"
    assert holding_gil == 0, f"{holding_gil} of {callbacks} callbacks ran while the GIL was held"


def wait_until(condition, what):
    """Waits for `condition` while other threads run; fails after LIMIT.
    Each check runs Python on this thread, which needs the GIL."""
    event = threading.Event()
    for _ in range(int(LIMIT / 0.001)):
        if condition():
            return
        event.wait(0.001)
    pytest.fail(f"gave up waiting: {what}")


def test_python_runs_on_other_threads_while_conversions_are_inside_the_library():
    """Two streams are held inside the library (at the gate of its callbacks,
    while each converts a chunk) and this thread goes on running Python: had
    either of them kept the GIL, this thread could not run and nothing would
    move. Both are inside at once, so nothing in the package serialises them."""
    chunks = [stream_input(seed, 4800) for seed in (1, 2)]
    expected = [ac.convert(chunk, 48000, out_rate=44100) for chunk in chunks]
    converters = [ac.Converter(48000, in_channels=8, in_dtype=np.int32, out_rate=44100) for _ in chunks]
    results = [None, None]

    def work(i):
        results[i] = np.concatenate([converters[i].process(chunks[i]), converters[i].flush()])

    with probed_callbacks():
        _core._close_gate(True)
        threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        # (a callback that waited at the gate in vain has opened it: a failure)
        wait_until(lambda: _core._gate_state()[0] == 2 or _core._gate_state()[1] > 0,
                   "both conversions at the gate")
        ticks = sum(1 for _ in range(10000))  # Python work, here, while both wait in the library
        waiting, timeouts = _core._gate_state()
        _core._close_gate(False)
        for t in threads:
            t.join(LIMIT)
        assert not any(t.is_alive() for t in threads)
        assert (waiting, ticks, timeouts) == (2, 10000, 0)
    for result, want in zip(results, expected):
        assert np.array_equal(result, want)


def test_four_threads_give_the_results_of_four_serial_runs():
    inputs = [stream_input(seed) for seed in range(4)]
    serial = [convert_stream(chunk, 5) for chunk in inputs]
    threaded = in_threads(lambda chunk: convert_stream(chunk, 5), inputs)
    for a, b in zip(serial, threaded):
        assert len(a) == len(b) and all(np.array_equal(x, y) for x, y in zip(a, b))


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
