#!/usr/bin/env python3
"""Converts a folder of audio files with audioconverter on a Dask cluster.

One task per file; when the sample rate stays, a long file is cut into
fixed-size segments converted side by side (nothing of the conversion then
crosses a segment: channel mixing and sample formats work frame by frame),
and the segments are written in order into one output file. Files are read
and written with soundfile; every output goes next to its input (with a
suffix) or into --output. Failures are reported per file; the exit status is
1 when any file failed.

Without --scheduler the script starts a local cluster of --workers worker
processes; with --scheduler tcp://host:8786 it runs on that cluster, whose
workers see the same paths (a shared file system) and have audioconverter
installed.

    batch_dask.py music/ --rate 44100 --layout stereo --bits 16
    batch_dask.py /shared/in --output /shared/out --scheduler tcp://10.0.0.5:8786
"""
import argparse
import sys
from pathlib import Path

import numpy as np
import soundfile as sf

import audioconverter as ac

AUDIO_SUFFIXES = {".wav", ".flac", ".aiff", ".aif", ".caf", ".w64", ".rf64", ".ogg"}

# How each output depth is written: the library's sample type and the
# file's subtype. 24-bit samples travel as int32 with their low byte zero.
DEPTHS = {
    "16": (np.int16, "PCM_16"),
    "24": (np.int32, "PCM_24"),
    "32": (np.int32, "PCM_32"),
    "float": (np.float32, "FLOAT"),
}


def read_type(subtype):
    """The array type a file's samples are read as: full scale, without loss."""
    if subtype in ("PCM_16", "PCM_S8", "PCM_U8", "ULAW", "ALAW"):
        return np.int16
    if subtype in ("FLOAT", "DOUBLE", "VORBIS", "OPUS"):
        return np.float32
    return np.int32


def depth_of(subtype):
    return {"PCM_16": "16", "PCM_S8": "16", "PCM_U8": "16", "PCM_24": "24",
            "PCM_32": "32"}.get(subtype, "float")


def conversion_options(args, info):
    """convert() options for a file, from the command line."""
    options = {"out_dtype": DEPTHS[output_depth(args, info)][0]}
    if args.rate:
        options["out_rate"] = args.rate
    if args.layout:
        options["out_layout"] = args.layout
    elif args.channels:
        options["out_channels"] = args.channels
    return options


def output_depth(args, info):
    return args.bits or depth_of(info.subtype)


def convert_frames(path, start, stop, options):
    """A task: reads frames [start, stop) of a file and converts them."""
    with sf.SoundFile(path) as f:
        f.seek(start)
        samples = f.read(stop - start, dtype=read_type(f.subtype), always_2d=True)
        rate = f.samplerate
    return ac.convert(samples, rate, **options)


def write_file(segments, target, rate, subtype, file_format):
    """A task: writes the converted segments in order; returns the frames
    written. The file appears under its name only when complete."""
    target = Path(target)
    target.parent.mkdir(parents=True, exist_ok=True)
    partial = target.with_name(target.name + ".part")
    frames = 0
    with sf.SoundFile(partial, "w", samplerate=rate, channels=segments[0].shape[1], subtype=subtype,
                      format=file_format) as f:
        for segment in segments:
            f.write(segment)
            frames += len(segment)
    partial.replace(target)
    return frames


def target_for(path, args):
    if args.output:
        return args.output / path.name
    return path.with_name(f"{path.stem}{args.suffix}{path.suffix}")


def submit_file(client, path, args):
    """The tasks of one file: one conversion, or one per segment when the
    rate stays and the file is long; then the write. Returns its future."""
    info = sf.info(str(path))
    options = conversion_options(args, info)
    if not args.rate or args.rate == info.samplerate:
        starts = range(0, max(info.frames, 1), args.segment_frames)
    else:
        starts = [0]  # the resampler's state crosses every segment boundary
    bounds = [(a, b) for a, b in zip(starts, [*starts[1:], info.frames])]
    segments = [client.submit(convert_frames, str(path), a, b, options, pure=False) for a, b in bounds]
    return client.submit(write_file, segments, str(target_for(path, args)), args.rate or info.samplerate,
                         DEPTHS[output_depth(args, info)][1], info.format, pure=False)


def convert_all(client, files, args):
    """Converts every file; prints one line per file; returns the failures."""
    from dask.distributed import as_completed

    failures = 0
    futures = {}
    for path in files:
        try:
            futures[submit_file(client, path, args)] = path
        except Exception as error:  # unreadable: reported, the others go on
            failures += 1
            print(f"FAILED {path}: {type(error).__name__}: {error}", file=sys.stderr)
    for future in as_completed(futures):
        path = futures[future]
        try:
            print(f"ok {path} -> {target_for(path, args)}: {future.result()} frames")
        except Exception as error:
            failures += 1
            print(f"FAILED {path}: {type(error).__name__}: {error}", file=sys.stderr)
    print(f"{len(files) - failures} of {len(files)} files converted")
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", type=Path, help="folder of audio files")
    parser.add_argument("--output", type=Path, help="folder for the results (default: beside the inputs)")
    parser.add_argument("--suffix", default="-converted", help="added to names written beside the inputs")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--rate", type=int, help="output sample rate")
    parser.add_argument("--channels", type=int, help="output channel count (the default layout for it)")
    parser.add_argument("--layout", help='output layout: "stereo", "5.1", ... or a mask')
    parser.add_argument("--bits", choices=sorted(DEPTHS), help="output depth (default: as the input)")
    parser.add_argument("--segment-frames", type=int, default=1 << 20,
                        help="frames per task for long files whose rate stays")
    args = parser.parse_args(argv)
    if args.layout and args.layout.lower().startswith("0x"):
        args.layout = int(args.layout, 16)

    files = sorted(p for p in args.input.iterdir()
                   if p.suffix.lower() in AUDIO_SUFFIXES and args.suffix not in p.stem)
    if not files:
        print(f"no audio files in {args.input}", file=sys.stderr)
        return 1

    from dask.distributed import Client, LocalCluster
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        return 1 if convert_all(client, files, args) else 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main())
