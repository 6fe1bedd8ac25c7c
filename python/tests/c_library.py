"""The project's shared library through its C interface (ctypes), as a host
written from the header alone: the reference the package is compared with.

The library is found through AUDIOCONVERTER_LIBRARY (a path to
libaudioconverter.so), else in the project's usual build folders."""
import ctypes
import os
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[2]
SEARCHED = ("build-release", "build", "build-reference")


def library_path():
    given = os.environ.get("AUDIOCONVERTER_LIBRARY")
    if given:
        return Path(given)
    for folder in SEARCHED:
        for candidate in sorted((PROJECT / folder / "src").glob("libaudioconverter.so*")):
            return candidate
    return None


class Settings(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("in_channels", ctypes.c_uint8), ("in_bits", ctypes.c_uint8), ("in_format", ctypes.c_uint8),
        ("in_channel_mask", ctypes.c_uint32), ("in_sample_rate", ctypes.c_uint32),
        ("out_channels", ctypes.c_uint8), ("out_bits", ctypes.c_uint8), ("out_format", ctypes.c_uint8),
        ("out_channel_mask", ctypes.c_uint32), ("out_sample_rate", ctypes.c_uint32),
        ("out_frame_size", ctypes.c_uint32), ("use_custom_matrix", ctypes.c_uint8),
        ("custom_matrix", ctypes.c_double * 64), ("in_order_set", ctypes.c_uint8),
        ("in_order", ctypes.c_int8 * 8), ("out_order_set", ctypes.c_uint8),
        ("out_order", ctypes.c_int8 * 8), ("separate_in_channels", ctypes.c_uint8),
        ("separate_out_channels", ctypes.c_uint8), ("reserved", ctypes.c_uint8 * 3537),
    ]


assert ctypes.sizeof(Settings) == 4096 and Settings.reserved.offset == 559

_stream_self = ctypes.c_void_p
WRITABLE = ctypes.CFUNCTYPE(ctypes.c_uint32, _stream_self)
ACQUIRE = ctypes.CFUNCTYPE(ctypes.c_void_p, _stream_self, ctypes.c_uint32)
COMMIT = ctypes.CFUNCTYPE(ctypes.c_int, _stream_self, ctypes.c_uint32)
UNUSED = ctypes.CFUNCTYPE(None)
SIGNAL = ctypes.CFUNCTYPE(ctypes.c_int, _stream_self, ctypes.c_uint32, ctypes.c_uint32,
                          ctypes.c_void_p, ctypes.c_uint32)


class Bufstream(ctypes.Structure):
    _fields_ = [("writable_bytes", WRITABLE), ("acquire_buffer", ACQUIRE), ("commit_bytes", COMMIT),
                ("unused_3", UNUSED), ("unused_4", UNUSED), ("signal_info", SIGNAL)]


class Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("quality", ctypes.c_uint32)]


class CLibrary:
    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        self.lib.audioConverterNew.restype = ctypes.c_void_p
        self.lib.audioConverterNew.argtypes = [ctypes.c_void_p, ctypes.POINTER(Settings)]
        self.lib.audioConverterNewWithOptions.restype = ctypes.c_void_p
        self.lib.audioConverterNewWithOptions.argtypes = [ctypes.c_void_p, ctypes.POINTER(Settings),
                                                          ctypes.POINTER(Options)]
        self.lib.audioConverterInit.argtypes = [ctypes.c_void_p, ctypes.POINTER(Bufstream)]
        self.lib.audioConverterPutBytes.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32]
        self.lib.audioConverterDone.argtypes = [ctypes.c_void_p, ctypes.c_int32]
        self.lib.audioConverterFree.argtypes = [ctypes.c_void_p]

    def convert(self, data, quality=None, **fields):
        """The bytes the library writes for `data` fed in one call and ended,
        with the settings fields given (out_frame_size 1 MiB unless given),
        by a converter of audioConverterNew, or of audioConverterNewWithOptions
        with `quality` (0 fixed, 1 high, 2 very high)."""
        settings = Settings()
        fields.setdefault("out_frame_size", 1 << 20)
        for name, value in fields.items():
            if name in ("custom_matrix", "in_order", "out_order"):
                getattr(settings, name)[:] = list(value)
            else:
                setattr(settings, name, value)
        written = bytearray()
        place = ctypes.create_string_buffer(1)

        def acquire(_, size):
            nonlocal place
            place = ctypes.create_string_buffer(max(size, 1))
            return ctypes.addressof(place)

        def commit(_, size):
            written.extend(place.raw[:size])
            return 0

        callbacks = (WRITABLE(lambda _: len(place)), ACQUIRE(acquire), COMMIT(commit),
                     SIGNAL(lambda *_: 0))
        stream = Bufstream(callbacks[0], callbacks[1], callbacks[2], UNUSED(), UNUSED(), callbacks[3])
        if quality is None:
            converter = self.lib.audioConverterNew(None, ctypes.byref(settings))
        else:
            options = Options(ctypes.sizeof(Options), quality)
            converter = self.lib.audioConverterNewWithOptions(None, ctypes.byref(settings),
                                                              ctypes.byref(options))
        assert converter, "the library refused the settings"
        try:
            assert self.lib.audioConverterInit(converter, ctypes.byref(stream)) == 0
            assert self.lib.audioConverterPutBytes(converter, bytes(data), len(data)) == 0
            assert self.lib.audioConverterDone(converter, 0) == 0
        finally:
            self.lib.audioConverterFree(converter)
        return bytes(written)
