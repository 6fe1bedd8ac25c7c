// The quality presets' prototype filters.
//
// A preset's prototype is a smooth, symmetric low-pass h(x), fixed once
// for all rate pairs by stating it relative to fN, the lower of the two
// Nyquist frequencies: x counts samples of a base rate of 2 b fN (b, the
// oversampling, 3 for both presets). h is a short minimax filter at the
// base rate spread by a B-spline of degree d, which buries the base rate's
// images; so it is a piecewise polynomial of degree d with a knot at every
// whole or half base sample (scripts/design_preset_filters.py designs it
// and writes the pieces). A rate pair's filter is h at the points of its
// intermediate rate: one Horner evaluation a tap, in double operations in
// a fixed order, so the same bits on every build and processor.
#pragma once

#include <cstdint>

namespace audioconverter {

struct preset_prototype {
    uint32_t oversampling;  // b
    uint32_t degree;        // d
    uint32_t first_piece;   // the piece of x = 0, counted from x = -(d + 1) / 2
    uint32_t pieces;        // the pieces of x >= 0
    const double *table;    // piece by piece, coefficients of psi^0 .. psi^d
};

const preset_prototype &high_prototype();
const preset_prototype &very_high_prototype();

// Where h ends, in periods of the lower rate, rounded up: the half-width
// of every filter made from it.
uint32_t preset_span(const preset_prototype &p);

// Writes `tap_count` taps (odd) of the filter of the reduced ratio L/M:
// tap c + i (c = tap_count / 2) and its mirror c - i are h at
// x = b i / max(L, M), times b L / max(L, M) so that each of the L phases
// passes DC with a gain of 1 (within the passband's ripple). Zero beyond
// the end of h.
void design_preset_filter(double *coefficients, uint32_t tap_count, const preset_prototype &p,
                          uint32_t up, uint32_t down);

// The same taps phase by phase, as the long loops read them: row r of the
// L rows (2 H + 1 taps each, H = half_length, so tap_count = 2 H L + 1)
// holds taps r, r + L, r + 2 L, ... of design_preset_filter's table, the
// last of every row but row 0 zero (beyond the table). The same bits.
void design_preset_phases(double *rows, uint32_t half_length, const preset_prototype &p,
                          uint32_t up, uint32_t down);

}  // namespace audioconverter
