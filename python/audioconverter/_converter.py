"""convert() and Converter: the library's converter over NumPy arrays and bytes."""
import numbers

import numpy as np

from . import _core
from ._layouts import (CENTRE, DEFAULT_MASKS, MONO, channels_in_mask, default_order, layout_mask, order_map,
                       positions_by_place)
from ._samples import KINDS, array_kind, frame_channels, input_bytes, output_array, sample_kind
from ._settings import format_code, settings_record

# The most bytes of one write into an output stream. Only AES3 output shows
# it: it bounds the frame bytes of each packet (the library also keeps every
# packet within 65535 payload bytes).
DEFAULT_FRAME_SIZE = 1 << 20

# The resampling filters by name: the C library's AUDIO_CONVERTER_QUALITY_* values.
QUALITIES = {"fixed": 0, "high": 1, "very-high": 2}


class ConversionError(RuntimeError):
    """The library could not convert a call's input. ``output`` holds what
    the call converted before the failure (for an invalid AES3 packet header:
    the frames before it), shaped as a successful call's result."""

    def __init__(self, message, output=None):
        super().__init__(message)
        self.output = output


def _array_side(dtype, bits):
    """The sample kind, format code and bits of arrays of ``dtype``; ``bits``,
    when given, must be the kind's own."""
    kind = sample_kind(dtype)
    code, kind_bits, _ = KINDS[kind]
    if bits is not None and bits != kind_bits:
        raise ValueError(f"{kind} samples have {kind_bits} bits, not {bits}")
    return kind, code, kind_bits


def _rate(name, value):
    """A sample rate as the library takes it: a whole number of frames per
    second (an int, or a float such as 44100.0), 1 or more; 0 only for
    in_rate, which the library refuses with its own message."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number of frames per second, not {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        rate = int(value)
    elif float(value).is_integer():
        rate = int(value)
    else:
        raise ValueError(f"{name} must be a whole number of frames per second, not {value!r}")
    if not 0 <= rate < 1 << 32 or (rate == 0 and name == "out_rate"):
        keep = " (None keeps the input's rate)" if name == "out_rate" else ""
        raise ValueError(f"{name} must be from 1 to {(1 << 32) - 1} frames per second{keep}, not {value!r}")
    return rate


def _mono_through_centre(in_mask, out_mask, matrix):
    """The masks the library is given. Mono is the front-left position
    (0x01) to the library, and its built matrix would then keep or feed the
    first channel only; between mono and another layout, mono takes the
    centre position (0x04) instead: the mix of every channel into one, and
    one channel into both sides of a pair. A matrix keeps the positions."""
    if matrix is None and in_mask != out_mask:
        if in_mask == MONO:
            in_mask = CENTRE
        if out_mask == MONO:
            out_mask = CENTRE
    return in_mask, out_mask


def _order_at_centre(order):
    """An order map of the mono position moved to the centre position."""
    order = list(order)
    order[CENTRE.bit_length() - 1], order[0] = order[0], 0
    return order


class Converter:
    """A conversion of one stream, fed in chunks of any size.

    ``Converter(in_rate, in_channels=..., in_dtype=..., **same options as
    convert())``; ``process(chunk)`` returns what the chunk made ready and
    ``flush()`` the rest: the concatenated results are exactly those of one
    ``convert()`` of the concatenated chunks, however the stream is cut.

    The input is described up front: ``in_dtype`` (uint8, int8, int16,
    "int24", int32, float32, float64) for arrays, or ``in_format`` ("pcm", "pcm-be",
    "pcm-grouped", "aes3", "float") with ``in_bits`` for bytes; and
    ``in_channels`` or ``in_layout``. With ``separate_input=True`` every chunk
    is a list holding one block per input channel (1-D arrays, or bytes), in
    the order of the channels in a frame; the blocks of one call may differ
    in length (a shorter channel is waited for, and at the end of the stream
    it supplies silence). With ``separate_output=True`` the results are lists
    of one 1-D array (or bytes) per output channel. With one output channel,
    a 1-D chunk gives a 1-D result (and ``flush()`` follows the last chunk).

    After ``flush()`` the stream has ended: ``process()`` and ``flush()``
    raise RuntimeError. A Converter may be used from any thread, one call at
    a time (concurrent calls wait for each other); the library runs with the
    GIL released.
    """

    def __init__(self, in_rate, *, in_channels=None, in_dtype=None, in_format=None, in_bits=None,
                 in_layout=None, out_rate=None, out_channels=None, out_layout=None, out_dtype=None,
                 out_format=None, out_bits=None, matrix=None, in_order=None, out_order=None,
                 separate_input=False, separate_output=False, out_frame_size=DEFAULT_FRAME_SIZE,
                 quality="high"):
        if quality not in QUALITIES:
            raise ValueError(f"quality must be one of {', '.join(map(repr, QUALITIES))}, not {quality!r}")
        if in_dtype is not None and in_format is not None:
            raise TypeError("give in_dtype (arrays) or in_format (bytes), not both")
        if out_dtype is not None and out_format is not None:
            raise TypeError("give out_dtype (arrays) or out_format (bytes), not both")
        if in_dtype is None and in_format is None:
            raise TypeError("the input needs in_dtype (arrays) or in_format (bytes)")

        in_rate = _rate("in_rate", in_rate)
        out_rate = in_rate if out_rate is None else _rate("out_rate", out_rate)
        in_mask = 0 if in_layout is None else layout_mask(in_layout)
        if in_channels is None:
            if in_layout is None:
                raise TypeError("the input needs in_channels or in_layout")
            in_channels = channels_in_mask(in_mask)
        out_mask = 0 if out_layout is None else layout_mask(out_layout)
        if out_layout is not None and out_channels is None:
            out_channels = channels_in_mask(out_mask)
        elif out_layout is None and out_channels is not None and out_channels != in_channels:
            # A changed channel count takes the default layout of the new count.
            out_mask = DEFAULT_MASKS.get(out_channels, 0)

        # Input side: an array kind, or bytes in a named format.
        if in_dtype is not None:
            self._in_kind, in_code, in_bits = _array_side(in_dtype, in_bits)
        else:
            self._in_kind = None
            in_code = format_code(in_format)
            if in_bits is None:
                raise TypeError("byte input needs in_bits")
        # Output side: arrays of a kind, bytes in a format, or as the input.
        if out_dtype is not None:
            self._out_kind, out_code, out_bits = _array_side(out_dtype, out_bits)
        elif out_format is not None:
            self._out_kind = None
            out_code = format_code(out_format)
        elif self._in_kind is not None:
            self._out_kind = self._in_kind
            out_code = in_code
            out_bits = in_bits if out_bits is None else out_bits
            if out_bits != in_bits:
                raise ValueError("out_bits changes an array's sample type: give out_dtype")
        else:
            self._out_kind = None
            out_code = 0

        in_given = in_mask or DEFAULT_MASKS.get(in_channels, 0)
        out_given = out_mask or in_given
        if in_order is not None:
            in_order = order_map(in_order, in_given)
        if out_order is not None:
            out_order = order_map(out_order, out_given)
        in_used, out_used = _mono_through_centre(in_given, out_given, matrix)
        if in_used != in_given:
            in_mask = in_used
            in_order = None if in_order is None else _order_at_centre(in_order)
        if out_used != out_given:
            out_mask = out_used
            out_order = None if out_order is None else _order_at_centre(out_order)

        record = settings_record(
            in_channels=in_channels, in_bits=in_bits, in_format=in_code, in_rate=in_rate,
            in_mask=in_mask, out_channels=out_channels or 0, out_bits=out_bits or 0,
            out_format=out_code, out_mask=out_mask, out_rate=out_rate,
            frame_size=out_frame_size, matrix=matrix, in_order=in_order, out_order=out_order,
            separate_in=separate_input, separate_out=separate_output)
        self._core = _core.Converter(record, QUALITIES[quality])
        self.quality = quality

        self.in_channels = in_channels
        self.out_channels = out_channels or in_channels
        self.in_rate = in_rate
        self.out_rate = out_rate
        self._separate_input = bool(separate_input)
        self._separate_output = bool(separate_output)
        self._one_dimensional = False  # the last chunk was 1-D (one channel)
        self._positions = positions_by_place(in_used, in_order if in_order is not None else default_order(in_used))

    def process(self, chunk):
        """Converts a chunk; returns the output it made ready (possibly none)."""
        return self._run(chunk, finish=False)

    def flush(self):
        """Ends the stream and returns the rest of the output: the frames the
        resampler holds, filtered against silence, and whatever separate
        input channels still hold. The stream is then over."""
        return self._result(*self._core.finish())

    def _run(self, chunk, finish):
        if self._separate_input:
            blocks = self._channel_blocks(chunk)
            outputs, error = self._core.feed_channels(blocks, self._positions[:len(blocks)], finish)
        else:
            outputs, error = self._core.feed(self._interleaved_bytes(chunk), finish)
        return self._result(outputs, error)

    def _interleaved_bytes(self, chunk):
        if self._in_kind is None:
            return memoryview(chunk)
        chunk = np.asarray(chunk)
        kind = array_kind(chunk)
        if kind != self._in_kind and not (self._in_kind == "int24" and chunk.dtype == np.uint8):
            raise TypeError(f"this converter takes {self._in_kind} samples, not {chunk.dtype}")
        channels = frame_channels(chunk, self._in_kind)
        if channels != self.in_channels:
            raise ValueError(f"this converter takes {self.in_channels} channels, not {channels}")
        self._one_dimensional = chunk.ndim == (2 if self._in_kind == "int24" else 1)
        return input_bytes(chunk, self._in_kind)

    def _channel_blocks(self, chunk):
        if not isinstance(chunk, (list, tuple)):
            raise TypeError("separate input takes a list with one block per channel")
        if len(chunk) != self.in_channels:
            raise ValueError(f"separate input takes {self.in_channels} blocks, not {len(chunk)}")
        if self._in_kind is None:
            return [memoryview(block) for block in chunk]
        blocks = []
        for block in chunk:
            block = np.asarray(block)
            if self._in_kind == "int24" and block.ndim == 2:
                block = block.reshape(-1, 1, 3)
            elif block.ndim != 1:
                raise ValueError(f"a channel's block is 1-D, not of shape {block.shape}")
            if sample_kind(block.dtype) != self._in_kind and block.dtype != np.uint8:
                raise TypeError(f"this converter takes {self._in_kind} samples, not {block.dtype}")
            blocks.append(input_bytes(block, self._in_kind))
        return blocks

    def _result(self, outputs, error):
        shaped = [self._shape(raw) for raw in outputs]
        result = shaped if self._separate_output else shaped[0]
        if error is not None:
            kind, message = error
            if kind == "memory":
                raise MemoryError(message)
            raise ConversionError(message, result)
        return result

    def _shape(self, raw):
        if self._out_kind is None:
            return raw.tobytes()
        one_dimensional = self._separate_output or (self._one_dimensional and self.out_channels == 1)
        return output_array(raw, self._out_kind, self.out_channels, one_dimensional)


def convert(samples, in_rate, *, out_rate=None, out_channels=None, out_layout=None, out_dtype=None,
            in_layout=None, matrix=None, in_order=None, out_order=None, in_format=None, in_bits=None,
            in_channels=None, out_format=None, out_bits=None, separate_output=False,
            out_frame_size=DEFAULT_FRAME_SIZE, quality="high"):
    """Converts a whole stream in one call and returns a new array (or bytes).

    samples: an array of shape (frames, channels), 1 to 8 channels, or 1-D
        for one channel, of uint8, int8, int16, int32, float32 or float64,
        or uint8 of shape (frames, channels, 3) for packed 24-bit; or a list
        of one 1-D array per channel (the library's one-channel-at-a-time
        input); or, with ``in_format``, bytes (bytes, bytearray, memoryview)
        in that format with ``in_bits`` and ``in_channels`` (or
        ``in_layout``). float64 is rounded to float32, the library's float,
        on the way in.
    in_rate: input frames per second, a whole number (44100 or 44100.0).
    out_rate: output frames per second, a whole number; None (the default)
        keeps the input's rate, and 0 is refused.
    out_channels, out_layout ("stereo", "5.1", ... or a mask), out_dtype,
        out_format/out_bits (bytes out): what else to change. Everything not
        given stays as in the input: float64 in gives float64 out (the
        library's float32 results, widened exactly). A changed out_channels
        without out_layout takes the library's default layout for that
        count. Mono ("mono", mask 0x01, or out_channels=1) mixed with
        another layout goes through the centre position: the mix of every
        input channel (1/2 L + 1/2 R for stereo), and one channel fed to
        both sides of stereo at full level.
    in_layout: the input's layout; default the library's for its channel count.
    matrix: 8 x 8 weights, [input position][output position], used as given
        (no scaling) when the layouts differ; mono is then position 0 (FL).
    in_order, out_order: order maps (8 entries, 0 for absent positions) or
        one place per present position from position 0 up.
    separate_output: return one 1-D array (or bytes) per output channel.
    quality: the resampling filter, "high" (the default: within 0.1 dB up
        to 0.907 of the lower Nyquist frequency, 20 kHz when it is 22.05 kHz,
        and everything at and above it, aliases and images, at least 120 dB
        down), "very-high" (0.01 dB, 170 dB) or "fixed" (the filter of the
        C library's audioConverterNew: -0.28 dB at 20 kHz, about 14 dB down
        just above the Nyquist frequency). All three are exact and add no
        delay; the presets' filters grow with the ratio when decimating.
    out_frame_size: the most bytes of one write into the output (1 MiB);
        only AES3 output shows it: it bounds the frame bytes of each packet,
        the 4-byte header on top. It must hold at least one frame (with
        separate output, one sample per channel), or nothing is written.

    Returns an array of shape (frames, channels), or 1-D when the input is
    1-D and the output has one channel.

    Raises ValueError with the library's message for settings it refuses
    (and for shapes and rates that are not a conversion), TypeError for
    sample types it does not take, MemoryError when memory cannot be had,
    ConversionError (a RuntimeError) when the conversion fails.
    """
    separate_input = isinstance(samples, (list, tuple))
    if in_format is None:
        if separate_input:
            first = np.asarray(samples[0]) if samples else np.zeros(0, np.int16)
            in_dtype = "int24" if first.dtype == np.uint8 and first.ndim == 2 else sample_kind(first.dtype)
            in_channels = len(samples)
        else:
            samples = np.asarray(samples)
            in_dtype = array_kind(samples)
            in_channels = frame_channels(samples, in_dtype)
    else:
        in_dtype = None
        if separate_input and in_channels is None and in_layout is None:
            in_channels = len(samples)
    converter = Converter(in_rate, in_channels=in_channels, in_dtype=in_dtype, in_format=in_format,
                          in_bits=in_bits, in_layout=in_layout, out_rate=out_rate,
                          out_channels=out_channels, out_layout=out_layout, out_dtype=out_dtype,
                          out_format=out_format, out_bits=out_bits, matrix=matrix, in_order=in_order,
                          out_order=out_order, separate_input=separate_input,
                          separate_output=separate_output, out_frame_size=out_frame_size,
                          quality=quality)
    return converter._run(samples, finish=True)
