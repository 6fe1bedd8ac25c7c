#!/usr/bin/env python3
"""Converts folders of audio files with audioconverter on a Dask cluster.

One task per file; when the sample rate stays, a long file of PCM or float
samples is cut into fixed-size segments converted side by side (nothing of
the conversion then crosses a segment: channel mixing and sample formats
work frame by frame), and the segments are written in order into one output
file. Files are read and written with soundfile; every output goes next to
its input (with a suffix) or into --output (sub-folders kept with
--recursive), under a temporary name renamed when complete.

Before anything is converted, each file is checked as the audioconvert tool
checks it: that its output type can hold the samples (a depth that was not
asked for falls back to the most the type holds, 24 then 16 bits; an asked
one it cannot hold fails the file), that its header does not promise more
audio than the file holds (a truncated file fails, and leaves no output,
unless --allow-truncated), and that the output does not exist (unless
--force). Types that hold no PCM (Ogg Vorbis, Opus, MP3) are written as WAV
unless --out-type says otherwise. Each file ends in one line: "ok" on
standard output, "FAILED" with the reason on standard error; then a summary.
The exit status is 0 when every file was converted, 1 when any failed, 2 for
a bad command line.

Without --scheduler the script starts a local cluster of --workers worker
processes; with --scheduler tcp://host:8786 it runs on that cluster, whose
workers see the same paths (a shared file system: paths are made absolute
before they are sent) and have audioconverter installed. Dask's progress bar
goes to standard error when it is a terminal (--progress, --no-progress).

    batch_dask.py music/ --rate 44100 --layout stereo --bits 16
    batch_dask.py -r /shared/in --output /shared/out --scheduler tcp://10.0.0.5:8786
"""
import argparse
import contextlib
import sys
from pathlib import Path

import numpy as np
import soundfile as sf

import audioconverter as ac

AUDIO_SUFFIXES = {".wav", ".wave", ".flac", ".aiff", ".aif", ".aifc", ".caf", ".w64", ".rf64", ".au",
                  ".ogg", ".oga", ".opus", ".mp3"}

# Output types: soundfile's format and the extension of a file of that type.
TYPES = {"wav": ("WAV", ".wav"), "flac": ("FLAC", ".flac"), "aiff": ("AIFF", ".aiff"),
         "caf": ("CAF", ".caf"), "w64": ("W64", ".w64"), "rf64": ("RF64", ".rf64"), "au": ("AU", ".au")}

# How each output depth is written: the library's sample type and the
# file's subtype. 24-bit samples travel as int32 with their low byte zero.
DEPTHS = {
    "16": (np.int16, "PCM_16"),
    "24": (np.int32, "PCM_24"),
    "32": (np.int32, "PCM_32"),
    "float": (np.float32, "FLOAT"),
}
LOSSY = {"VORBIS", "OPUS", "MPEG_LAYER_I", "MPEG_LAYER_II", "MPEG_LAYER_III"}


def read_type(subtype):
    """The array type a file's samples are read as: full scale, without loss."""
    if subtype in ("PCM_16", "PCM_S8", "PCM_U8", "ULAW", "ALAW"):
        return np.int16
    if subtype in ("FLOAT", "DOUBLE") or subtype in LOSSY:
        return np.float32
    return np.int32


def depth_of(subtype):
    return {"PCM_16": "16", "PCM_S8": "16", "PCM_U8": "16", "PCM_24": "24",
            "PCM_32": "32"}.get(subtype, "float")


def one_line(error):
    """An exception as one short line: its type and the first line of its text."""
    text = str(error).strip().splitlines()
    line = f"{type(error).__name__}: {text[0] if text else ''}".rstrip(": ")
    return line if len(line) <= 300 else line[:297] + "..."


def promises_more_than_it_holds(path):
    """True when libsndfile trimmed a chunk that runs past the end of the
    file, which its log shows as "name : size (should be n)"; 0 and
    0xFFFFFFFF stand for sizes a streaming writer did not know."""
    with sf.SoundFile(path) as f:
        log = f.extra_info
    for line in log.splitlines():
        if "(should be " not in line or ":" not in line.split("(should be ")[0]:
            continue
        try:
            declared = int(line.split(":", 1)[1].split("(")[0].strip(), 0)
            real = int(line.split("(should be ")[1].split(")")[0].strip(), 0)
        except ValueError:
            continue
        if declared > real and declared not in (0, 0xFFFFFFFF):
            return True
    return False


# -- the tasks (run on the workers) ----------------------------------------

def convert_frames(path, start, stop, options, allow_truncated):
    """A task: reads frames [start, stop) of a file and converts them; a
    failure is returned as {"error": one line}, never raised, so that what
    reaches the client is small."""
    try:
        with sf.SoundFile(path) as f:
            f.seek(start)
            try:
                samples = f.read(stop - start, dtype=read_type(f.subtype), always_2d=True)
            except RuntimeError as error:  # a decoder that loses its way (a cut FLAC file)
                return {"error": f"truncated: its header promises {f.frames} frames, but decoding "
                                 f"stopped ({one_line(error)})"}
            rate = f.samplerate
        if len(samples) < stop - start and not allow_truncated:
            return {"error": f"truncated: its header promises {stop} frames, but it holds {start + len(samples)}"}
        return ac.convert(samples, rate, **options)
    except Exception as error:
        return {"error": one_line(error)}


def write_file(segments, target, rate, subtype, file_format):
    """A task: writes the converted segments in order; returns the frames
    written, or the first segment's failure. The file appears under its
    name only when complete."""
    for segment in segments:
        if isinstance(segment, dict):
            return segment
    target = Path(target)
    partial = target.with_name(target.name + ".part")
    try:
        target.parent.mkdir(parents=True, exist_ok=True)
        frames = 0
        with sf.SoundFile(partial, "w", samplerate=rate, channels=segments[0].shape[1], subtype=subtype,
                          format=file_format) as f:
            for segment in segments:
                f.write(segment)
                frames += len(segment)
        partial.replace(target)
        return frames
    except Exception as error:
        partial.unlink(missing_ok=True)
        return {"error": one_line(error)}


# -- the plan of each file (on the client) ----------------------------------

class Refused(Exception):
    """A file that is not converted, with the reason."""


def output_of(path, root, info, args):
    """The output's type (soundfile's format), its path, and a note when the
    type is not the input's."""
    note = None
    if args.out_type:
        file_format, extension = TYPES[args.out_type]
    elif any(sf.check_format(info.format, s) for s in ("PCM_16", "PCM_24", "FLOAT")):
        file_format, extension = info.format, path.suffix
    else:
        file_format, extension = TYPES["wav"]
        note = f"{info.format} files hold no PCM samples: written as WAV"
    if args.output:
        relative = path.relative_to(root) if args.recursive else Path(path.name)
        target = (args.output / relative).with_suffix(extension)
    else:
        target = path.with_name(f"{path.stem}{args.suffix}{extension}")
    return file_format, target, note


def output_depth(info, file_format, args):
    """The output depth and a note when it is not the one asked for or the
    input's; refused when the depth asked for does not fit the type."""
    if args.bits:
        if not sf.check_format(file_format, DEPTHS[args.bits][1]):
            raise Refused(f"a {file_format} file cannot hold {describe_depth(args.bits)} samples "
                          "(--bits chooses another depth, --out-type another type)")
        return args.bits, None
    depth = depth_of(info.subtype)
    if sf.check_format(file_format, DEPTHS[depth][1]):
        return depth, None
    for fallback in ("24", "16"):
        if sf.check_format(file_format, DEPTHS[fallback][1]):
            return fallback, (f"{file_format} files cannot hold {describe_depth(depth)} samples: "
                              f"writing {fallback}-bit PCM (--bits chooses the depth)")
    raise Refused(f"a {file_format} file holds no PCM samples (--out-type chooses another type)")


def describe_depth(depth):
    return "float" if depth == "float" else f"{depth}-bit"


def conversion_options(args, depth):
    options = {"out_dtype": DEPTHS[depth][0]}
    if args.rate:
        options["out_rate"] = args.rate
    if args.layout:
        options["out_layout"] = args.layout
    elif args.channels:
        options["out_channels"] = args.channels
    return options


def submit_file(client, path, root, args, targets):
    """Checks a file and submits its tasks: one conversion, or one per
    segment when the rate stays and the samples are PCM or float; then the
    write. Returns (future, target, notes); raises Refused."""
    try:
        info = sf.info(str(path))
    except Exception as error:
        raise Refused(f"cannot read it as an audio file ({one_line(error)})") from None
    file_format, target, note = output_of(path, root, info, args)
    depth, depth_note = output_depth(info, file_format, args)
    notes = [n for n in (note, depth_note) if n]
    if target in targets:
        raise Refused(f"its output {target} is also the output of {targets[target]}")
    if target.exists() and not args.force:
        raise Refused(f"{target} exists (--force replaces it)")
    if promises_more_than_it_holds(str(path)):
        if not args.allow_truncated:
            raise Refused("truncated: its header promises more audio than the file holds "
                          "(--allow-truncated converts what it holds)")
        notes.append("truncated: converted what it holds")
    targets[target] = path

    options = conversion_options(args, depth)
    if (not args.rate or args.rate == info.samplerate) and info.subtype not in LOSSY:
        starts = list(range(0, max(info.frames, 1), args.segment_frames))
    else:
        starts = [0]  # the resampler's state crosses every segment boundary
    bounds = list(zip(starts, [*starts[1:], info.frames]))
    segments = [client.submit(convert_frames, str(path), a, b, options, args.allow_truncated, pure=False)
                for a, b in bounds]
    future = client.submit(write_file, segments, str(target), args.rate or info.samplerate,
                           DEPTHS[depth][1], file_format, pure=False)
    return future, target, notes


def audio_files(inputs, args):
    """(file, the folder it was found in) for every input: files as given,
    folders' audio files (their sub-folders too with --recursive)."""
    found = []
    for given in inputs:
        given = given.resolve()
        if given.is_dir():
            walk = given.rglob("*") if args.recursive else given.iterdir()
            found += [(p, given) for p in sorted(walk)
                      if p.is_file() and p.suffix.lower() in AUDIO_SUFFIXES
                      and not (not args.output and p.stem.endswith(args.suffix))]
        else:
            found.append((given, given.parent))
    return found


def convert_all(client, files, args):
    """Converts every file; prints one line per file; returns the failures."""
    from dask.distributed import progress

    failures = 0
    submitted = []
    targets = {}
    for path, root in files:
        try:
            submitted.append((path, *submit_file(client, path, root, args, targets)))
        except Refused as error:
            failures += 1
            print(f"FAILED {path}: {error}", file=sys.stderr)
    if args.progress and submitted:
        with contextlib.redirect_stdout(sys.stderr):
            progress([future for _, future, _, _ in submitted])
            print()
    for path, future, target, notes in submitted:
        try:
            result = future.result()
        except Exception as error:  # a worker lost, a cancelled task
            result = {"error": one_line(error)}
        if isinstance(result, dict):
            failures += 1
            print(f"FAILED {path}: {result['error']}", file=sys.stderr)
        else:
            print(f"ok {path} -> {target}: {result} frames" + "".join(f"; {n}" for n in notes))
    print(f"{len(files) - failures} of {len(files)} files converted")
    return failures


def parse_rate(text):
    """44100, 44.1k or 48k."""
    try:
        rate = float(text[:-1]) * 1000 if text.lower().endswith("k") else float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a sample rate: {text!r}") from None
    if rate < 1 or not rate.is_integer():
        raise argparse.ArgumentTypeError(f"not a whole number of frames per second: {text!r}")
    return int(rate)


def parse_layout(text):
    if text.lower().startswith("0x"):
        return int(text, 16)
    if text.lower() not in ac.LAYOUTS:
        raise argparse.ArgumentTypeError(f"unknown layout {text!r}; known: {', '.join(ac.LAYOUTS)} or a mask")
    return text


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", type=Path, nargs="+", metavar="input", help="audio files and folders of them")
    parser.add_argument("-r", "--recursive", action="store_true", help="walk the folders' sub-folders too")
    parser.add_argument("--output", type=Path, help="folder for the results (default: beside the inputs)")
    parser.add_argument("--suffix", default="-converted", help="added to names written beside the inputs")
    parser.add_argument("--force", action="store_true", help="replace outputs that exist")
    parser.add_argument("--allow-truncated", action="store_true",
                        help="convert what a truncated file holds instead of failing it")
    parser.add_argument("--out-type", choices=sorted(TYPES), help="output file type (default: the input's)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--rate", type=parse_rate, help="output sample rate (44100, 44.1k, 48k)")
    parser.add_argument("--channels", type=int, help="output channel count (1: the mix of every channel)")
    parser.add_argument("--layout", type=parse_layout, help='output layout: "stereo", "5.1", ... or a mask')
    parser.add_argument("--bits", choices=sorted(DEPTHS), help="output depth (default: as the input)")
    parser.add_argument("--segment-frames", type=int, default=1 << 20,
                        help="frames per task for long files whose rate stays")
    parser.add_argument("--progress", action=argparse.BooleanOptionalAction, default=sys.stderr.isatty(),
                        help="Dask's progress bar on standard error (default: when it is a terminal)")
    args = parser.parse_args(argv)
    if args.output:
        args.output = args.output.resolve()

    files = audio_files(args.inputs, args)
    if not files:
        print(f"no audio files in {', '.join(map(str, args.inputs))}", file=sys.stderr)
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
