// Attaching output streams: one interleaved stream (audioConverterInit), or
// one stream per output channel (audioConverterInitChannel). The settings
// flag separate_out_channels decides which of the two calls is accepted; the
// output mode becomes separate as soon as a stream is attached at any slot
// above 0, and stays interleaved into slot 0 otherwise.
#include "core/converter.h"

namespace audioconverter {

status output_attach(output_side *o, bufstream *stream, unsigned slot, bool one_channel_call) {
    if (o->separate_calls != one_channel_call) return status::wrong_output_mode;
    if (stream == nullptr) return status::null_stream;
    // AES3 packets carry channel pairs: a one-channel AES3 stream has no
    // layout. A stream at slot 0 alone is interleaved output and stays allowed.
    if (slot >= 1 && o->codec->decode_packets != nullptr) return status::separate_aes3_output;
    o->streams[slot] = stream;
    if (slot >= 1) o->mode = output_mode::separate;
    return status::ok;
}

namespace {

// Once a stream is attached, the positions of the input order map are
// expected to deliver (this matters only for separate input).
status attach(audio_converter *c, bufstream *stream, unsigned slot, bool one_channel_call) {
    const status attached = output_attach(&c->output, stream, slot, one_channel_call);
    if (attached != status::ok) return host_report(c->host, attached);
    separate_input_activate(&c->separate);
    return status::ok;
}

}  // namespace
}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterInit(audio_converter *converter,
                                                     bufstream *stream) {
    using namespace audioconverter;
    if (converter == nullptr) return 1;
    return abi_result(attach(converter, stream, 0, false));
}

extern "C" AUDIOCONVERTER_API int audioConverterInitChannel(audio_converter *converter,
                                                            bufstream *stream, int32_t index) {
    using namespace audioconverter;
    if (converter == nullptr || uint32_t(index) >= max_channels) return 1;
    return abi_result(attach(converter, stream, uint32_t(index), true));
}
