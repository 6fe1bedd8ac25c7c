// The output side part: the attached streams, the output codec and the
// output mode, fixed when the streams are attached.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "base/plane_set.h"
#include "base/status.h"
#include "formats/formats.h"

namespace audioconverter {

// Interleaved output writes every channel into the stream of slot 0; once a
// stream is attached at any slot from 1 up, each output channel goes to its
// own stream.
enum class output_mode : uint8_t { interleaved, separate };

struct output_side {
    bufstream *streams[max_channels];
    const format_codec *codec;
    uint8_t format;
    uint8_t channels;
    uint8_t bits;
    uint32_t frame_size;   // most bytes of one write
    uint32_t frame_bytes;  // plain_frame_bytes of an interleaved frame, or 0
    bool separate_calls;   // streams come through audioConverterInitChannel
    output_mode mode;
    // Whether output_begin_ahead asks for the first buffer (see
    // converter_options).
    bool ask_ahead;
};

// Takes the output format of the settings, its codec from the set `codecs`.
void output_side_setup(output_side *output, const audio_converter_settings &settings,
                       codec_set codecs);

// Attaches `stream` at `slot` (below 8) for the call of the given kind.
// Returns ok, wrong_output_mode, null_stream or separate_aes3_output.
status output_attach(output_side *output, bufstream *stream, unsigned slot, bool one_channel_call);

// Frames that come into the ready set while it is written. A portion that
// goes through the filter a chunk at a time is computed as its writes reach
// frames not yet there, so that each write is still the one a single pass
// over all of them makes: asked for all the frames still to come, bounded
// only by the room and the frame size.
struct frame_source {
    uint32_t total;  // frames the ready set holds once everything is computed
    void *context;
    // Computes until the ready set holds at least `frames` frames (never more
    // than `total`); returns ok, or why it could not.
    status (*compute)(void *context, uint32_t frames);
};

// Encodes the frames of `ready` and writes them into the attached stream(s).
// Frames it cannot write stay at the front of the set. Returns ok, or
// no_stream / no_buffer when no stream is attached or one gives no buffer,
// or what `source` returned. `first`, when given, is the grant of the first
// interleaved write, asked for ahead by output_begin_ahead for exactly the
// frames `ready` holds. `source`, when given, computes the frames beyond
// the set's fill up to its total as the writes reach them; frames it did not
// compute (writes stopped early) are left to the caller.
struct interleaved_grant;
status output_write(output_side *output, plane_set *ready, const interleaved_grant *first = nullptr,
                    const frame_source *source = nullptr);

// One interleaved write that the caller encodes itself, in the calls
// output_write makes: output_begin_interleaved asks the stream of slot 0 for
// a buffer for `ready` frames and for its room, and grants the frames that
// fit (0: none fit now; no_stream / no_buffer: nothing was granted); the
// caller writes that many frames into the buffer and ends the write with
// output_commit_interleaved.
struct interleaved_grant {
    status outcome;
    uint8_t *buffer;
    uint32_t frames;
};
interleaved_grant output_begin_interleaved(const output_side &output, uint32_t ready);
void output_commit_interleaved(const output_side &output, uint32_t frames);

// The first write of interleaved output asked for before the frames are
// computed, for the `ready` frames they will be: the buffer the stream
// hands out is then fetched into the cache while they are computed (a 10 ms
// call writes host memory that is seldom in the cache, and could otherwise
// only wait for it). The stream sees the calls it would see anyway, in the
// same order; only the work between them moves. Nothing is asked for (an
// ok grant of 0 frames, output_write then asks itself) in separate mode or
// when `ready` is 0.
interleaved_grant output_begin_ahead(const output_side &output, uint32_t ready);

}  // namespace audioconverter
