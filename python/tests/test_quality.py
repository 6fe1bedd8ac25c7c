"""The quality= option: the resampling filter by name, "high" by default."""

import numpy as np
import pytest

import audioconverter as ac


def alias_level_db(quality):
    """A full-scale 23 kHz tone through 48000 -> 44100 Hz: the level of its
    alias at 21.1 kHz, relative to full scale (Kaiser-windowed DFT)."""
    n = np.arange(48000)
    tone = (np.sin(2 * np.pi * 23000 * n / 48000) * (2**31 - 1)).astype(np.int32)
    out = ac.convert(tone, 48000, out_rate=44100, quality=quality).astype(np.float64)
    part = out[4000:4000 + 32768]
    window = np.kaiser(len(part), 30.0)
    k = np.arange(len(part))
    amplitude = 2 * abs(np.sum(window * part * np.exp(-2j * np.pi * 21100 / 44100 * k))) / window.sum()
    return 20 * np.log10(amplitude / 2**31 + 1e-300)


@pytest.mark.parametrize("quality,most_db", [("fixed", -10.0), ("high", -120.0), ("very-high", -170.0)])
def test_the_alias_of_a_tone_above_the_nyquist_frequency(quality, most_db):
    level = alias_level_db(quality)
    assert level < most_db
    if quality == "fixed":
        assert level > -20.0  # the fixed filter lets it through, as documented


def test_high_is_the_default_and_fixed_differs():
    rng = np.random.default_rng(27)
    samples = rng.integers(-2**15, 2**15, (3000, 2), dtype=np.int16)
    high = ac.convert(samples, 48000, out_rate=44100)
    assert np.array_equal(high, ac.convert(samples, 48000, out_rate=44100, quality="high"))
    assert not np.array_equal(high, ac.convert(samples, 48000, out_rate=44100, quality="fixed"))
    converter = ac.Converter(48000, in_channels=2, in_dtype=np.int16, out_rate=44100, quality="very-high")
    assert converter.quality == "very-high"
    chunks = [converter.process(c) for c in np.array_split(samples, 7)] + [converter.flush()]
    assert np.array_equal(np.concatenate(chunks), ac.convert(samples, 48000, out_rate=44100, quality="very-high"))


@pytest.mark.parametrize("bad", ["best", "HIGH", "", 1])
def test_unknown_names_are_refused(bad):
    with pytest.raises(ValueError, match="quality must be one of"):
        ac.convert(np.zeros((10, 2), np.int16), 48000, out_rate=44100, quality=bad)
