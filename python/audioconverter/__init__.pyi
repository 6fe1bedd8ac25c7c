# Type hints for audioconverter. The contract is the C library's, stated in
# its header audio_converter.h: samples are truncated (never rounded or
# dithered) to fewer bits, float is scaled by 2147483646.0 (a positive
# integer sample through float32 and back comes back one step lower; see
# python/README.md for the exact rule), a stream of N
# frames resampled from in_rate to out_rate gives floor(N * out_rate /
# in_rate) frames, and every result is the same bit for bit on every machine
# and however the input is cut into chunks.
from typing import Final, Literal, Mapping, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: Final[str]

FormatName = Literal["pcm", "pcm-be", "pcm-grouped", "aes3", "float"]
Layout = Union[str, int]  # a name in LAYOUTS or a channel mask
SampleType = Union[npt.DTypeLike, Literal["int24"]]
# The resampling filter: "high" (the default), "very-high", or "fixed" (the
# C library's audioConverterNew filter).
Quality = Literal["fixed", "high", "very-high"]
Buffer = Union[bytes, bytearray, memoryview]
Samples = npt.NDArray[Union[np.uint8, np.int8, np.int16, np.int32, np.float32, np.float64]]
Rate = Union[int, float]  # a whole number of frames per second: 44100 or 44100.0
Output = Union[np.ndarray, bytes, list[np.ndarray], list[bytes]]

LAYOUTS: Final[Mapping[str, int]]
DEFAULT_MASKS: Final[Mapping[int, int]]
POSITION_LABELS: Final[tuple[str, ...]]
FORMATS: Final[Mapping[str, int]]
DEFAULT_FRAME_SIZE: Final[int]

class ConversionError(RuntimeError):
    """The library failed to convert a call's input (for instance an invalid
    AES3 packet header); ``output`` holds what the call converted before."""

    output: Optional[Output]

def convert(
    samples: Union[Samples, Buffer, Sequence[Union[Samples, Buffer]]],
    in_rate: Rate,
    *,
    out_rate: Optional[Rate] = ...,
    out_channels: Optional[int] = ...,
    out_layout: Optional[Layout] = ...,
    out_dtype: Optional[SampleType] = ...,
    in_layout: Optional[Layout] = ...,
    matrix: Optional[npt.ArrayLike] = ...,
    in_order: Optional[Sequence[int]] = ...,
    out_order: Optional[Sequence[int]] = ...,
    in_format: Optional[Union[FormatName, int]] = ...,
    in_bits: Optional[int] = ...,
    in_channels: Optional[int] = ...,
    out_format: Optional[Union[FormatName, int]] = ...,
    out_bits: Optional[int] = ...,
    separate_output: bool = ...,
    out_frame_size: int = ...,
    quality: Quality = ...,
) -> Output:
    """Converts a whole stream in one call; returns a new array (frames,
    channels), or 1-D for a 1-D input and one output channel; bytes with
    ``out_format``, or a list per output channel with ``separate_output``.
    Everything not given stays as in the input (float64 in, float64 out);
    ``out_rate=None`` keeps the input's rate. Mono mixed with another layout
    goes through the centre position: the mix of every channel, and one
    channel into both sides of stereo. ``quality`` picks the resampling
    filter: "high" (within 0.1 dB up to 0.907 of the lower Nyquist
    frequency, 120 dB down at and above it), "very-high" (0.01 dB, 170 dB)
    or "fixed" (audioConverterNew's filter).

    Raises ValueError (the library's message) for settings it refuses,
    MemoryError when memory cannot be had, ConversionError on a failure."""

class Converter:
    """One stream fed in chunks: the results of ``process()`` and
    ``flush()``, joined, are exactly those of one ``convert()``."""

    in_channels: int
    out_channels: int
    in_rate: int
    out_rate: int
    quality: Quality

    def __init__(
        self,
        in_rate: Rate,
        *,
        in_channels: Optional[int] = ...,
        in_dtype: Optional[SampleType] = ...,
        in_format: Optional[Union[FormatName, int]] = ...,
        in_bits: Optional[int] = ...,
        in_layout: Optional[Layout] = ...,
        out_rate: Optional[Rate] = ...,
        out_channels: Optional[int] = ...,
        out_layout: Optional[Layout] = ...,
        out_dtype: Optional[SampleType] = ...,
        out_format: Optional[Union[FormatName, int]] = ...,
        out_bits: Optional[int] = ...,
        matrix: Optional[npt.ArrayLike] = ...,
        in_order: Optional[Sequence[int]] = ...,
        out_order: Optional[Sequence[int]] = ...,
        separate_input: bool = ...,
        separate_output: bool = ...,
        out_frame_size: int = ...,
        quality: Quality = ...,
    ) -> None: ...
    def process(self, chunk: Union[Samples, Buffer, Sequence[Union[Samples, Buffer]]]) -> Output:
        """Converts a chunk; returns the output it made ready (possibly empty)."""
    def flush(self) -> Output:
        """Ends the stream and returns the rest; later calls raise RuntimeError."""

def frames_in_bytes(nbytes: int, format: Union[FormatName, int], channels: int, bits: int) -> int:
    """Whole frames in ``nbytes`` by the library's 32-bit arithmetic."""

def bytes_for_frames(frames: int, format: Union[FormatName, int], channels: int, bits: int) -> int:
    """Bytes of ``frames`` frames (AES3: one packet header included)."""

def default_order(mask: int) -> list[int]:
    """The order map the library uses for a mask when none is given."""
