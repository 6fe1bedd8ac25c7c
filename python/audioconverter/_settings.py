"""The library's 4096-byte settings record, built field by field."""
import struct

import numpy as np

# Fields in record order, packed with no gaps: in_channels, in_bits,
# in_format, in_channel_mask, in_sample_rate, out_channels, out_bits,
# out_format, out_channel_mask, out_sample_rate, out_frame_size,
# use_custom_matrix, custom_matrix[64], in_order_set, in_order[8],
# out_order_set, out_order[8], separate_in_channels, separate_out_channels.
_RECORD = struct.Struct("<BBBIIBBBIIIB64dB8bB8bBB")
RECORD_SIZE = 4096
assert _RECORD.size == 559

FORMATS = {"pcm": 1, "pcm-grouped": 2, "pcm-be": 3, "aes3": 4, "float": 5}


def format_code(name):
    """The library's code of a byte format given by name ("aes3") or code."""
    if isinstance(name, str):
        try:
            return FORMATS[name.lower()]
        except KeyError:
            raise ValueError(f"unknown format {name!r}; known: {', '.join(FORMATS)}") from None
    return _unsigned("format", name, 8)


def _unsigned(name, value, bits):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if not 0 <= value < 1 << bits:
        raise ValueError(f"{name} must be between 0 and {(1 << bits) - 1}, not {value}")
    return value


def settings_record(*, in_channels, in_bits, in_format, in_rate, in_mask=0,
                    out_channels=0, out_bits=0, out_format=0, out_mask=0, out_rate=0,
                    frame_size, matrix=None, in_order=None, out_order=None,
                    separate_in=False, separate_out=False):
    """The record for one conversion. Zeros take the library's defaults."""
    weights = [0.0] * 64
    if matrix is not None:
        m = np.asarray(matrix, dtype=np.float64)
        if m.shape != (8, 8):
            raise ValueError(f"matrix must be 8 x 8 (input position, output position), not {m.shape}")
        weights = m.reshape(64).tolist()

    def order(entries):
        if entries is None:
            return 0, [0] * 8
        return 1, [_signed_place(v) for v in entries]

    in_order_set, in_map = order(in_order)
    out_order_set, out_map = order(out_order)
    fields = _RECORD.pack(
        _unsigned("in_channels", in_channels, 8), _unsigned("in_bits", in_bits, 8),
        _unsigned("in_format", in_format, 8), _unsigned("in_layout", in_mask, 32),
        _unsigned("in_rate", in_rate, 32), _unsigned("out_channels", out_channels, 8),
        _unsigned("out_bits", out_bits, 8), _unsigned("out_format", out_format, 8),
        _unsigned("out_layout", out_mask, 32), _unsigned("out_rate", out_rate, 32),
        _unsigned("out_frame_size", frame_size, 32), 1 if matrix is not None else 0, *weights,
        in_order_set, *in_map, out_order_set, *out_map,
        1 if separate_in else 0, 1 if separate_out else 0)
    return fields + bytes(RECORD_SIZE - len(fields))


def _signed_place(value):
    value = int(value)
    if not -128 <= value <= 127:
        raise ValueError(f"an order map entry is a place from 1 to 8 (0 for absent), not {value}")
    return value
