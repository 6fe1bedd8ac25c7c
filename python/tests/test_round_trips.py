"""Conversions there and back give the input again, or exactly the change
the library documents."""
import numpy as np
import pytest

import audioconverter as ac
from signals import random_bytes, random_samples

RATE = 48000


@pytest.mark.parametrize("kind,via", [
    ("int16", np.int32), ("int16", "int24"), ("uint8", np.int16), ("int8", np.int32),
    ("int16", np.int8), ("int32", np.int32),
])
def test_through_a_deeper_or_equal_type_and_back(rng, kind, via):
    samples = random_samples(rng, kind, 500, 3)
    if np.dtype(kind).itemsize > (3 if via == "int24" else np.dtype(via).itemsize):
        # Truncation to the narrower type keeps the top bits.
        shift = 8 * (np.dtype(kind).itemsize - np.dtype(via).itemsize)
        samples = (samples >> shift << shift).astype(kind)
    there = ac.convert(samples, RATE, out_dtype=via)
    back = ac.convert(there, RATE, out_dtype=kind)
    assert back.dtype == np.dtype(kind) and np.array_equal(back, samples)


def test_float_gives_positive_values_back_one_step_lower(rng):
    samples = random_samples(rng, "int16", 2000, 2)
    back = ac.convert(ac.convert(samples, RATE, out_dtype=np.float32), RATE, out_dtype=np.int16)
    assert np.array_equal(back, samples - (samples > 0))


@pytest.mark.parametrize("kind,shift", [("int16", 16), ("int32", 0), ("uint8", 24)])
def test_float_scaling_is_the_documented_rule(rng, kind, shift):
    """Integers to float: the sample left-justified to 32 bits, divided by
    2147483646 in double precision, rounded to float32. Float to integers:
    times 2147483646 in double precision, truncated toward zero (saturated
    to 32 bits), then the top bits kept (an arithmetic shift)."""
    samples = random_samples(rng, kind, 3000, 2)
    wide = samples.astype(np.int64) - (128 if kind == "uint8" else 0)
    as_float = ac.convert(samples, RATE, out_dtype=np.float32)
    assert np.array_equal(as_float, ((wide << shift) / 2147483646.0).astype(np.float32))
    floats = np.concatenate([as_float, rng.uniform(-1.2, 1.2, size=(3000, 2)).astype(np.float32)])
    back = ac.convert(floats, RATE, out_dtype=kind)
    full = np.clip(np.trunc(floats.astype(np.float64) * 2147483646.0), -2**31, 2**31 - 1).astype(np.int64)
    expected = (full >> shift) + (128 if kind == "uint8" else 0)
    assert np.array_equal(back, expected.astype(kind))


def test_full_scale_float_is_exactly_one():
    samples = np.array([[2**31 - 1, -2**31, 0]], dtype=np.int32)
    assert ac.convert(samples, RATE, out_dtype=np.float32).tolist() == [[1.0, -1.0, 0.0]]


def test_packed_24_bit_is_three_little_endian_bytes_of_the_top_of_int32():
    samples = np.array([[0x12345678, -2**31]], dtype=np.int32)
    packed = ac.convert(samples, RATE, out_dtype="int24")
    assert packed.shape == (1, 2, 3) and packed.dtype == np.uint8
    assert packed.tobytes() == bytes([0x56, 0x34, 0x12, 0x00, 0x00, 0x80])


@pytest.mark.parametrize("fmt,bits,channels", [
    ("aes3", 16, 2), ("aes3", 20, 6), ("aes3", 24, 8), ("pcm-be", 20, 2), ("pcm-be", 24, 3),
    ("pcm-grouped", 20, 2), ("pcm-grouped", 16, 1), ("pcm", 24, 5),
])
def test_byte_formats_there_and_back(rng, fmt, bits, channels):
    samples = random_samples(rng, "int32", 400, channels)  # an even frame count
    samples = (samples >> (32 - bits) << (32 - bits)).astype(np.int32)
    data = ac.convert(samples, RATE, out_format=fmt, out_bits=bits)
    assert isinstance(data, bytes)
    back = ac.convert(data, RATE, in_format=fmt, in_bits=bits, in_channels=channels, out_dtype=np.int32)
    assert np.array_equal(back, samples)


def test_byte_input_stays_in_its_format_when_nothing_changes(rng):
    data = random_bytes(rng, 600)
    assert ac.convert(data, RATE, in_format="pcm-be", in_bits=24, in_channels=2) == data
    assert ac.convert(bytearray(data), RATE, in_format="pcm", in_bits=16, in_channels=3) == data


def test_aes3_packets_follow_out_frame_size():
    # Stereo 16 bits, 100 bytes of frames a packet: 20 frames, 104 bytes.
    data = ac.convert(np.zeros((50, 2), np.int16), RATE, out_format="aes3", out_frame_size=100)
    assert len(data) == 104 + 104 + 54
    assert data[:2] == (100).to_bytes(2, "big")
    assert ac.frames_in_bytes(100, "aes3", 2, 16) == 20


@pytest.mark.parametrize("layout", ["stereo", "mono", "7.1"])
def test_separate_output_is_the_interleaved_output_split(rng, layout):
    samples = random_samples(rng, "int16", 1000, 6)
    interleaved = ac.convert(samples, RATE, out_rate=44100, out_layout=layout)
    channels = ac.convert(samples, RATE, out_rate=44100, out_layout=layout, separate_output=True)
    assert isinstance(channels, list) and len(channels) == interleaved.shape[1]
    for k, channel in enumerate(channels):
        assert channel.ndim == 1 and np.array_equal(channel, interleaved[:, k])


def test_separate_input_is_the_interleaved_input_split(rng):
    samples = random_samples(rng, "float32", 900, 3)
    interleaved = ac.convert(samples, RATE, out_rate=32000, out_layout="stereo")
    planes = ac.convert([samples[:, c].copy() for c in range(3)], RATE, out_rate=32000, out_layout="stereo")
    assert np.array_equal(planes, interleaved)


@pytest.mark.parametrize("in_rate,out_rate,frames", [(48000, 44100, 1000), (44100, 48000, 999), (8000, 44101, 77)])
def test_output_length_is_floor_of_frames_times_ratio(in_rate, out_rate, frames):
    out = ac.convert(np.zeros((frames, 2), np.int16), in_rate, out_rate=out_rate)
    assert out.shape == (frames * out_rate // in_rate, 2)


def test_no_input_gives_an_empty_array_of_the_output_shape():
    out = ac.convert(np.zeros((0, 6), np.int32), RATE, out_layout="stereo", out_dtype=np.float32)
    assert out.shape == (0, 2) and out.dtype == np.float32


def test_the_input_is_read_in_place_and_the_output_owns_its_memory(rng):
    samples = random_samples(rng, "int16", 300, 2)
    before = samples.copy()
    out = ac.convert(samples, RATE)
    assert np.array_equal(samples, before) and not np.shares_memory(out, samples)
    out[:] = 0  # writable
    strided = np.asfortranarray(samples)
    assert np.array_equal(ac.convert(strided, RATE), samples)


@pytest.mark.parametrize("kind", ["int16", "int32", "float32", "int24"])
def test_contiguous_input_is_not_copied(rng, kind):
    # NumPy reports its allocations to tracemalloc; a copy of the input
    # would show as a peak of its size.
    import tracemalloc
    samples = random_samples(rng, kind, 1 << 18, 2)
    tracemalloc.start()
    try:
        ac.convert(samples, RATE, out_rate=44100)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < samples.nbytes // 4, (peak, samples.nbytes)
