/*
 * Creates a converter through the test host's lookup and feeds it input whose output lands in
 * recording streams. Interleaved output is attached during construction; separate output is
 * attached afterwards by attach_channel_streams, which also changes what streams() returns.
 */
#include "session.h"

#include <gtest/gtest.h>

#include "core/converter.h"

namespace test_host {

session::session(const audio_converter_settings &s)
    : session(s, audioconverter::converter_options{}) {}

session::session(const audio_converter_settings &s,
                 const audioconverter::converter_options &options)
    : converter(audioconverter::converter_new(host::lookup(), &s, options)) {
    EXPECT_NE(converter, nullptr);
    if (converter != nullptr && !s.separate_out_channels) {
        EXPECT_EQ(audioConverterInit(converter, out.stream()), 0);
    }
}

// The body runs before the members are destroyed, so the streams still exist while the converter
// is freed.
session::~session() { audioConverterFree(converter); }

std::vector<int> session::attach_channel_streams(uint8_t channels) {
    std::vector<int> results;
    for (uint8_t k = 0; k < channels; ++k) {
        // Each stream has its own heap block, so the pointer given to the converter stays valid
        // when the vector grows.
        channel_outs.push_back(std::make_unique<recording_stream>());
        results.push_back(audioConverterInitChannel(converter, channel_outs.back()->stream(), k));
    }
    return results;
}

std::vector<recording_stream *> session::streams() {
    if (channel_outs.empty()) return {&out};
    std::vector<recording_stream *> all;
    for (const auto &stream : channel_outs) all.push_back(stream.get());
    return all;
}

int session::put(const std::vector<uint8_t> &data) { return put(data.data(), data.size()); }

int session::put(const uint8_t *data, size_t size) {
    return audioConverterPutBytes(converter, data, uint32_t(size));
}

}  // namespace test_host
