#!/usr/bin/python3
"""Designs the quality presets' prototype filters and writes their tables.

Each preset's prototype is a smooth low-pass h(x), x in samples of a base
rate B = 2 b fN (fN: the lower of the two Nyquist frequencies, b: the
oversampling of the base rate), made of two parts:

  h(x) = sum over n of g[n] * beta_d(x - n)

g is a short symmetric FIR filter at the base rate, designed here as a
minimax (linear-programming) fit of the preset's figures; beta_d is the
centred B-spline of degree d, whose response sinc(f / B)^(d + 1) falls fast
enough beyond B - fN to bury the images of g. g's passband target is the
inverse of that response, so h itself is flat. h is a piecewise polynomial
of degree d with knots at whole (d odd) or half (d even) base samples; the
library evaluates it at any point from the pieces this script writes, which
is all the ratio-dependent design there is.

Run with Debian's python3 (NumPy, SciPy); the output is committed, so the
build needs neither. The figures printed are those of the continuous h.

    scripts/design_preset_filters.py > src/resample/preset_pieces.inc
"""

import sys
from fractions import Fraction
from math import comb, factorial

import numpy as np
from scipy.optimize import linprog

# name, base oversampling b, B-spline degree d, passband edge (share of fN),
# largest passband loss near the edge and up to half of fN (where a level
# is expected to hold to 0.01 dB whatever the preset), largest passband
# gain (next to none: a full-scale tone must not come out above full
# scale), largest stopband level, first half-length tried, and the figures
# the design must reach, with margins under the presets' 0.1 dB / 0.01 dB,
# 120 dB / 170 dB for whoever measures them: the largest loss up to the
# edge and up to fN / 2, the largest gain between the points the fit holds
# (a full-scale tone that much too loud clips by so little that what it
# leaves lies far below the stopband), and the least rejection, in dB.
PRESETS = [
    ("high", 3, 9, 0.907, 0.0100, 0.0005, 2e-7, 0.6e-6, 155, 0.09, 0.005, 1e-5, 121.0),
    ("very_high", 3, 12, 0.907, 0.00095, 0.0005, 5e-10, 1.8e-9, 232, 0.0085, 0.005, 1e-6,
     171.0),
]


def spline_response(f, b, d):
    return np.sinc(f / (2 * b)) ** (d + 1)


def cosine_rows(f, half, b):
    n = np.arange(half + 1)
    rows = np.cos(2 * np.pi * np.outer(f, n) / (2 * b))
    rows[:, 1:] *= 2
    return rows


def design(b, d, edge, dp_edge, dp_low, gain, ds, half):
    """g[0 .. half] minimising the worst weighted deviation of h."""
    fpass = np.linspace(0, edge, 16 * half)
    loss = np.where(fpass <= 0.5, min(dp_low, dp_edge), dp_edge)
    fstop = np.linspace(1.0, 6 * b, 80 * half * b)
    ap = cosine_rows(fpass, half, b) * spline_response(fpass, b, d)[:, None]
    # Beyond 2 fN the stopband only ever comes back as an alias of the
    # sampled filter (the intermediate rate is at least 4 fN), added to the
    # level below 2 fN: held an eighth as high, the sum stays near ds.
    stop_limit = np.where(fstop < 2.0, ds, ds / 8)
    ast = cosine_rows(fstop, half, b) * spline_response(fstop, b, d)[:, None] / stop_limit[:, None]
    m = half + 1
    one = np.ones((len(fpass), 1))
    stop = np.ones((len(fstop), 1))
    # (h - 1) / gain <= t, (1 - h) / loss <= t
    a_ub = np.vstack([np.hstack([ap / gain, -one]), np.hstack([-ap / loss[:, None], -one]),
                      np.hstack([ast, -stop]), np.hstack([-ast, -stop])])
    b_ub = np.concatenate([np.full(len(fpass), 1 / gain), -1 / loss,
                           np.zeros(2 * len(fstop))])
    c = np.zeros(m + 1)
    c[-1] = 1
    r = linprog(c, A_ub=a_ub, b_ub=b_ub, bounds=[(None, None)] * m + [(0, None)],
                method="highs")
    return r.x[:m], r.x[-1]


def response(g, b, d, f):
    return (cosine_rows(f, len(g) - 1, b) @ g) * spline_response(f, b, d)


def figures(g, b, d, edge):
    """Passband deviation (up to the edge and up to fN / 2) and rejection
    in dB, of h sampled at intermediate rates of 4, 6 and 8 fN (2:1, 3:1
    and 4:1 in either direction, where the aliases of the sampled filter
    come closest) and of h itself (every other ratio)."""
    loss = low = 0.0
    peak = -np.inf
    rejection = np.inf
    for rate in (4, 6, 8, None):
        top = rate / 2 if rate else 24 * b
        f = np.linspace(0, top, 100000)
        h = response(g, b, d, f)
        if rate:
            for k in range(1, int(np.ceil(30 * b / rate)) + 1):
                h = h + response(g, b, d, f + k * rate) + response(g, b, d, k * rate - f)
        h = np.abs(h)
        loss = max(loss, -np.min(20 * np.log10(h[f <= edge])))
        low = max(low, -np.min(20 * np.log10(h[f <= 0.5])))
        peak = max(peak, np.max(h[f <= edge]) - 1)
        rejection = min(rejection, -20 * np.log10(h[f >= 1].max()))
    return loss, low, peak, rejection


def spline_pieces(d):
    """Piece m (0 .. d) of beta_d on [m - s, m - s + 1), s = (d + 1) / 2, as
    exact coefficients of phi^k, phi in [0, 1)."""
    pieces = []
    for m in range(d + 1):
        coefficients = [Fraction(0)] * (d + 1)
        for k in range(m + 1):
            # (-1)^k C(d + 1, k) (phi + m - k)^d / d!
            scale = Fraction((-1) ** k * comb(d + 1, k), factorial(d))
            shift = m - k
            for p in range(d + 1):
                coefficients[p] += scale * comb(d, p) * Fraction(shift) ** (d - p)
        pieces.append(coefficients)
    return pieces


def h_pieces(g, d):
    """The pieces of h for x >= 0, by y = x + s: piece j covers y in
    [j, j + 1), as coefficients of psi^k, psi = y - j - 1/2, each the exact
    value rounded once."""
    half = len(g) - 1
    spline = spline_pieces(d)
    first = (d + 1) // 2  # the piece of x = 0
    rows = []
    for j in range(first, half + d + 1):
        phi = [Fraction(0)] * (d + 1)
        for n in range(-half, half + 1):
            m = j - n
            if 0 <= m <= d:
                weight = Fraction(float(g[abs(n)]))
                for p in range(d + 1):
                    phi[p] += weight * spline[m][p]
        # phi = psi + 1/2
        psi = [Fraction(0)] * (d + 1)
        for p in range(d + 1):
            for q in range(p + 1):
                psi[q] += phi[p] * comb(p, q) * Fraction(1, 2) ** (p - q)
        rows.append([float(c) for c in psi])
    return first, rows


def main():
    out = sys.stdout
    only = sys.argv[1:]  # preset names: those only, without the file's first line
    if not only:
        out.write("// Generated by scripts/design_preset_filters.py; do not edit.\n")
    for (name, b, d, edge, dp_edge, dp_low, gain, ds, start, loss_target, low_target,
         peak_target, rejection_target) in PRESETS:
        if only and name not in only:
            continue
        half = start
        while True:
            g, t = design(b, d, edge, dp_edge, dp_low, gain, ds, half)
            loss, low, peak, rejection = figures(g, b, d, edge)
            if (t <= 1 and loss <= loss_target and low <= low_target and peak <= peak_target
                    and rejection >= rejection_target):
                break
            sys.stderr.write(f"{name}: {2 * half + 1} taps: {loss:.4f}, {low:.4f}, {peak:.1e}, "
                             f"{rejection:.1f} dB\n")
            half += 1
        first, rows = h_pieces(g, d)
        sys.stderr.write(f"{name}: b {b}, degree {d}, g of {2 * half + 1} taps, support "
                         f"{(half + (d + 1) / 2) / b:.2f} periods of the lower rate, "
                         f"loss {loss:.4f} dB ({low:.4f} up to fN / 2), gain at most {peak:.1e}, "
                         f"{rejection:.1f} dB down\n")
        out.write(f"\n// {name}: loss at most {loss:.4f} dB up to {edge} fN ({low:.4f} dB up to "
                  f"fN / 2), gain at most {peak:.1e}, {rejection:.1f} dB down at fN and above.\n")
        out.write(f"constexpr uint32_t {name}_oversampling = {b};\n")
        out.write(f"constexpr uint32_t {name}_degree = {d};\n")
        out.write(f"constexpr uint32_t {name}_first_piece = {first};\n")
        out.write(f"constexpr double {name}_pieces[{len(rows)}][{d + 1}] = {{\n")
        for row in rows:
            out.write("    {" + ", ".join(c.hex() for c in row) + "},\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
