"""A stream fed in chunks of any size gives exactly the samples of one
convert() of the whole stream: random cuts, for every input shape."""
import numpy as np
import pytest

import audioconverter as ac
from signals import random_bytes, random_samples


def random_cuts(rng, total, pieces):
    """Cut points splitting `total` items into `pieces` parts, empty ones included."""
    return np.sort(rng.integers(0, total + 1, size=pieces - 1))


def joined(parts, separate):
    if separate:
        return [np.concatenate([p[k] for p in parts]) for k in range(len(parts[0]))]
    if isinstance(parts[0], bytes):
        return b"".join(parts)
    return np.concatenate(parts)


def assert_same(result, expected):
    if isinstance(expected, list):
        assert len(result) == len(expected)
        for r, e in zip(result, expected):
            assert np.array_equal(r, e)
    elif isinstance(expected, bytes):
        assert result == expected
    else:
        assert result.dtype == expected.dtype and np.array_equal(result, expected)


ARRAY_STREAMS = [
    ("int16 stereo 48000->44100", "int16", 2, dict(in_rate=48000, out_rate=44100)),
    ("int32 5.1->stereo 44100->48000", "int32", 6, dict(in_rate=44100, out_rate=48000, out_layout="stereo")),
    ("float32 mono->quad, 8000->44101", "float32", 1, dict(in_rate=8000, out_rate=44101, out_layout="quad")),
    ("int24 stereo, separate output, 96000->48000", "int24", 2,
     dict(in_rate=96000, out_rate=48000, separate_output=True)),
]


@pytest.mark.parametrize("name,kind,channels,options", ARRAY_STREAMS, ids=[s[0] for s in ARRAY_STREAMS])
def test_array_chunks(rng, name, kind, channels, options):
    samples = random_samples(rng, kind, 3000, channels)
    in_rate = options.pop("in_rate")
    expected = ac.convert(samples, in_rate, **options)
    for _ in range(4):
        converter = ac.Converter(in_rate, in_channels=channels, in_dtype=kind, **options)
        parts = [converter.process(chunk) for chunk in np.split(samples, random_cuts(rng, len(samples), 9))]
        parts.append(converter.flush())
        assert_same(joined(parts, options.get("separate_output", False)), expected)


BYTE_STREAMS = [
    ("AES3 6 channels 20 bits, cut inside headers and pairs", 6, 20,
     dict(in_format="aes3"), dict(out_dtype=np.int32, out_rate=44100)),
    ("pcm-be 20 bits to pcm-grouped", 2, 20, dict(in_format="pcm-be"), dict(out_format="pcm-grouped")),
    ("pcm-grouped 24 bits to AES3", 4, 24, dict(in_format="pcm-grouped"),
     dict(out_format="aes3", out_frame_size=700)),
]


@pytest.mark.parametrize("name,channels,bits,source,options", BYTE_STREAMS, ids=[s[0] for s in BYTE_STREAMS])
def test_byte_chunks(rng, name, channels, bits, source, options):
    if source["in_format"] == "aes3":
        # Valid packets of varied sizes, made by the library itself.
        pcm = random_samples(rng, "int32", 2000, channels)
        data = b"".join(ac.convert(pcm[a:b], 48000, out_format="aes3", out_bits=bits, out_frame_size=int(size))
                        for (a, b), size in zip([(0, 700), (700, 1500), (1500, 2000)], [130, 999, 4096]))
    else:
        data = random_bytes(rng, 6000)
    settings = dict(in_bits=bits, in_channels=channels, **source, **options)
    expected = ac.convert(data, 48000, **settings)
    for _ in range(4):
        converter = ac.Converter(48000, **settings)
        cuts = [0, *random_cuts(rng, len(data), 12), len(data)]
        parts = [converter.process(data[a:b]) for a, b in zip(cuts, cuts[1:])]
        parts.append(converter.flush())
        result = joined(parts, False)
        if options.get("out_format") == "aes3":
            # Packets end where calls end; their frames are the same.
            result, expected_frames = (ac.convert(d, 48000, in_format="aes3", in_bits=bits, in_channels=channels,
                                                  out_dtype=np.int32) for d in (result, expected))
            assert_same(result, expected_frames)
        else:
            assert_same(result, expected)


def test_separate_input_chunks_of_different_lengths_per_channel(rng):
    samples = random_samples(rng, "int16", 2500, 3)
    options = dict(out_rate=44100, out_layout="stereo")
    expected = ac.convert(samples, 48000, **options)
    for _ in range(4):
        converter = ac.Converter(48000, in_channels=3, in_dtype=np.int16, separate_input=True, **options)
        cuts = [[0, *random_cuts(rng, len(samples), 7), len(samples)] for _ in range(3)]
        parts = [converter.process([samples[c[i]:c[i + 1], k] for k, c in enumerate(cuts)]) for i in range(7)]
        parts.append(converter.flush())
        assert_same(joined(parts, False), expected)


def test_a_flushed_stream_takes_no_more_input():
    converter = ac.Converter(48000, in_channels=1, in_dtype=np.int16)
    converter.flush()
    with pytest.raises(RuntimeError, match="flush"):
        converter.process(np.zeros(10, np.int16))
    with pytest.raises(RuntimeError):
        converter.flush()
