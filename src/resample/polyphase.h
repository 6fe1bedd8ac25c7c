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
#include "resample/resample_plan.h"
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
