// The filter of rates a little apart (M = L - d or L + d, d small against
// L) laid out in the order its loops visit the taps.
//
// At these rates every output of a period has its own phase, so a period
// reads the whole table (40 L taps, 14 MB for 44100 -> 44101), and reads it
// with stride L: for eight consecutive outputs, 40 cache lines far apart.
// This copy holds, for each group of eight consecutive outputs of a period,
// their 40 rows of eight taps one after the other: one sequential stream of
// aligned 64-byte rows.
//
// Output q of a period (0 <= q < L) has phase q d mod L when the phase rises
// (M = L - d) and -q d mod L when it falls (M = L + d); its window starts at
// input frame q - floor(q d / L), or q + ceil(q d / L) when the phase falls
// (neighbour_position_of). So the outputs of a period come in d runs, over
// each of which the window moves on by one frame per output, as it does over
// the whole period when d = 1. Output L - q takes the taps of output q in the
// opposite order (row m of one is row 39 - m of the other, the filter being
// symmetric about its centre tap 20 L), so the copy holds the groups of the
// first half of the period only, outputs 1 .. 8 G, and the loops read each
// group twice: for its outputs and, backwards, for their mirrors
// L - 1 .. L - 8 G. The copy is half the size of the filter. Outputs of no
// group (phase 0, and a few in the middle of the period) and those of the
// groups that straddle two runs take their taps from the filter itself.
//
// The phases, the mirror and so the copy hold for any M coprime with L; only
// the windows differ. Rates far apart with long periods (44100 -> 48001) use
// the same copy, each output's window converted from where it starts.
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

// The phase of output q of a period and the input frame its window starts
// at, for M = L - d or L + d.
struct neighbour_position {
    uint32_t phase;
    uint32_t frame;
};

inline neighbour_position neighbour_position_of(uint32_t up_factor, uint32_t down_factor,
                                                uint32_t q) {
    const uint64_t L = up_factor;
    if (down_factor < up_factor) {
        const uint64_t t = uint64_t{q} * (L - down_factor), runs = t / L;
        return {uint32_t(t - runs * L), uint32_t(q - runs)};
    }
    const uint64_t t = uint64_t{q} * (down_factor - L), runs = (t + L - 1) / L;
    return {uint32_t(runs * L - t), uint32_t(q + runs)};
}

// Fills `taps` (neighbour_table_taps doubles, 64-byte aligned) from the
// filter of `state`, whose rates are a little apart: tap i of row m of group
// g is tap m of output 1 + 8 g + i, h[phase + m L].
void neighbour_table_fill(const resampler_state &state, double *taps);

}  // namespace audioconverter
