// The resampler's kernel types: the shapes of its filter loops and of the
// filter design, which the kernel families of kernels/ fill (one row each)
// and a resampler is handed at creation.
#pragma once

#include <cstdint>

namespace audioconverter {

struct resampler_state;

// A resampling kernel: filters `channels` planes at once; output k of channel
// c (k < n) goes to output[c][k] (see polyphase.h).
using polyphase_kernel = void (*)(const resampler_state &state, const int32_t *const input[],
                                  int32_t *const output[], uint32_t channels, uint32_t n);

// Outputs filtered side by side by a lane loop of the resampler: four, or
// eight with AVX-512. (Lanes of periods: outputs k of L consecutive ones.)
inline constexpr unsigned polyphase_lanes = 4;
inline constexpr unsigned polyphase_max_lanes = 8;
inline constexpr unsigned polyphase_max_spread = 24;

// One period (outputs 0 .. L - 1, starting at phase 0) for each of the
// loop's lanes; lane i reads from input[i] and writes to output[i].
using polyphase_period_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                        int32_t *const output[]);

// `periods` consecutive periods for each of the loop's lanes, through a
// window of the lanes' input converted to doubles once (periods * M + 40
// frames, at most polyphase_window_frames).
using polyphase_block_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                       int32_t *const output[], uint32_t periods);
inline constexpr uint32_t polyphase_window_frames = 512;

// Outputs 0 .. n - 1 of `channels` planes (from phase 0 at frame 0) for
// rates a little apart (M = L - d or L + d, see polyphase_neighbours_pay):
// the lanes are consecutive outputs of one channel.
using polyphase_neighbour_lanes = void (*)(const resampler_state &state,
                                           const int32_t *const input[], int32_t *const output[],
                                           uint32_t channels, uint32_t n);

// `periods` single periods (fewer than the loop's lanes), each spread over
// the lanes of a vector by the state's spread table (spread_table.h).
using polyphase_spread_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                        int32_t *const output[], unsigned periods);

// Two single periods for each of the loop's lanes, from anywhere: period i
// of lane j reads input[2 j + i] and writes output[2 j + i]. Both periods'
// frames are converted into one window, so 2 * (M + 40) of them must fit
// polyphase_window_frames (polyphase_pairs_fit).
using polyphase_pair_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                      int32_t *const output[]);

// The lane loops of one family, which the resampler's driver hands lanes to.
struct polyphase_lane_loops {
    unsigned lanes;                // polyphase_lanes, or polyphase_max_lanes
    polyphase_block_lanes blocks;  // null: periods only
    polyphase_period_lanes periods;
    polyphase_neighbour_lanes neighbours;  // null: none
    polyphase_spread_lanes spread;         // null: none
    polyphase_pair_lanes pairs;            // null: none
    // The single periods (at most polyphase_max_spread) handed to the spread
    // loops at once when they take every single period, not only those that
    // fill no group (0).
    unsigned spread_share;
};

// The resampling kernels of one family.
struct resample_kernels {
    polyphase_kernel filter;     // all channels of a resampling step
    polyphase_lane_loops lanes;  // the lane loops of `filter` (null for the reference)
    // All channels of a step of a preset's filter (any half_length; null:
    // the reference loop).
    polyphase_kernel long_filter = nullptr;
};

// A design of the fixed filter (filter_design.h): `tap_count` taps of a
// Kaiser-windowed sinc. Every design gives the bits of the plain loop,
// design_kaiser_sinc_reference; a family's row names the one it runs.
using kaiser_design = void (*)(double *coefficients, int32_t tap_count, double beta, double cutoff,
                               uint32_t gain);

}  // namespace audioconverter
