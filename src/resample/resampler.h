// Sample-rate conversion by L/M with a polyphase Kaiser-windowed sinc filter.
//
// resampler_setup reduces the rate ratio, designs the filter once and places
// the silent history in front of the stream; resample_step turns the frames
// the filter allows into output frames after every channel stage;
// resample_flush filters the tail at the end of the stream. With equal rates
// all three are pass-throughs and the ready set is in_planes itself.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"

struct audio_converter;

namespace audioconverter {

struct plane_set;
struct resampler_state;

struct resampler_state {
    uint32_t channel_count;  // planes filtered: out_channels
    uint32_t in_rate;
    uint32_t out_rate;
    uint32_t up_factor;    // L
    uint32_t down_factor;  // M
    uint32_t tap_count;    // 40 * L + 1
    uint32_t half_length;  // 20
    double *coefficients;  // tap_count taps; null when the rates are equal
    // The filter loop of the converter's kernel family, taken at set-up;
    // null when the rates are equal.
    polyphase_kernel kernel;
};

// Fills resampler_state from the settings and, when the rates differ,
// designs the filter and pre-loads in_planes with the history. Returns 0, or
// 1 when the filter or the history cannot be obtained; what was obtained is
// left in the converter for the caller to release (the filter by
// resampler_release, the history with the other plane buffers), each once.
int resampler_setup(audio_converter *converter);

// Releases the filter. Returns 0.
int resampler_release(audio_converter *converter);

// Computes what the frames present allow; *ready receives the plane set the
// output stage is to write. Returns 0, or 1 when rs_planes cannot grow
// (nothing changed, *ready not set).
int resample_step(audio_converter *converter, plane_set **ready);

// Makes rs_planes able to take what the next step computes once `incoming`
// more frames stand in in_planes, so that a caller can obtain all the memory
// a call needs before it takes anything. Returns 0, or 1 when it cannot.
int resample_reserve(audio_converter *converter, uint32_t incoming);

// End of stream: filters the retained frames against silence, or drops them
// when discarding. *ready is set in every case. Returns 0, or 1 when a plane
// set cannot grow (the in_planes fill is then unchanged).
int resample_flush(audio_converter *converter, int32_t discard, plane_set **ready);

// Writes n output samples of one channel: input from its frame 0, output
// from `output` on.
void polyphase_filter(const resampler_state &state, const int32_t *input, int32_t *output, uint32_t n);

// Filter design (filter_design.cpp).

// Greatest common divisor of two non-zero rates.
uint32_t rate_gcd(uint32_t a, uint32_t b);

// The modified Bessel function I0 by its power series, truncated as soon as a
// term falls to 10^-4 of the sum.
double bessel_i0(double x);

// Writes `tap_count` taps (odd) of a sinc low-pass with cutoff `cutoff` (in
// cycles per sample) and gain `gain`, shaped by a Kaiser window of `beta`.
void design_kaiser_sinc(double *coefficients, int32_t tap_count, double beta, double cutoff, uint32_t gain);

}  // namespace audioconverter
