"""Test signals: full-range random samples of every kind the package takes."""
import numpy as np


def random_samples(rng, kind, frames, channels):
    if kind == "float32":
        return rng.uniform(-1.0, 1.0, size=(frames, channels)).astype(np.float32)
    if kind == "int24":
        return rng.integers(0, 256, size=(frames, channels, 3), dtype=np.uint8)
    info = np.iinfo(kind)
    return rng.integers(info.min, info.max, size=(frames, channels), endpoint=True, dtype=kind)


def random_bytes(rng, size):
    return rng.integers(0, 256, size=size, dtype=np.uint8).tobytes()
