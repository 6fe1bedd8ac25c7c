// The converter: the parts it is composed of, and the plane set they share.
//
// Each part is a struct with its own functions and takes only its own state
// and the plane sets it works on. The core composes them: the feeding and
// ending functions run decoded frames through the channel stage, the
// resampler and the output side in turn.
#pragma once

#include "audio_converter.h"
#include "base/host.h"
#include "base/plane_set.h"
#include "channels/channels.h"
#include "core/direct_path.h"
#include "core/input_side.h"
#include "core/output_side.h"
#include "core/portion_plan.h"
#include "core/separate_input.h"
#include "core/settings_defaults.h"
#include "kernels/kernels.h"
#include "resample/resampler.h"

struct audio_converter {
    audioconverter::host_services host;
    audioconverter::input_side input;
    audioconverter::separate_input separate;
    // Decoded input: the channel stage works on it in place, the resampler
    // filters from it (and keeps its history at its front).
    audioconverter::plane_set decoded;
    // Planes of `decoded` in use: the more of the input and output channel
    // counts (the decoder writes the first, the channel stage the second).
    // The others never get a block.
    uint32_t decoded_plane_count;
    audioconverter::channel_stage channels;
    audioconverter::resampler resampler;
    audioconverter::output_side output;
    // Whether portions may go from input bytes to output bytes directly.
    audioconverter::direct_path direct;
    // The frames of a portion decoded, filtered and written at a time when
    // the rate changes (filter_chunk_frames), or 0: the whole portion at once.
    uint32_t chunk_frames;
    // The kernel family, chosen once at creation; the stages take their
    // kernels from it at set-up.
    const audioconverter::kernel_family *kernels;
};

namespace audioconverter {

// How a converter runs, never what it produces: every choice here gives
// the same results, stream calls and blocks. audioConverterNew takes the
// defaults; tests and benchmarks set the ways a conversion can go side by
// side through converter_new.
struct converter_options {
    // The kernels: a row this processor runs; null for the family the
    // registry chooses for it.
    const kernel_family *family = nullptr;
    // Portions at equal rates may go from input bytes to output bytes
    // directly (core/direct_path.h); false: always the general way.
    bool direct_path = true;
    // Large portions that change the rate go through the filter a chunk at
    // a time (filter_chunk_frames); false: each portion at once.
    bool filter_chunks = true;
    // A call that resamples asks for its first write's buffer before the
    // filter runs (output_begin_ahead); false: when it writes.
    bool ask_ahead = true;
    // The resampling filter: the fixed one, or a quality preset.
    filter_preset preset = filter_preset::fixed;
};

// Creates a converter as audioConverterNew does, run as `options` say.
audio_converter *converter_new(resource_lookup lookup, const audio_converter_settings *settings,
                               const converter_options &options);

// The same with the kernels of `family` (a row this processor runs).
inline audio_converter *converter_new(resource_lookup lookup,
                                      const audio_converter_settings *settings,
                                      const kernel_family &family) {
    converter_options options;
    options.family = &family;
    return converter_new(lookup, settings, options);
}

// Runs the channel stage, the resampler and the output side over n frames
// just placed behind the fill of the decoded planes (`mixed`: the frames
// placed there are the channel stage's output already).
// With `write` false the frames only become ready: the output side is not
// asked for anything.
status process_new_frames(audio_converter *converter, uint32_t n, bool mixed = false,
                          bool write = true);

// The frames a portion of plain frames (a whole number of bytes each, see
// plain_frame_bytes) goes through in when the rate changes: whole groups of
// block lanes of every channel, a few thousand frames, so that the planes
// of each chunk stay in the processor's cache; 0 when the portion goes at
// once (equal rates, frames in pairs or packets).
uint32_t filter_chunk_frames(const resampler &resampler, const input_side &input);

// Decodes, filters and writes a planned portion (its memory obtained: the
// decoded planes for a chunk behind what a step keeps, the resampler's
// output for the whole portion, the carry of the leftover) chunk_frames at a
// time. The writes are those of the whole portion at once: each asks for
// every frame still to come, and the chunks are filtered as the writes
// reach them. Once the stream refuses a buffer (or has no room) the rest is
// still taken and waits, and that outcome is returned. `followed`: the bytes
// after the call's `byte_count` at `data` are likely the next ones fed
// (asked for after the last chunk is decoded).
status put_portion_in_chunks(audio_converter *converter, const portion_plan &plan,
                             const uint8_t *data, uint32_t byte_count, bool followed);

// Whether the next portion may take the direct path: it is usable, no
// frames wait in the decoded planes, and the output is interleaved.
bool direct_path_applies(const audio_converter &converter);

// Feeds a planned portion the direct way (its memory obtained), with the
// outcome the general path would have.
status put_portion_direct(audio_converter *converter, const portion_plan &plan);

}  // namespace audioconverter
