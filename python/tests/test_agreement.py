"""The package gives the C library's bytes, bit for bit: each row converts
the same input through audioconverter.convert and through the library's C
interface (the project's shared library, built by CMake with its own flags)."""
import numpy as np
import pytest

import audioconverter as ac
from signals import random_bytes, random_samples

MATRIX = np.zeros((8, 8))
MATRIX[0, 2], MATRIX[1, 2] = 0.25, 0.75  # stereo into the centre, unevenly

# (name, input kind, channels, frames, convert() options, C settings fields)
CASES = [
    ("rate 48000->44100, int16 stereo", "int16", 2, 3001,
     dict(out_rate=44100), dict(in_channels=2, in_bits=16, in_format=1, in_sample_rate=48000, out_sample_rate=44100)),
    ("5.1 int32 to stereo, 44100->48000", "int32", 6, 2000,
     dict(out_rate=48000, out_layout="stereo"),
     dict(in_channels=6, in_bits=32, in_format=1, in_sample_rate=44100, out_sample_rate=48000,
          out_channels=2, out_channel_mask=0x03)),
    ("float32 to int16", "float32", 2, 1000, dict(out_dtype=np.int16),
     dict(in_channels=2, in_bits=32, in_format=5, in_sample_rate=48000, out_format=1, out_bits=16)),
    ("quad to 5.1 float32", "int16", 4, 999, dict(out_layout="5.1", out_dtype=np.float32),
     dict(in_channels=4, in_bits=16, in_format=1, in_sample_rate=48000, out_channels=6,
          out_channel_mask=0x3F, out_format=5, out_bits=32)),
    ("packed 24-bit 3.0 to float32, 96000->48000", "int24", 3, 1500,
     dict(out_rate=48000, out_dtype=np.float32),
     dict(in_channels=3, in_bits=24, in_format=1, in_sample_rate=96000, out_sample_rate=48000,
          out_format=5, out_bits=32)),
    ("uint8 mono to int32, 8000->11025", "uint8", 1, 800, dict(out_rate=11025, out_dtype=np.int32),
     dict(in_channels=1, in_bits=8, in_format=1, in_sample_rate=8000, out_sample_rate=11025, out_bits=32)),
    ("custom matrix stereo to centre", "int32", 2, 500, dict(out_layout="centre", matrix=MATRIX),
     dict(in_channels=2, in_bits=32, in_format=1, in_sample_rate=48000, out_channels=1,
          out_channel_mask=0x04, use_custom_matrix=1, custom_matrix=MATRIX.reshape(64))),
    ("5.1 input order FL FR BL BR FC LFE", "int16", 6, 700, dict(in_order=[1, 2, 5, 6, 3, 4]),
     dict(in_channels=6, in_bits=16, in_format=1, in_sample_rate=48000, in_order_set=1,
          in_order=[1, 2, 5, 6, 3, 4, 0, 0])),
    ("7.1 to 5.1 with a reordered output, 32000->48000", "int16", 8, 1200,
     dict(out_rate=48000, out_layout="5.1", out_order=[1, 2, 5, 6, 3, 4]),
     dict(in_channels=8, in_bits=16, in_format=1, in_sample_rate=32000, out_sample_rate=48000,
          out_channels=6, out_channel_mask=0x3F, out_order_set=1, out_order=[1, 2, 5, 6, 3, 4, 0, 0])),
]

# Byte formats: (name, input bytes length, convert() options, C settings fields)
BYTE_CASES = [
    ("pcm 16 stereo to AES3 24 bits", 4000,
     dict(in_format="pcm", in_bits=16, in_channels=2, out_format="aes3", out_bits=24, out_frame_size=1000),
     dict(in_channels=2, in_bits=16, in_format=1, in_sample_rate=48000, out_format=4, out_bits=24,
          out_frame_size=1000)),
    ("pcm-be 20 bits to grouped 24 bits, 48000->44100", 6006,
     dict(in_format="pcm-be", in_bits=20, in_channels=2, out_format="pcm-grouped", out_bits=24, out_rate=44100),
     dict(in_channels=2, in_bits=20, in_format=3, in_sample_rate=48000, out_format=2, out_bits=24,
          out_sample_rate=44100)),
    ("float bytes to pcm-be 16 bits, 4 channels", 4096,
     dict(in_format="float", in_bits=32, in_channels=4, out_format="pcm-be", out_bits=16),
     dict(in_channels=4, in_bits=32, in_format=5, in_sample_rate=48000, out_format=3, out_bits=16)),
]


# The package's quality names against the C library's creation: the default
# "high" and "very-high" through audioConverterNewWithOptions, "fixed" the
# converter of audioConverterNew.
QUALITIES = [(None, 1), ("high", 1), ("very-high", 2), ("fixed", None)]


@pytest.mark.parametrize("quality,c_quality", QUALITIES, ids=["default", "high", "very-high", "fixed"])
@pytest.mark.parametrize("name,kind,channels,frames,options,fields", CASES, ids=[c[0] for c in CASES])
def test_arrays_convert_as_the_c_library(c_library, rng, name, kind, channels, frames, options, fields,
                                         quality, c_quality):
    samples = random_samples(rng, kind, frames, channels)
    in_rate = fields["in_sample_rate"]
    if kind == "int8":
        raw = (samples.view(np.uint8) ^ 0x80).tobytes()
    else:
        raw = samples.tobytes()
    expected = c_library.convert(raw, quality=c_quality, **fields)
    chosen = {} if quality is None else dict(quality=quality)
    result = ac.convert(samples, in_rate, **options, **chosen)
    assert result.tobytes() == expected
    assert result.shape[1] == fields.get("out_channels", channels)


@pytest.mark.parametrize("quality,c_quality", QUALITIES, ids=["default", "high", "very-high", "fixed"])
@pytest.mark.parametrize("name,size,options,fields", BYTE_CASES, ids=[c[0] for c in BYTE_CASES])
def test_bytes_convert_as_the_c_library(c_library, rng, name, size, options, fields, quality, c_quality):
    data = random_bytes(rng, size)
    if options["in_format"] == "float":
        data = rng.uniform(-1, 1, size // 4).astype(np.float32).tobytes()
    expected = c_library.convert(data, quality=c_quality, **fields)
    chosen = {} if quality is None else dict(quality=quality)
    assert ac.convert(data, fields["in_sample_rate"], **options, **chosen) == expected


def test_signed_8_bit_is_the_library_unsigned_8_bit_flipped(c_library, rng):
    samples = random_samples(rng, "int8", 600, 2)
    fields = dict(in_channels=2, in_bits=8, in_format=1, in_sample_rate=22050, out_sample_rate=48000)
    expected = np.frombuffer(c_library.convert((samples.view(np.uint8) ^ 0x80).tobytes(), quality=1, **fields),
                             np.uint8)
    result = ac.convert(samples, 22050, out_rate=48000)
    assert result.dtype == np.int8
    assert (result.view(np.uint8) ^ 0x80).tobytes() == expected.tobytes()
