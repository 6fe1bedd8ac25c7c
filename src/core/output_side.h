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
    uint32_t frame_size;  // most bytes of one write
    bool separate_calls;  // streams come through audioConverterInitChannel
    output_mode mode;
};

// Takes the output format of the settings, its codec from the set `codecs`.
void output_side_setup(output_side *output, const audio_converter_settings &settings,
                       codec_set codecs);

// Attaches `stream` at `slot` (below 8) for the call of the given kind.
// Returns ok, wrong_output_mode, null_stream or separate_aes3_output.
status output_attach(output_side *output, bufstream *stream, unsigned slot, bool one_channel_call);

// Encodes the frames of `ready` and writes them into the attached stream(s).
// Frames it cannot write stay at the front of the set. Returns ok, or
// no_stream / no_buffer when no stream is attached or one gives no buffer.
status output_write(output_side *output, plane_set *ready);

}  // namespace audioconverter
