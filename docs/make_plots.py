#!/usr/bin/env python3
"""Regenerates the plots and tables of docs/behaviour.md from the Python
package: every figure is measured through audioconverter.convert, so it
shows what the library does, not what it is meant to do.

    python3 docs/make_plots.py                 # docs/images/*.png and the tables in docs/behaviour.md
    python3 docs/make_plots.py --quick --out /tmp/plots   # fewer points, into another folder

The tables in the page stand between <!-- table:NAME --> and <!-- end -->
markers; with --out elsewhere the page is copied there and filled in.
"""
import argparse
import math
import re
import shutil
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import audioconverter as ac  # noqa: E402

DOCS = Path(__file__).resolve().parent
PAGE = "behaviour.md"
RATE_PAIRS = [(48000, 44100), (44100, 48000), (96000, 48000)]
IMPULSE = 2 ** 30  # a power of two: each output of one impulse is h[n] * 2^30, truncated
DOWNMIXES = [("5.1", "stereo"), ("7.1", "5.1"), ("7.1", "stereo"), ("quad", "stereo"), ("3.0", "stereo"),
             ("stereo", "mono"), ("5.1", "mono"), ("7.1", "mono"), ("stereo", "centre"), ("mono", "stereo"),
             ("mono", "5.1")]
# Decimation ratios M:1 whose passband level is measured, and the input
# tones whose aliases or images land in the output band (see alias_tones).
DECIMATIONS = [2, 4, 7, 8, 9, 10, 12, 16, 24, 32, 48]
ALIAS_TABLE_TONES = {(48000, 44100): [22100, 22500, 23000, 23500, 23950],
                     (44100, 48000): [21950, 21500, 21000, 20500, 20150],
                     (96000, 48000): [24500, 26000, 28000, 30000, 32000, 40000]}


# -- measurements ---------------------------------------------------------

def filter_taps(in_rate, out_rate):
    """The resampling filter h[0 .. 40 L], read back from the output of
    impulses: output k lies at k * M and input j at j * L on the
    intermediate rate, so an impulse at input j shows up in output k as
    h[20 L + k M - j L]. M impulses, spaced S = 1 (mod M) frames apart and far
    enough not to overlap, reach every tap."""
    g = math.gcd(in_rate, out_rate)
    L, M = out_rate // g, in_rate // g
    centre = 20 * L
    spacing = M * math.ceil(42 / M) + 1
    starts = np.arange(M) * spacing + 40
    samples = np.zeros((starts[-1] + 60, 1), np.int32)
    samples[starts, 0] = IMPULSE
    out = ac.convert(samples, in_rate, out_rate=out_rate, quality="fixed")[:, 0].astype(np.float64)
    taps = np.full(40 * L + 1, np.nan)
    k = np.arange(len(out))
    for j in starts:
        offset = k * M - j * L
        near = np.abs(offset) <= centre
        taps[centre + offset[near]] = out[near] / IMPULSE
    assert not np.isnan(taps).any(), "every tap is reached"
    return taps, L, M


def magnitude_db(taps, L, intermediate_rate, freqs):
    """|H(f)| in dB of the symmetric filter, scaled by 1 / L (each of the L
    branches has a DC gain near 1)."""
    centre = len(taps) // 2
    i = np.arange(1, centre + 1)
    response = np.empty(len(freqs))
    for a in range(0, len(freqs), 256):
        f = freqs[a:a + 256, None]
        response[a:a + 256] = taps[centre] + 2 * (np.cos(2 * np.pi * f * i / intermediate_rate) @ taps[centre + 1:])
    return 20 * np.log10(np.maximum(np.abs(response / L), 1e-12))


def alias_tones(in_rate, out_rate, count):
    """Input tones whose alias (downsampling: a tone above the output's
    Nyquist frequency folds back to out_rate - f) or image (upsampling: a
    tone below the input's Nyquist frequency mirrors to in_rate - f) lands
    in the output band, and where it lands."""
    if out_rate < in_rate:
        tones = np.linspace(out_rate / 2, min(in_rate / 2, out_rate), count + 2)[1:-1]
        return tones, out_rate - tones
    tones = np.linspace(in_rate - out_rate / 2, in_rate / 2, count + 2)[1:-1]
    return tones, in_rate - tones


def sine_levels(signal, rate, frequencies):
    """The amplitude of each sine of the given frequencies in a signal,
    fitted together by least squares."""
    t = np.arange(len(signal)) / rate
    basis = np.concatenate([np.stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t)], 1)
                            for f in frequencies], 1)
    fit, *_ = np.linalg.lstsq(basis, signal, rcond=None)
    return [math.hypot(fit[2 * i], fit[2 * i + 1]) for i in range(len(frequencies))]


def alias_levels(in_rate, out_rate, tones, seconds):
    """Where each tone's alias or image lands and its level (dB against the
    tone), measured on the converter's output: a float tone of amplitude 1/2
    in, its alias or image fitted out."""
    tones = np.asarray(tones, dtype=np.float64)
    landing = out_rate - tones if out_rate < in_rate else in_rate - tones
    t = np.arange(int(in_rate * seconds)) / in_rate
    levels = []
    for tone, lands in zip(tones, landing):
        samples = (0.5 * np.sin(2 * np.pi * tone * t)).astype(np.float32)[:, None]
        out = ac.convert(samples, in_rate, out_rate=out_rate, quality="fixed")[:, 0].astype(np.float64)
        edge = len(out) // 8  # away from the ends of the stream
        fitted = [lands] if out_rate < in_rate else [lands, tone]  # upsampling keeps the tone too
        level = sine_levels(out[edge:-edge], out_rate, fitted)[0]
        levels.append(20 * np.log10(max(level, 1e-12) / 0.5))
    return tones, landing, np.array(levels)


def decimation_level(ratio):
    """The output level (dB) of a constant input decimated ratio:1."""
    out_rate = 4000
    samples = np.full((out_rate * ratio // 2, 1), 2 ** 28, np.int32)
    out = ac.convert(samples, out_rate * ratio, out_rate=out_rate, quality="fixed")[:, 0]
    return 20 * np.log10(out[len(out) // 2] / 2 ** 28)


def thd_n_db(signal, frequency, rate):
    """THD+N of a tone: everything but the best-fitting sine (and DC),
    against that sine, in dB."""
    t = np.arange(len(signal)) / rate
    basis = np.stack([np.sin(2 * np.pi * frequency * t), np.cos(2 * np.pi * frequency * t), np.ones_like(t)], 1)
    fit, *_ = np.linalg.lstsq(basis, signal, rcond=None)
    if math.hypot(fit[0], fit[1]) < 1:
        return float("nan")  # the tone is below one step of the output
    tone = basis[:, :2] @ fit[:2]
    rest = signal - basis @ fit
    return 20 * np.log10(max(np.sqrt(np.mean(rest ** 2)), 1e-300) / np.sqrt(np.mean(tone ** 2)))


THD_CASES = [
    ("48000 -> 44100, 32-bit out", 48000, 44100, np.int32),
    ("48000 -> 44100, 16-bit out", 48000, 44100, np.int16),
    ("44100 -> 48000, 24-bit out", 44100, 48000, "int24"),
]


def thd_n_curve(in_rate, out_rate, out_dtype, levels, seconds):
    t = np.arange(int(in_rate * seconds)) / in_rate
    results = []
    for level in levels:
        amplitude = (2 ** 31 - 1) * 10 ** (level / 20)
        samples = np.round(amplitude * np.sin(2 * np.pi * 997 * t)).astype(np.int32)[:, None]
        out = ac.convert(samples, in_rate, out_rate=out_rate, out_dtype=out_dtype, quality="fixed")
        if out_dtype == "int24":
            b = out[:, 0, :].astype(np.int32)
            out = (((b[:, 0] << 8) | (b[:, 1] << 16) | (b[:, 2] << 24)) >> 8)[:, None]  # in 24-bit steps
        edge = 2048  # leave the start and the end of the stream out
        results.append(thd_n_db(out[edge:-edge, 0].astype(np.float64), 997, out_rate))
    return results


def built_matrix(in_layout, out_layout):
    """The matrix the library builds, read back: one frame per input
    channel, that channel at 2^30 and the others silent."""
    in_mask, out_mask = ac.LAYOUTS[in_layout], ac.LAYOUTS[out_layout]
    channels = bin(in_mask).count("1")
    frames = (np.eye(channels) * IMPULSE).astype(np.int32)
    out = ac.convert(frames, 48000, in_layout=in_layout, out_layout=out_layout)
    return out.astype(np.float64) / IMPULSE, positions(in_layout), positions(out_layout)


def positions(layout):
    """The labels of a layout's channels; mono is one channel of its own,
    which the package mixes through the centre position."""
    if layout == "mono":
        return ["mono"]
    mask = ac.LAYOUTS[layout]
    return [ac.POSITION_LABELS[p] for p in range(8) if mask >> p & 1]


# -- plots and tables -----------------------------------------------------

def stopband(wide, wide_db, nyquist):
    """The first null above the cutoff, where the stopband starts, and the
    highest sidelobe beyond it."""
    above = wide > nyquist
    f, db = wide[above], wide_db[above]
    minima = np.nonzero((db[1:-1] < db[:-2]) & (db[1:-1] <= db[2:]))[0] + 1
    maxima = np.nonzero((db[1:-1] > db[:-2]) & (db[1:-1] >= db[2:]))[0] + 1
    first_null = minima[0]
    peaks = maxima[maxima > first_null]
    return f[first_null], db[peaks].max()


def plot_magnitude(filters, out_dir, points):
    fig, axes = plt.subplots(3, 1, figsize=(9, 11))
    tables = []
    close = np.linspace(18000, 34000, points)
    for (in_rate, out_rate), (taps, L, M) in filters.items():
        intermediate = in_rate * L
        nyquist = min(in_rate, out_rate) / 2
        top = max(in_rate, out_rate) / 2  # the highest frequency either side carries
        label = f"{in_rate} -> {out_rate}"
        wide = np.linspace(0, min(3 * nyquist, intermediate / 2), points)  # H repeats at the intermediate rate
        wide_db = magnitude_db(taps, L, intermediate, wide)
        line, = axes[1].plot(wide / 1000, wide_db, label=label, linewidth=0.9)
        axes[1].axvline(top / 1000, color=line.get_color(), linestyle=":", linewidth=1)
        axes[2].plot(close / 1000, magnitude_db(taps, L, intermediate, close), label=label)
        passband = np.linspace(0, 20000, points)
        passband_db = magnitude_db(taps, L, intermediate, passband)
        axes[0].plot(passband / 1000, passband_db, label=label)
        at = lambda f: magnitude_db(taps, L, intermediate, np.array([float(f)]))[0]  # noqa: E731
        minus3 = wide[np.argmax(wide_db < -3)]
        fine = np.linspace(0, min(3 * nyquist, intermediate / 2), 8 * points)  # nulls and peaks
        first_null, sidelobe = stopband(fine, magnitude_db(taps, L, intermediate, fine), nyquist)
        tables.append([label, f"{L}/{M}", f"{len(taps)}", f"{taps[len(taps) // 2]:.6f}",
                       f"{passband_db.min():+.4f} .. {passband_db.max():+.4f}", f"{at(20000):+.3f}",
                       f"{minus3:.0f}", f"{at(nyquist):+.2f}", f"{top:.0f}: {at(top):+.1f}",
                       f"{first_null:.0f}", f"{sidelobe:.1f}"])
    axes[0].set(title="Passband, 0 to 20 kHz", xlabel="kHz", ylabel="dB", ylim=(-0.6, 0.1))
    axes[1].set(title="Whole response (cutoff at the lower Nyquist frequency; dotted: the higher one, "
                      "the top of any real signal)", xlabel="kHz", ylabel="dB", ylim=(-180, 10))
    axes[1].title.set_fontsize(9)
    axes[2].axvspan(22.05, 24, color="grey", alpha=0.2)
    axes[2].text(22.15, -95, "48000 <-> 44100: every\ntone that folds back\nor leaves an image\nis filtered here", fontsize=8)
    axes[2].set(title="Around the cutoff: the transition band (grey, 22.05 to 24 kHz) against the stopband",
                xlabel="kHz", ylabel="dB", ylim=(-120, 5))
    axes[2].title.set_fontsize(9)
    for ax in axes:
        ax.grid(True, alpha=0.3)
        ax.legend()
    fig.tight_layout()
    fig.savefig(out_dir / "images" / "filter_magnitude.png", dpi=110)
    plt.close(fig)
    header = ["rates", "L/M", "taps", "centre tap", "0..20 kHz (dB)", "at 20 kHz (dB)", "-3 dB at (Hz)",
              "at lower Nyquist (dB)", "at higher Nyquist (Hz: dB)", "stopband from (first null, Hz)",
              "highest sidelobe there (dB)"]
    return markdown_table(header, tables)


def plot_aliases(out_dir, count, seconds):
    """What lands in the output band from tones the filter only partly
    removes: the aliases of tones above the lower Nyquist frequency, or the
    images of tones just below it; then the level at large decimation."""
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), gridspec_kw={"width_ratios": [3, 2]})
    rows = []
    for in_rate, out_rate in RATE_PAIRS:
        what = "alias" if out_rate < in_rate else "image"
        _, landing, levels = alias_levels(in_rate, out_rate, alias_tones(in_rate, out_rate, count)[0], seconds)
        axes[0].plot(landing / 1000, levels, marker=".", label=f"{in_rate} -> {out_rate}: {what}" + ("es" if what == "alias" else "s"))
        for tone, lands, level in zip(*alias_levels(in_rate, out_rate, ALIAS_TABLE_TONES[(in_rate, out_rate)],
                                                    seconds)):
            rows.append([f"{in_rate} -> {out_rate}", f"{tone:.0f}", what, f"{lands:.0f}", f"{level:.1f}"])
    axes[0].set(title="What lands in the output band, against the tone (dB)",
                xlabel="kHz in the output", ylabel="dB", ylim=(-140, 0))
    ratios = DECIMATIONS
    decimated = [decimation_level(r) for r in ratios]
    axes[1].plot(ratios, decimated, marker="o")
    axes[1].set(title="Passband level at M:1 decimation", xlabel="M", ylabel="dB", xscale="log")
    axes[1].set_xticks(ratios, [str(r) for r in ratios], fontsize=7)
    for ax in axes:
        ax.grid(True, alpha=0.3)
    axes[0].legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out_dir / "images" / "aliases.png", dpi=110)
    plt.close(fig)
    aliases = markdown_table(["rates", "input tone (Hz)", "what lands", "at (Hz)", "level (dB)"], rows)
    decimation = markdown_table(["M:1"] + [str(r) for r in ratios],
                                [["level (dB)"] + [f"{d:+.3f}" for d in decimated]])
    return aliases, decimation


def plot_impulse(filters, out_dir):
    fig, axes = plt.subplots(len(filters), 1, figsize=(9, 2.6 * len(filters)), sharex=True)
    rows = []
    for ax, ((in_rate, out_rate), (taps, L, M)) in zip(axes, filters.items()):
        centre = len(taps) // 2
        time = (np.arange(len(taps)) - centre) / L  # in input frames
        if L == 1:
            ax.stem(time, taps, basefmt=" ")
        else:
            ax.plot(time, taps, linewidth=0.9)
        ax.set(title=f"{in_rate} -> {out_rate}: {len(taps)} taps, {L} per input frame", ylabel="tap")
        ax.grid(True, alpha=0.3)
        rows.append([f"{in_rate} -> {out_rate}"] + [f"{taps[centre + i * L]:.6f}" for i in range(0, 6)]
                    + [f"{taps[0]:.3e}"])
    axes[-1].set_xlabel("input frames from the centre tap")
    fig.tight_layout()
    fig.savefig(out_dir / "images" / "filter_impulse.png", dpi=110)
    plt.close(fig)
    header = ["rates", "h[c]", "h[c+L]", "h[c+2L]", "h[c+3L]", "h[c+4L]", "h[c+5L]", "end tap h[0]"]
    return markdown_table(header, rows)


def plot_thd_n(out_dir, levels, seconds):
    fig, ax = plt.subplots(figsize=(9, 4.5))
    curves = []
    for label, in_rate, out_rate, dtype in THD_CASES:
        curve = thd_n_curve(in_rate, out_rate, dtype, levels, seconds)
        curves.append(curve)
        ax.plot(levels, curve, marker="o", label=label)
    ax.set(title="THD+N of a 997 Hz tone (32-bit input)", xlabel="level (dBFS)", ylabel="THD+N (dB)")
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(out_dir / "images" / "thd_n.png", dpi=110)
    plt.close(fig)
    header = ["level (dBFS)"] + [c[0] for c in THD_CASES]
    rows = [[f"{level:.0f}"] + [f"{c[i]:.1f}" if not math.isnan(c[i]) else "below one step" for c in curves]
            for i, level in enumerate(levels)]
    return markdown_table(header, rows)


def plot_matrices(out_dir):
    columns = 4
    rows = math.ceil(len(DOWNMIXES) / columns)
    fig, axes = plt.subplots(rows, columns, figsize=(14, 3.4 * rows))
    text = []
    for ax, (src, dst) in zip(axes.flat, DOWNMIXES):
        weights, ins, outs = built_matrix(src, dst)
        ax.imshow(weights, cmap="RdBu_r", vmin=-1, vmax=1, aspect="auto")
        ax.set_xticks(range(len(outs)), outs)
        ax.set_yticks(range(len(ins)), ins)
        ax.set_title(f"{src} -> {dst}")
        for r in range(len(ins)):
            for c in range(len(outs)):
                if weights[r, c] != 0:
                    ax.text(c, r, f"{weights[r, c]:.3f}", ha="center", va="center", fontsize=7,
                            color="white" if abs(weights[r, c]) > 0.6 else "black")
        text.append(f"**{src} → {dst}** (rows: input, columns: output)\n\n"
                    + markdown_table([""] + outs, [[ins[r]] + [f"{w:.6f}" if w else "0" for w in weights[r]]
                                                   for r in range(len(ins))]))
    for ax in list(axes.flat)[len(DOWNMIXES):]:
        ax.axis("off")
    fig.tight_layout()
    fig.savefig(out_dir / "images" / "mix_matrices.png", dpi=100)
    plt.close(fig)
    return "\n\n".join(text)


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def fill_page(page, tables):
    text = page.read_text()
    for name, table in tables.items():
        pattern = re.compile(rf"(<!-- table:{name} -->\n).*?(<!-- end -->)", re.S)
        if not pattern.search(text):
            raise SystemExit(f"{page}: no <!-- table:{name} --> marker")
        text = pattern.sub(lambda m: m.group(1) + table + "\n" + m.group(2), text)
    page.write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=DOCS, help="folder for images/ and the page (default: docs/)")
    parser.add_argument("--quick", action="store_true", help="fewer points: a check that everything runs")
    args = parser.parse_args()
    (args.out / "images").mkdir(parents=True, exist_ok=True)
    if args.out.resolve() != DOCS:
        shutil.copy(DOCS / PAGE, args.out / PAGE)

    points = 400 if args.quick else 3000
    levels = list(range(-140, 1, 35 if args.quick else 10))
    seconds = 0.25 if args.quick else 1.0
    filters = {pair: filter_taps(*pair) for pair in RATE_PAIRS}
    aliases, decimation = plot_aliases(args.out, 12 if args.quick else 60, 0.1 if args.quick else 0.25)
    tables = {
        "magnitude": plot_magnitude(filters, args.out, points),
        "aliases": aliases,
        "decimation": decimation,
        "impulse": plot_impulse(filters, args.out),
        "thd": plot_thd_n(args.out, levels, seconds),
        "matrices": plot_matrices(args.out),
    }
    fill_page(args.out / PAGE, tables)
    print(f"plots in {args.out / 'images'}, tables in {args.out / PAGE}")


if __name__ == "__main__":
    main()
