// The polyphase filter loops, shared by the resampler, the lane files of the
// kernel registry, and the tests and benchmarks.
//
// Output k of a run is the sum, over the input frames j its window reaches
// in ascending order, of x[j] * h[j * L - k * M], in double precision, then
// limited to full scale and truncated toward zero. With tap_count = 40 L + 1
// an output whose position k * M falls on an input frame (phase 0) takes 41
// taps, every other output 40.
//
// The reference loop does exactly that with two divisions per output. The
// fast loops give the same bits: they step the phase instead of dividing and
// compute several outputs side by side, each one its own sum in the same
// order, never splitting a sum. Outputs k and k + L share their phase, and so
// every tap, so one period of L outputs is filtered for four "lanes" at once
// (four periods, of one channel or of several), each tap loaded once and
// multiplied into all four sums. Those lane loops are written once over a
// vector type (polyphase_lanes.h) and compiled for each instruction set of
// the kernel registry (kernels/), into the shapes of resample_kernels.h.
#pragma once

#include <cstdint>

#include "base/samples.h"
#include "resample/resample_kernels.h"
#include "resample/resampler.h"
#include "resample/spread_table.h"

namespace audioconverter {

// Taps of every output besides the one that phase 0 adds: 2 * half_length.
inline constexpr uint32_t polyphase_taps = 40;

// The plain loop, kept as the definition the fast loops are held to.
void polyphase_filter_reference(const resampler_state &state, const int32_t *input, int32_t *output,
                                uint32_t n);

// The reference kernel (of the polyphase_kernel shape): the plain loop for
// each channel.
void polyphase_planes_reference(const resampler_state &state, const int32_t *const input[],
                                int32_t *const output[], uint32_t channels, uint32_t n);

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

// The driver of the vector kernels: hands blocks of periods, then single
// periods, to a family's lane loops, a group of lanes at a time (channels
// and periods mixed); the single periods that fill no group (with AVX-512,
// every single period, after those that fill groups of lanes of two single
// periods each) go to the spread loops, which cut each into stretches, a
// lane each (resample/spread_table.h), or else as a last group padded with
// copies of one of its lanes; for rates a little apart, and
// those far apart with long periods, all of it to the loops of consecutive
// outputs.
// The part of a period at the end of a flush goes to a scalar loop.
void polyphase_by_lanes(const resampler_state &state, const int32_t *const input[],
                        int32_t *const output[], uint32_t channels, uint32_t n,
                        const polyphase_lane_loops &loops);

// Moves one output on: the window start `frame` and the phase (first tap)
// follow k * M without a division. M = whole * L + part.
struct phase_stepper {
    uint32_t up;     // L
    uint32_t whole;  // M / L
    uint32_t part;   // M % L
    void advance(uint64_t &frame, uint32_t &phase) const {
        frame += whole;
        if (phase < part) {
            phase += up - part;
            frame += 1;
        } else {
            phase -= part;
        }
    }
};

inline phase_stepper stepper_of(const resampler_state &state) {
    return {state.up_factor, state.down_factor / state.up_factor,
            state.down_factor % state.up_factor};
}

}  // namespace audioconverter
