#!/usr/bin/env python3
"""How much faster streams convert on threads than one after another.

Each stream is 8 channels of int32, 48000 -> 44100 Hz to 5.1, fed in chunks;
the serial and the threaded runs alternate, and the best of each is kept.
The speed-up is a ratio of two figures of the same run, so it says how well
threads scale on this machine (at most the processors the process may use).

    /usr/bin/python3 python/bench/bench_threads.py [--threads 4] [--rounds 5]
"""
import argparse
import os
import threading
import time

import numpy as np

import audioconverter as ac


def stream(chunk, repeats):
    converter = ac.Converter(48000, in_channels=8, in_dtype=np.int32, out_rate=44100, out_layout="5.1")
    for _ in range(repeats):
        converter.process(chunk)
    converter.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--repeats", type=int, default=100, help="chunks of 48000 frames per stream")
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    chunks = [rng.integers(-2**31, 2**31, size=(48000, 8), dtype=np.int64).astype(np.int32)
              for _ in range(args.threads)]

    serial = threaded = float("inf")
    for _ in range(args.rounds):
        start = time.perf_counter()
        for chunk in chunks:
            stream(chunk, args.repeats)
        serial = min(serial, time.perf_counter() - start)
        threads = [threading.Thread(target=stream, args=(chunk, args.repeats)) for chunk in chunks]
        start = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        threaded = min(threaded, time.perf_counter() - start)
    processors = len(os.sched_getaffinity(0))
    print(f"{args.threads} streams, {processors} processors: serial {serial:.3f} s, "
          f"threads {threaded:.3f} s, speed-up {serial / threaded:.2f}x "
          f"(at most {min(args.threads, processors)}x)")


if __name__ == "__main__":
    main()
