// The route of a resampler's steps, planned once at creation from its rate
// pair and its family's lane loops: which loops take the outputs of a step
// (the neighbour loops for all of them, or blocks of periods, single periods
// and what is left over), and the copies of the filter those loops read.
// The driver of the vector kernels (polyphase.cpp) follows the plan; the
// choices of this file are its only ones.
#pragma once

#include <cstdint>

#include "resample/resample_kernels.h"

namespace audioconverter {

struct resampler_state;

// How the single periods (those of no block) go to the lane loops.
enum class single_route : uint8_t {
    blocks,   // one a lane, in groups through the block loops (each frame converted once)
    periods,  // one a lane, in groups through the single-period loops
    spread,   // to the spread loops, spread_share at a time
    pairs,    // two a lane through the pair loops while they fill groups; the rest spread
};

// The copies of the filter a route reads, besides the filter itself.
struct resample_tables {
    bool neighbour_taps;  // the output-order copy (neighbour_table.h)
    bool phase_taps;      // the taps phase by phase, for the block loops
    bool spread;          // the spread loops' table (spread_table.h), laid out at set-up
};

// Four bytes, so that it takes the room the state's fields leave free.
struct resample_plan {
    uint16_t block_periods;  // periods of a block lane; 0: no blocks
    single_route singles;
    uint8_t made : 1;        // planned at set-up (a zeroed plan is none)
    uint8_t neighbours : 1;  // every output through the neighbour (or ordered) loops
    uint8_t spread : 1;      // left-over single periods may be spread (the table is there)
};
static_assert(sizeof(resample_plan) == 4);

// The tables the route of `state`'s rate pair wants from a family with
// `loops`; set-up obtains them (all but the spread table's room may be
// missing: the plan then goes without them).
resample_tables resample_tables_wanted(const resampler_state &state,
                                       const polyphase_lane_loops &loops);

// The plan of `state` for `loops`, by the tables the state holds (the
// spread table: its room, where its layout pays).
resample_plan plan_resample_routes(const resampler_state &state, const polyphase_lane_loops &loops);

// Whether `loops` have every loop `plan` sends periods to. Another family's
// loops run on a state only in tests, which take a plan of their own when
// the state's does not fit (every route gives the same bits).
bool plan_fits(const resample_plan &plan, const polyphase_lane_loops &loops);

// The decisions the plan is made of.

// The periods per block lane for this rate pair, or 0 when blocks do not pay
// (the window would not fit, or converting it would cost more than the
// conversions it saves).
uint32_t polyphase_block_periods(const resampler_state &state);

// Whether the frames of two single periods fit one block window together
// (2 * (M + 40) frames), so that pairs of them can go through the block
// loops (polyphase_pair_lanes).
bool polyphase_pairs_fit(const resampler_state &state);

// Whether the rates are a little apart, so that consecutive outputs lie one
// input frame and d taps apart (M = L - d: the phase rises by d; M = L + d: it
// falls by d), except d times a period where the phase wraps, with at least
// 64 outputs between wraps, and periods are too long for lanes of periods
// (44100 -> 44101, 48000 -> 47999, 48000 -> 48007).
bool polyphase_neighbours_pay(const resampler_state &state);

// Whether the rates are far apart with long periods (L of 512 or more, where
// blocks of periods do not pay): the neighbour loops then take every output
// too, from the same output-order copy of the filter, converting each
// output's window from where it starts (44100 -> 48001, 48001 -> 44100,
// 8000 -> 44101).
bool polyphase_ordered_pays(const resampler_state &state);

}  // namespace audioconverter
