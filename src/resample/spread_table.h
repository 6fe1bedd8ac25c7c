// The taps of a period spread over the lanes of a vector.
//
// The lane loops fill a vector with the same output of several periods
// (channels, or periods of one channel), which share every tap. When fewer
// periods are left than a group has lanes, the spread loops cut each period
// into four stretches of consecutive outputs instead, and give each stretch
// a lane: one period to a vector of four lanes, two to a vector of eight.
// Stretch j has the outputs first_output[j] onwards, `steps` of them (the
// stretches together cover the period; where two overlap the same output is
// computed twice, the same bits written to the same place).
//
// Stretch j reads the period's frames from first_frame[j] on, through a
// window of `rows` rows (row r, stretch j: frame first_frame[j] + r). Step t
// computes output first_output[j] + t of every stretch. The steps go in
// pairs, so that each row loaded serves two steps: pair g (steps 2g and
// 2g + 1) walks the rows row_of_pair[g] + e for e from first_row[g] up to
// (not including) end_row[g], and for each row each stretch of each step
// takes its own tap: taps[((g * walk + e) * 2 + u) * 4 + j] multiplies
// row row_of_pair[g] + e of stretch j for step 2g + u, and is 0.0 where that
// frame is not one of the stretch's taps for that output. So each output is
// still its own sum, in ascending tap order, one product at a time; a
// product with a 0.0 tap adds nothing to it (the frames are whole numbers,
// the sum starts at +0.0). A step past `steps` (the second of the last pair
// when `steps` is odd) has only 0.0 taps and is not written. Stretch j reads
// no row at or beyond frames[j] (the window holds 0.0 there), and so no frame
// beyond those its period's outputs reach.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audioconverter {

struct resampler_state;

inline constexpr unsigned spread_stretches = 4;

struct spread_table {
    uint32_t steps;  // outputs per stretch, ceil(L / 4)
    uint32_t pairs;  // pairs of steps, (steps + 1) / 2
    uint32_t walk;   // rows of taps a pair has room for
    uint32_t rows;   // rows of a window
    uint32_t first_output[spread_stretches];
    uint32_t first_frame[spread_stretches];
    uint32_t frames[spread_stretches];
    const uint32_t *row_of_pair;  // `pairs` entries each: the pairs' first rows
    const uint8_t *first_row;     // and the rows they walk
    const uint8_t *end_row;
    const double *taps;  // pairs * walk * 2 * spread_stretches
};

// Periods shorter than this are left to the lane loops of periods.
inline constexpr uint32_t spread_shortest_period = 16;
// Windows longer than this (rates far apart) do not pay.
inline constexpr uint32_t spread_max_rows = 128;

// The bytes of the one block spread_table_build needs for `state`, or 0
// when spreading cannot pay for this rate pair (periods under 16 outputs,
// windows over 128 rows); a bound, so that set-up does not plan the table.
size_t spread_table_bytes(const resampler_state &state);

// Lays the table out in `block` (spread_table_bytes of it, aligned for
// doubles) from the state's designed filter; returns it, or null when the
// exact plan does not pay after all.
const spread_table *spread_table_build(const resampler_state &state, void *block);

// Whether `periods` periods (fewer than a group of `lanes` lanes) cost less
// spread than in one group padded to its full width.
bool spread_pays(const spread_table &table, const resampler_state &state, unsigned lanes,
                 unsigned periods);

}  // namespace audioconverter
