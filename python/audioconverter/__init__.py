"""audioconverter: one-pass conversion of uncompressed audio on NumPy arrays.

The library's converter (sample format, bit depth, channel layout, sample
rate) for Python: ``convert()`` for a whole stream, ``Converter`` for a
stream in chunks, and the library's size arithmetic for its byte formats.
Results are the library's bit for bit; see the C header audio_converter.h
for the exact arithmetic (truncation, float scaling, the mixing matrices and
the resampling filter). Float scaling divides by 2147483646, so a positive
16-bit sample through float32 and back comes back one step lower.
"""
from . import _core
from ._converter import DEFAULT_FRAME_SIZE, ConversionError, Converter, convert
from ._layouts import DEFAULT_MASKS, LAYOUTS, POSITION_LABELS, default_order
from ._settings import FORMATS, format_code, _unsigned


def _version(text):
    # The library answers "01.00.00.000"; the package shows 1.0.0.0.
    return ".".join(str(int(part)) for part in text.split("."))


__version__ = _version(_core.library_version())
__all__ = ["convert", "Converter", "ConversionError", "frames_in_bytes", "bytes_for_frames",
           "LAYOUTS", "DEFAULT_MASKS", "POSITION_LABELS", "FORMATS", "default_order", "__version__"]


def frames_in_bytes(nbytes, format, channels, bits):
    """How many whole frames ``nbytes`` hold in a format (name or code),
    channel count and bit depth, by the library's arithmetic: formats
    "pcm-grouped" and "pcm-be" count whole pairs of frames; for "aes3" no
    packet header is deducted (an upper bound for a stream of packets).
    Unsigned 32-bit arithmetic that wraps: keep nbytes below 2^29. 0 when
    channels is 0, or bits is 0 for a format other than "aes3"."""
    return _core.bytes_to_frames(_unsigned("nbytes", nbytes, 32), format_code(format),
                                 _unsigned("channels", channels, 8), _unsigned("bits", bits, 8))


def bytes_for_frames(frames, format, channels, bits):
    """The bytes of ``frames`` frames in a format, by the library's
    arithmetic; for "aes3" one 4-byte packet header is included. Unsigned
    32-bit arithmetic that wraps. 0 when channels is 0, or bits is 0 for a
    format other than "aes3"."""
    return _core.frames_to_bytes(_unsigned("frames", frames, 32), format_code(format),
                                 _unsigned("channels", channels, 8), _unsigned("bits", bits, 8))
