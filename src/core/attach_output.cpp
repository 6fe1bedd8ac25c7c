// Attaching output streams: one interleaved stream (audioConverterInit), or
// one stream per output channel (audioConverterInitChannel). The settings
// flag separate_out_channels decides which of the two calls is accepted; the
// output stage writes one stream per channel as soon as a stream is attached
// at any slot above 0, and interleaved output into slot 0 otherwise.
#include "core/converter.h"
#include "core/pipeline.h"

namespace audioconverter {
namespace {

// Attaches `stream` at `slot` after the checks both calls share.
int attach_output(audio_converter *c, bufstream *stream, unsigned slot, bool one_channel_call) {
    if (bool(c->settings.separate_out_channels) != one_channel_call) {
        converter_error(c, "Cannot initialize converter: mixing separate channels mode and non-separate channels mode");
        return 1;
    }
    if (stream == nullptr) {
        converter_error(c, "Invalid bufstream parameter");
        return 1;
    }
    // AES3 packets carry channel pairs: a one-channel AES3 stream has no
    // layout. A stream at slot 0 alone is interleaved output and stays allowed.
    if (slot >= 1 && c->settings.out_format == FORMAT_AES3) {
        converter_error(c, "Cannot initialize converter: AES3 output cannot be written one channel at a time");
        return 1;
    }
    c->out_streams[slot] = stream;
    activate_input_channels(c);
    return 0;
}

}  // namespace

// Once a stream is attached, the positions of the input order map are
// expected to deliver (this matters only for separate input).
void activate_input_channels(audio_converter *c) {
    for (unsigned i = 0; i < max_channels; ++i)
        if (c->settings.in_order[i] >= 1 && c->settings.in_order[i] <= 8) c->channel_active[i] = 1;
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterInit(audio_converter *converter, bufstream *stream) {
    if (converter == nullptr) return 1;
    return audioconverter::attach_output(converter, stream, 0, false);
}

extern "C" AUDIOCONVERTER_API int audioConverterInitChannel(audio_converter *converter, bufstream *stream,
                                                            int32_t index) {
    if (converter == nullptr || uint32_t(index) >= audioconverter::max_channels) return 1;
    return audioconverter::attach_output(converter, stream, uint32_t(index), true);
}
