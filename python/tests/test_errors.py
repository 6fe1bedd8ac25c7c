"""Refusals and failures become exceptions with the library's own message,
and nothing reaches the console."""
import numpy as np
import pytest

import audioconverter as ac
from audioconverter import _core

STEREO = np.zeros((100, 2), np.int16)

REFUSED = [
    ("nine channels", b"\0" * 36, dict(in_format="pcm", in_bits=16, in_channels=9), r"^V01:"),
    ("nine output channels", STEREO, dict(out_channels=9), r"^V02:Invalid output channels number \(9\), range is 1 \.\. 8\.$"),
    ("pcm-be at 8 bits", STEREO, dict(out_format="pcm-be", out_bits=8),
     r"^V12:Invalid output bits per sample \(8\), range is 16, 20, 24\.$"),
    ("AES3 with 3 channels", np.zeros((4, 3), np.int16), dict(out_format="aes3"), r"^V07:"),
    ("rate 0", STEREO, dict(in_rate=0), r"^V13:"),
    ("layout not holding the channels", STEREO, dict(in_layout="5.1"), r"^V15:"),
    ("output layout and count disagree", STEREO, dict(out_layout="5.1", out_channels=2), r"^V16:"),
    ("filter beyond 2^31 taps", STEREO, dict(in_rate=1, out_rate=53687092), r"^Resampling filter too large$"),
    ("order map not matching its mask", STEREO, dict(in_order=[1, 1]), r"order map"),
    ("AES3 one channel at a time", STEREO, dict(out_format="aes3", separate_output=True),
     r"^Cannot initialize converter: AES3 output cannot be written one channel at a time$"),
]


@pytest.mark.parametrize("name,samples,options,message", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_settings_raise_value_error_with_the_library_message(capfd, name, samples, options, message):
    in_rate = options.pop("in_rate", 48000)
    with pytest.raises(ValueError, match=message):
        ac.convert(samples, in_rate, **options)
    assert capfd.readouterr() == ("", "")


def test_separate_aes3_input_is_refused_with_its_message(capfd):
    converter = ac.Converter(48000, in_channels=2, in_format="aes3", in_bits=16, separate_input=True)
    with pytest.raises(ac.ConversionError, match="^Cannot convert data: AES3 input cannot be delivered one channel at a time$"):
        converter.process([b"\0" * 10, b"\0" * 10])
    assert capfd.readouterr() == ("", "")


def test_bad_aes3_header_keeps_the_frames_before_it_and_the_stream_goes_on(capfd):
    good = np.arange(40, dtype=np.int32).reshape(20, 2) << 16
    packet = ac.convert(good, 48000, out_format="aes3", out_bits=16)
    bad = bytes([packet[0], packet[1], packet[2], packet[3] | 0x01]) + packet[4:]  # alignment bits set
    converter = ac.Converter(48000, in_format="aes3", in_bits=16, in_channels=2, out_dtype=np.int32)
    with pytest.raises(ac.ConversionError, match="^Invalid AES3 packet header$") as raised:
        converter.process(packet + bad)
    assert isinstance(raised.value, RuntimeError)
    assert np.array_equal(raised.value.output, good)
    assert np.array_equal(converter.process(packet), good)
    assert capfd.readouterr() == ("", "")


def run_with_failing_allocation(countdown, action):
    _core._fail_allocation_after(countdown)
    try:
        return action()
    finally:
        _core._fail_allocation_after(-1)


def test_every_failed_allocation_is_a_memory_error_and_the_stream_can_be_fed_again(rng):
    """Fault injection over the allocations of a resampling, mixing stream:
    each failure is a MemoryError; a chunk refused that way is taken whole
    when sent again, so the stream's output is unchanged."""
    samples = rng.integers(-2**15, 2**15, size=(1200, 6), dtype=np.int16)
    options = dict(out_rate=44100, out_layout="stereo")
    expected = ac.convert(samples, 48000, **options)

    def create():
        return ac.Converter(48000, in_channels=6, in_dtype=np.int16, **options)

    creation_failures = 0
    for countdown in range(30):
        try:
            run_with_failing_allocation(countdown, create)
        except MemoryError:
            creation_failures += 1
    feeding_failures = 0
    for countdown in range(6):
        converter = create()
        parts = []
        for chunk in np.array_split(samples, 4):
            try:
                parts.append(run_with_failing_allocation(countdown, lambda: converter.process(chunk)))
            except MemoryError:
                feeding_failures += 1
                parts.append(converter.process(chunk))
        parts.append(converter.flush())
        assert np.array_equal(np.concatenate(parts), expected)
    assert creation_failures >= 3 and feeding_failures >= 3


def test_input_that_does_not_fit_the_converter_raises_type_or_value_error():
    converter = ac.Converter(48000, in_channels=2, in_dtype=np.int16)
    with pytest.raises(TypeError):
        converter.process(np.zeros((10, 2), np.float32))
    with pytest.raises(ValueError):
        converter.process(np.zeros((10, 3), np.int16))
    with pytest.raises(TypeError, match="unsupported sample type int64"):
        ac.convert(np.zeros((10, 2), np.int64), 48000)
    with pytest.raises(TypeError, match="takes float64 samples, not float32"):
        ac.Converter(48000, in_channels=2, in_dtype=np.float64).process(np.zeros((10, 2), np.float32))
    with pytest.raises(ValueError, match="unknown channel layout"):
        ac.convert(STEREO, 48000, out_layout="9.2")
