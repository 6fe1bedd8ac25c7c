// The stages of the data path that the core itself provides, shared by the
// exported feeding and ending functions.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "core/plane_set.h"

struct audio_converter;

namespace audioconverter {

// What both feeding functions print when called in the other input mode.
inline constexpr const char *mixed_input_modes_message =
    "Cannot converter data: mixing separate channels mode and non-separate channels mode";

// The six default rules, in order, each seeing the results before it.
void apply_setting_defaults(audio_converter_settings *settings);

// The default input mask for a channel count of 1 to 8.
uint32_t default_channel_mask(uint8_t channels);

// Outcome of decoding one portion of interleaved input.
struct decode_result {
    int status;           // 0, or 1 when memory could not be obtained (nothing taken)
    uint32_t frames;      // frames appended behind the fill of in_planes
    bool bad_header;      // a packet header failed its check; the rest was dropped
};

// Decodes the whole frames of one portion behind the fill of in_planes and
// carries the leftover bytes. All or nothing: on failure the converter is as
// before the call.
decode_result decode_interleaved(audio_converter *converter, const uint8_t *portion,
                                 uint32_t length);

// The most input bytes fed to the pipeline at once, chosen at creation from
// the formats and the rate ratio.
uint32_t portion_limit_bytes(const audio_converter *converter);

// Encodes the ready frames of `ready` and writes them into the attached
// stream(s). Frames it cannot write stay at the front of the set.
// Returns 0, or 1 when no stream is attached or acquire_buffer gives null.
int output_stage(audio_converter *converter, plane_set *ready);

// Runs the channel stage, the resampler and the output stage over n frames
// just placed behind the fill of in_planes.
int process_new_frames(audio_converter *converter, uint32_t n);

// Marks the positions of the input order map as expected to deliver.
void activate_input_channels(audio_converter *converter);

// Separate input: decodes the bytes of one channel position into its buffer.
// Bytes beyond the last whole frame are ignored. Sets *status to 0, or 1 for
// a position of 8 or more or when memory cannot be obtained (nothing changes
// then). Returns the frames added.
uint32_t decode_one_channel(audio_converter *converter, const uint8_t *data, uint32_t byte_count,
                            unsigned channel, int *status);

// Separate input: runs the pipeline over n frames of every channel and drops
// them from the channel buffers. A failed channel stage or resampler step
// leaves the buffers as they were; a failed output stage does not.
int channel_mode_step(audio_converter *converter, uint32_t n);

// The drain at the start of audioConverterDone: runs what the channel buffers
// still hold, in passes, until none holds frames. Nothing to do for
// interleaved input.
int drain_channel_buffers(audio_converter *converter);

}  // namespace audioconverter
