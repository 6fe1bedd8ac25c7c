"""How NumPy arrays carry the library's sample formats.

Sample kinds and what the library sees:
  uint8    8-bit PCM, unsigned with its zero at 128 (the library's own)
  int8     8-bit PCM, signed; flipped to and from the unsigned form (a copy)
  int16    16-bit little-endian PCM
  int24    packed 24-bit little-endian PCM: uint8 arrays whose last axis
           holds the 3 bytes of a sample, least significant first
  int32    32-bit little-endian PCM
  float32  32-bit float, nominal range -1 to 1
Frames are rows: (frames, channels), (frames, channels, 3) for int24; one
channel alone is a 1-D array ((frames, 3) for int24).
"""
import numpy as np

KINDS = {
    "uint8": (1, 8, np.dtype(np.uint8)),
    "int8": (1, 8, np.dtype(np.int8)),
    "int16": (1, 16, np.dtype("<i2")),
    "int24": (1, 24, np.dtype(np.uint8)),
    "int32": (1, 32, np.dtype("<i4")),
    "float32": (5, 32, np.dtype("<f4")),
}


def sample_kind(dtype):
    """The kind named by a dtype-like ("int24" for packed 24-bit samples)."""
    if isinstance(dtype, str) and dtype.lower() == "int24":
        return "int24"
    try:
        dt = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"not a sample type: {dtype!r}") from None
    for kind, (_, _, kind_dtype) in KINDS.items():
        if kind != "int24" and dt.kind == kind_dtype.kind and dt.itemsize == kind_dtype.itemsize:
            return kind
    raise TypeError(f"unsupported sample type {dt}; use uint8, int8, int16, int24, int32 or float32")


def array_kind(samples):
    """The kind of an interleaved input array, taken from its dtype and shape."""
    if samples.dtype == np.uint8 and samples.ndim == 3:
        return "int24"
    return sample_kind(samples.dtype)


def frame_channels(samples, kind):
    """The channel count of an interleaved input array."""
    dims = samples.ndim - (1 if kind == "int24" else 0)
    if kind == "int24" and samples.shape[-1] != 3:
        raise ValueError(f"int24 samples have 3 bytes on their last axis, not {samples.shape[-1]}")
    if dims == 1:
        return 1
    if dims == 2:
        return samples.shape[1]
    raise ValueError(f"samples are (frames, channels), not of shape {samples.shape}")


def input_bytes(samples, kind):
    """The bytes the library reads for an array of that kind: the array itself
    when C-contiguous in the library's byte order, else a contiguous copy."""
    _, _, dtype = KINDS[kind]
    if kind == "int8":
        return np.ascontiguousarray(samples).view(np.uint8) ^ np.uint8(0x80)
    if samples.dtype != dtype:
        samples = samples.astype(dtype)
    return np.ascontiguousarray(samples)


def output_array(raw, kind, channels, planar):
    """The array of a stream's bytes (a uint8 array owning them), without a
    copy: frames by channels, or one channel's frames when planar."""
    _, _, dtype = KINDS[kind]
    if kind == "int8":
        np.bitwise_xor(raw, np.uint8(0x80), out=raw)
    samples = raw.view(dtype)
    tail = (3,) if kind == "int24" else ()
    shape = (-1,) + tail if planar else (-1, channels) + tail
    return samples.reshape(shape)
