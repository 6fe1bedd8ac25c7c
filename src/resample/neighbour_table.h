// The filter of rates a little apart (M = L - 1 or L + 1) laid out in the
// order its loops visit the taps.
//
// At these rates every output of a period has its own phase, so a period
// reads the whole table (40 L taps, 14 MB for 44100 -> 44101), and reads it
// with stride L: for eight consecutive outputs, 40 cache lines far apart.
// This copy holds, for each group of eight consecutive outputs of a period,
// their 40 rows of eight taps one after the other: one sequential stream of
// aligned 64-byte rows.
//
// Output q of a period (0 <= q < L) has phase q when the phase rises
// (M = L - 1) and L - q when it falls (M = L + 1); output q >= 1 starts its
// window at input frame q, or q + 1 when the phase falls. Output L - q takes
// the taps of output q in the opposite order (row m of one is row 39 - m of
// the other, the filter being symmetric about its centre tap 20 L), so the
// copy holds the groups of the first half of the period only, outputs
// 1 .. 8 G, and the loops read each group twice: for its outputs and,
// backwards, for their mirrors L - 1 .. L - 8 G. The copy is half the size of
// the filter. Outputs of neither range (phase 0, and a few in the middle of
// the period) take their taps from the filter itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/resampler.h"

namespace audioconverter {

inline constexpr uint32_t neighbour_group = 8;  // outputs per group
inline constexpr uint32_t neighbour_rows = 40;  // taps per output
inline constexpr size_t neighbour_group_taps = neighbour_group * neighbour_rows;

// Groups in the copy for L: as many whole groups as the first half of a
// period, outputs 1 .. (L - 1) / 2, holds.
inline uint32_t neighbour_group_count(uint32_t up_factor) {
    return (up_factor - 1) / 2 / neighbour_group;
}

// Doubles of the copy for L.
inline size_t neighbour_table_taps(uint32_t up_factor) {
    return size_t{neighbour_group_count(up_factor)} * neighbour_group_taps;
}

// Fills `taps` (neighbour_table_taps doubles, 64-byte aligned) from the
// filter of `state`, whose rates are a little apart: tap i of row m of group
// g is tap m of output 1 + 8 g + i, h[phase + m L].
void neighbour_table_fill(const resampler_state &state, double *taps);

}  // namespace audioconverter
