// The polyphase filter loops, shared by the resampler and its tests and
// benchmarks.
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
// multiplied into all four sums.
#pragma once

#include <cstdint>

#include "resample/resampler.h"

// The vector lane loops exist for x86 (SSE2 is part of x86-64; AVX2 is used
// when the processor reports it).
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define AUDIOCONVERTER_X86_KERNELS 1
#endif

namespace audioconverter {

// Taps of every output besides the one that phase 0 adds: 2 * half_length.
inline constexpr uint32_t polyphase_taps = 40;

// Outputs filtered side by side by a lane loop.
inline constexpr unsigned polyphase_lanes = 4;

// The plain loop, kept as the definition the fast loops are held to.
void polyphase_filter_reference(const resampler_state &state, const int32_t *input, int32_t *output,
                                uint32_t n);

// One period (outputs 0 .. L - 1, starting at phase 0) for each of four
// lanes; lane i reads from input[i] and writes to output[i].
using polyphase_period_lanes = void (*)(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                        int32_t *const output[polyphase_lanes]);

// `periods` consecutive periods for each of four lanes, through a window of
// the lanes' input converted to doubles once (periods * M + 40 frames, at
// most polyphase_window_frames).
using polyphase_block_lanes = void (*)(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                       int32_t *const output[polyphase_lanes], uint32_t periods);
inline constexpr uint32_t polyphase_window_frames = 512;

// The lane loops of one instruction set.
struct polyphase_lane_loops {
    polyphase_block_lanes blocks;  // null: periods only
    polyphase_period_lanes periods;
};

// The periods per block lane for this rate pair, or 0 when blocks do not pay
// (the window would not fit, or converting it would cost more than the
// conversions it saves).
uint32_t polyphase_block_periods(const resampler_state &state);

// The kernels of this build, by name, for tests and benchmarks.
struct polyphase_kernel_entry {
    const char *name;
    polyphase_kernel kernel;
};
inline constexpr unsigned max_polyphase_kernels = 4;

// Fills `entries` with the kernels this machine can run, the reference
// first; returns their number.
unsigned available_polyphase_kernels(polyphase_kernel_entry entries[max_polyphase_kernels]);

// The kernel the resampler uses on this machine (the reference when the
// build asks for reference kernels).
polyphase_kernel select_polyphase_kernel();

// Kernels (all of the polyphase_kernel shape).
void polyphase_planes_reference(const resampler_state &state, const int32_t *const input[],
                                int32_t *const output[], uint32_t channels, uint32_t n);
void polyphase_planes_scalar(const resampler_state &state, const int32_t *const input[],
                             int32_t *const output[], uint32_t channels, uint32_t n);
#if defined(AUDIOCONVERTER_X86_KERNELS)
void polyphase_planes_sse2(const resampler_state &state, const int32_t *const input[],
                           int32_t *const output[], uint32_t channels, uint32_t n);
void polyphase_planes_avx2(const resampler_state &state, const int32_t *const input[],
                           int32_t *const output[], uint32_t channels, uint32_t n);
#endif

// The driver: hands blocks of periods, then single periods, to the lane
// loops, four lanes at a time (channels and periods mixed), and the outputs
// that fill no group of four, and the part of a period at the end of a
// flush, to a scalar loop.
void polyphase_by_lanes(const resampler_state &state, const int32_t *const input[], int32_t *const output[],
                        uint32_t channels, uint32_t n, const polyphase_lane_loops &loops);
#if defined(AUDIOCONVERTER_X86_KERNELS)
void polyphase_period_lanes_sse2(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                 int32_t *const output[polyphase_lanes]);
void polyphase_period_lanes_avx2(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                 int32_t *const output[polyphase_lanes]);
void polyphase_block_lanes_sse2(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                int32_t *const output[polyphase_lanes], uint32_t periods);
void polyphase_block_lanes_avx2(const resampler_state &state, const int32_t *const input[polyphase_lanes],
                                int32_t *const output[polyphase_lanes], uint32_t periods);
#endif

// A sum limited to full scale and truncated toward zero.
inline int32_t sample_from_sum(double sum) {
    if (sum < -2147483648.0) return INT32_MIN;
    if (sum > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(sum);
}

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
    return {state.up_factor, state.down_factor / state.up_factor, state.down_factor % state.up_factor};
}

}  // namespace audioconverter
