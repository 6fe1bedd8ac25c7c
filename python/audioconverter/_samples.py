"""How NumPy arrays carry the library's sample formats.

Sample kinds and what the library sees:
  uint8    8-bit PCM, unsigned with its zero at 128 (the library's own)
  int8     8-bit PCM, signed; flipped to and from the unsigned form (a copy)
  int16    16-bit little-endian PCM
  int24    packed 24-bit little-endian PCM: uint8 arrays whose last axis
           holds the 3 bytes of a sample, least significant first
  int32    32-bit little-endian PCM
  float32  32-bit float, nominal range -1 to 1
  float64  NumPy's default float: rounded to float32 on the way in, and
           float32 results widened exactly on the way out
Frames are rows: (frames, channels), (frames, channels, 3) for int24; one
channel alone may be a 1-D array ((frames, 3) for int24).
"""
import numpy as np

KINDS = {
    "uint8": (1, 8, np.dtype(np.uint8)),
    "int8": (1, 8, np.dtype(np.int8)),
    "int16": (1, 16, np.dtype("<i2")),
    "int24": (1, 24, np.dtype(np.uint8)),
    "int32": (1, 32, np.dtype("<i4")),
    "float32": (5, 32, np.dtype("<f4")),
    "float64": (5, 32, np.dtype("<f4")),  # the library's float32, converted at the edge
}

# The most channels a frame of the library holds.
MAX_CHANNELS = 8


def sample_kind(dtype):
    """The kind named by a dtype-like ("int24" for packed 24-bit samples)."""
    if isinstance(dtype, str) and dtype.lower() == "int24":
        return "int24"
    try:
        dt = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"not a sample type: {dtype!r}") from None
    if dt.kind == "f" and dt.itemsize == 8:
        return "float64"
    for kind, (_, _, kind_dtype) in KINDS.items():
        if kind != "int24" and dt.kind == kind_dtype.kind and dt.itemsize == kind_dtype.itemsize:
            return kind
    raise TypeError(f"unsupported sample type {dt}; use uint8, int8, int16, int24, int32, float32 "
                    "or float64")


def array_kind(samples):
    """The kind of an interleaved input array, taken from its dtype and shape."""
    if samples.dtype == np.uint8 and samples.ndim == 3:
        return "int24"
    return sample_kind(samples.dtype)


def frame_channels(samples, kind):
    """The channel count of an interleaved input array: its second axis, or
    1 for a 1-D array."""
    dims = samples.ndim - (1 if kind == "int24" else 0)
    if kind == "int24" and samples.shape[-1] != 3:
        raise ValueError(f"int24 samples have 3 bytes on their last axis, not {samples.shape[-1]}")
    if dims == 1:
        return 1
    if dims == 2 and samples.shape[1] <= MAX_CHANNELS:
        return samples.shape[1]
    shape = "(frames, channels, 3)" if kind == "int24" else "(frames, channels)"
    hint = ""
    if dims == 2 and samples.shape[0] <= MAX_CHANNELS:
        hint = "; for an array of (channels, frames), pass its transpose (samples.T)"
    raise ValueError(f"samples are an array of {shape} with 1 to {MAX_CHANNELS} channels, "
                     f"or 1-D for one channel, not of shape {samples.shape}{hint}")


def input_bytes(samples, kind):
    """The bytes the library reads for an array of that kind: the array itself
    when C-contiguous in the library's byte order, else a contiguous copy."""
    _, _, dtype = KINDS[kind]
    if kind == "int8":
        return np.ascontiguousarray(samples).view(np.uint8) ^ np.uint8(0x80)
    if kind == "float64":
        return np.ascontiguousarray(samples, dtype=dtype)
    if samples.dtype != dtype:
        samples = samples.astype(dtype)
    return np.ascontiguousarray(samples)


def output_array(raw, kind, channels, one_dimensional):
    """The array of a stream's bytes (a uint8 array owning them), without a
    copy but for float64: frames by channels, or one channel's frames as a
    1-D array."""
    _, _, dtype = KINDS[kind]
    if kind == "int8":
        np.bitwise_xor(raw, np.uint8(0x80), out=raw)
    samples = raw.view(dtype)
    if kind == "float64":
        samples = samples.astype(np.float64)  # exact: every float32 is a float64
    tail = (3,) if kind == "int24" else ()
    shape = (-1,) + tail if one_dimensional else (-1, channels) + tail
    return samples.reshape(shape)
