// Sample-rate conversion by L/M with a polyphase Kaiser-windowed sinc filter.
//
// resampler_setup reduces the rate ratio, designs the filter once and places
// the silent history in front of the stream; resample_step turns the frames
// the filter allows into output frames after every channel stage;
// resample_flush filters the tail at the end of the stream. With equal rates
// all three are pass-throughs and the ready set is in_planes itself.
#pragma once

#include <cstdint>

struct audio_converter;

namespace audioconverter {

struct plane_set;

struct resampler_state {
    uint32_t channel_count;  // planes filtered: out_channels
    uint32_t in_rate;
    uint32_t out_rate;
    uint32_t up_factor;    // L
    uint32_t down_factor;  // M
    uint32_t tap_count;    // 40 * L + 1
    uint32_t half_length;  // 20
    double *coefficients;  // tap_count taps; null when the rates are equal
};

// Fills resampler_state from the settings and, when the rates differ,
// designs the filter and pre-loads in_planes with the history. Returns 0, or
// 1 when the filter or the history cannot be obtained (the caller releases
// what was obtained).
int resampler_setup(audio_converter *converter);

// Releases the filter. Returns 0.
int resampler_release(audio_converter *converter);

// Computes what the frames present allow; *ready receives the plane set the
// output stage is to write. Returns 0, or 1 when rs_planes cannot grow
// (nothing changed, *ready not set).
int resample_step(audio_converter *converter, plane_set **ready);

// End of stream: filters the retained frames against silence, or drops them
// when discarding. *ready is set in every case. Returns 0, or 1 when a plane
// set cannot grow.
int resample_flush(audio_converter *converter, int32_t discard, plane_set **ready);

}  // namespace audioconverter
