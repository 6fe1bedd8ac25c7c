"""What a NumPy user hands the package and gets back: a mono that mixes every
channel, float64 and 1-D arrays as NumPy makes them, shapes and rates that
are refused with a message saying what is expected."""
import re
from pathlib import Path

import numpy as np
import pytest

import audioconverter as ac
from signals import random_samples

RATE = 48000
TOOL_LAYOUTS = Path(__file__).resolve().parents[2] / "tools" / "audioconvert" / "layouts.cpp"


def centre_fold(c_library, samples, in_mask):
    """The library's own fold of every channel into the centre position."""
    frames, channels = samples.shape
    raw = c_library.convert(samples.tobytes(), in_channels=channels, in_bits=16, in_format=1,
                            in_sample_rate=RATE, in_channel_mask=in_mask, out_channels=1,
                            out_channel_mask=0x04)
    return np.frombuffer(raw, np.int16).reshape(frames, 1)


# Every way of asking for one channel out of several.
MONO_REQUESTS = [dict(out_layout="mono"), dict(out_channels=1), dict(out_layout=0x01),
                 dict(out_layout="mono", out_channels=1)]


@pytest.mark.parametrize("request_", MONO_REQUESTS, ids=[str(r) for r in MONO_REQUESTS])
@pytest.mark.parametrize("layout", ["stereo", "3.0", "quad", "5.1", "7.1"])
def test_mono_is_the_mix_of_every_channel(c_library, rng, layout, request_):
    mask = ac.LAYOUTS[layout]
    samples = random_samples(rng, "int16", 700, bin(mask).count("1"))
    mono = ac.convert(samples, RATE, in_layout=layout, **request_)
    assert mono.shape == (700, 1)
    assert np.array_equal(mono, centre_fold(c_library, samples, mask))


def test_stereo_to_mono_is_half_left_plus_half_right():
    samples = np.array([[1000, 3000], [-2000, 0], [32767, 32767], [-32768, -32768]], np.int16)
    assert ac.convert(samples, RATE, out_layout="mono")[:, 0].tolist() == [2000, -1000, 32767, -32768]


@pytest.mark.parametrize("layout,fed", [("stereo", ["FL", "FR"]), ("quad", ["FL", "FR"]),
                                        ("3.0", ["FC"]), ("5.1", ["FC"]), ("centre", ["FC"])])
def test_mono_into_more_channels_feeds_them_at_full_level(rng, layout, fed):
    samples = random_samples(rng, "int16", 500, 1)
    out = ac.convert(samples, RATE, out_layout=layout)
    labels = [ac.POSITION_LABELS[p] for p in range(8) if ac.LAYOUTS[layout] >> p & 1]
    for k, label in enumerate(labels):
        expected = samples[:, 0] if label in fed else np.zeros(500, np.int16)
        assert np.array_equal(out[:, k], expected), label


def test_a_matrix_keeps_mono_at_the_front_left_position():
    matrix = np.zeros((8, 8))
    matrix[0, 0], matrix[1, 0] = 0.25, 0.75
    samples = np.array([[4000, 8000]], np.int16)
    assert ac.convert(samples, RATE, out_layout="mono", matrix=matrix).tolist() == [[7000]]


def test_layout_names_are_those_of_the_command_line_tool():
    text = TOOL_LAYOUTS.read_text()
    block = re.search(r"named_layouts\[\] = \{(.*?)\};", text, re.S).group(1)
    tool = {name: int(mask, 16) for name, mask in re.findall(r'\{"([^"]+)", (0x[0-9A-Fa-f]+)\}', block)}
    assert tool and ac.LAYOUTS == tool


# -- float64 ---------------------------------------------------------------

def test_float64_in_is_float32_in_and_float64_comes_back(rng):
    samples = rng.uniform(-1, 1, size=(3000, 2))  # NumPy's default float64
    out = ac.convert(samples, RATE, out_rate=44100, out_layout="mono")
    as_float32 = ac.convert(samples.astype(np.float32), RATE, out_rate=44100, out_layout="mono")
    assert out.dtype == np.float64 and np.array_equal(out, as_float32.astype(np.float64))
    ints = ac.convert(samples, RATE, out_dtype=np.int16)
    assert np.array_equal(ints, ac.convert(samples.astype(np.float32), RATE, out_dtype=np.int16))
    widened = ac.convert(ints, RATE, out_dtype=np.float64)
    assert widened.dtype == np.float64
    assert np.array_equal(widened, ac.convert(ints, RATE, out_dtype=np.float32).astype(np.float64))


def test_float64_chunks_and_channels(rng):
    samples = rng.uniform(-1, 1, size=(2000, 3))
    expected = ac.convert(samples, RATE, out_rate=32000, out_layout="stereo")
    converter = ac.Converter(RATE, in_channels=3, in_dtype=np.float64, out_rate=32000, out_layout="stereo")
    parts = [converter.process(c) for c in np.array_split(samples, 5)] + [converter.flush()]
    assert np.array_equal(np.concatenate(parts), expected)
    separate = ac.convert([samples[:, k] for k in range(3)], RATE, out_rate=32000, out_layout="stereo")
    assert separate.dtype == np.float64 and np.array_equal(separate, expected)


# -- shapes ----------------------------------------------------------------

# (input shape, convert() options, output shape)
SHAPES = [
    ((1000,), dict(), (1000,)),
    ((1000,), dict(out_rate=44100), (918,)),
    ((1000,), dict(out_dtype=np.float32), (1000,)),
    ((1000,), dict(out_layout="stereo"), (1000, 2)),
    ((1000, 1), dict(), (1000, 1)),
    ((1000, 2), dict(out_layout="mono"), (1000, 1)),
    ((1000, 6), dict(out_layout="stereo", out_rate=44100), (918, 2)),
]


@pytest.mark.parametrize("shape,options,out_shape", SHAPES, ids=[f"{s[0]}{s[1]}" for s in SHAPES])
def test_output_dimensions_follow_the_input(rng, shape, options, out_shape):
    samples = rng.uniform(-1, 1, size=shape).astype(np.float32)
    out = ac.convert(samples, RATE, **options)
    assert out.shape == out_shape
    assert np.array_equal(out.reshape(out_shape[0], -1),
                          ac.convert(samples.reshape(shape[0], -1), RATE, **options))


def test_one_dimensional_packed_24_bit_and_chunks(rng):
    packed = rng.integers(0, 256, size=(600, 3), dtype=np.uint8)  # one channel: (frames, 3)
    converter = ac.Converter(RATE, in_channels=1, in_dtype="int24")
    assert converter.process(packed).shape == (600, 3) and converter.flush().shape == (0, 3)
    tone = rng.integers(-2**15, 2**15, size=3000, dtype=np.int16)
    converter = ac.Converter(RATE, in_channels=1, in_dtype=np.int16, out_rate=44100)
    parts = [converter.process(c) for c in np.array_split(tone, 4)] + [converter.flush()]
    assert all(p.ndim == 1 for p in parts)
    assert np.array_equal(np.concatenate(parts), ac.convert(tone, RATE, out_rate=44100))


@pytest.mark.parametrize("shape,message", [
    ((4, 4800), r"\(frames, channels\) with 1 to 8 channels.*\(4, 4800\).*samples\.T"),
    ((100, 9), r"with 1 to 8 channels, or 1-D for one channel, not of shape \(100, 9\)$"),
    ((10, 2, 2), r"not of shape \(10, 2, 2\)$"),
])
def test_shapes_that_are_not_frames_by_channels_say_what_is_expected(shape, message):
    with pytest.raises(ValueError, match=message):
        ac.convert(np.zeros(shape, np.float32), RATE)


# -- rates -----------------------------------------------------------------

@pytest.mark.parametrize("out_rate,frames", [
    (None, 480), (48000, 480), (44100, 441), (44100.0, 441), (np.float64(44100.0), 441),
    (np.int64(44100), 441), (np.uint32(96000), 960),
])
def test_rates_are_whole_numbers_and_none_keeps_the_input_rate(out_rate, frames):
    out = ac.convert(np.zeros((480, 2), np.int16), 48000.0, out_rate=out_rate)
    assert out.shape == (frames, 2)


@pytest.mark.parametrize("options,error,message", [
    (dict(out_rate=0), ValueError, r"^out_rate must be from 1 to 4294967295 frames per second \(None keeps the input's rate\), not 0$"),
    (dict(out_rate=-44100), ValueError, r"out_rate must be from 1 .* not -44100$"),
    (dict(out_rate=44100.5), ValueError, r"^out_rate must be a whole number of frames per second, not 44100\.5$"),
    (dict(out_rate=float("nan")), ValueError, r"whole number .* not nan$"),
    (dict(out_rate=1 << 32), ValueError, r"out_rate must be from 1 to 4294967295"),
    (dict(out_rate="44100"), TypeError, r"^out_rate must be a number of frames per second, not str$"),
    (dict(out_rate=True), TypeError, r"not bool$"),
    (dict(in_rate=47999.9), ValueError, r"^in_rate must be a whole number of frames per second, not 47999\.9$"),
    (dict(in_rate=0), ValueError, r"^V13:"),  # the library's own refusal
])
def test_rates_that_are_not_a_rate_are_refused(options, error, message):
    in_rate = options.pop("in_rate", 48000)
    with pytest.raises(error, match=message):
        ac.convert(np.zeros((10, 2), np.int16), in_rate, **options)
