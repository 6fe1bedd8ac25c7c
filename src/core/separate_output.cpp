// Output one channel per stream: attaching the stream of one output channel.
// The output stage writes one stream per output channel as soon as a stream
// is attached at any slot above 0; with slot 0 alone it writes the
// interleaved output there.
#include "core/converter.h"
#include "core/pipeline.h"

extern "C" AUDIOCONVERTER_API int audioConverterInitChannel(audio_converter *converter, bufstream *stream,
                                                            int32_t index) {
    using namespace audioconverter;
    if (converter == nullptr || uint32_t(index) >= max_channels) return 1;
    if (!converter->settings.separate_out_channels) {
        converter_error(converter,
                        "Cannot initialize converter: mixing separate channels mode and non-separate channels mode");
        return 1;
    }
    if (stream == nullptr) {
        converter_error(converter, "Invalid bufstream parameter");
        return 1;
    }
    // AES3 packets carry channel pairs: a one-channel AES3 stream has no
    // layout. A stream at slot 0 alone is interleaved output and stays allowed.
    if (index >= 1 && converter->settings.out_format == FORMAT_AES3) {
        converter_error(converter,
                        "Cannot initialize converter: AES3 output cannot be written one channel at a time");
        return 1;
    }
    converter->out_streams[index] = stream;
    activate_input_channels(converter);
    return 0;
}
