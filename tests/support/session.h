// A converter made through the test host's lookup together with the stream
// that records its interleaved output, freed when the test is done with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_converter.h"
#include "test_host.h"

namespace audioconverter {
struct converter_options;
}

namespace test_host {

// The converter is attached to `out` with audioConverterInit, unless the
// settings ask for separate output channels (the test then attaches its own
// per-channel streams). A converter that could not be made is reported as a
// test failure and left null.
class session {
public:
    explicit session(const audio_converter_settings &s);
    // Made by the internal creation call, run as `options` say.
    session(const audio_converter_settings &s, const audioconverter::converter_options &options);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    int put(const std::vector<uint8_t> &data);
    int put(const uint8_t *data, size_t size);

    // With separate output: one recording stream per output channel,
    // attached with audioConverterInitChannel; the results of those calls.
    std::vector<int> attach_channel_streams(uint8_t channels);
    // The streams the output goes to: the channel streams once attached,
    // else `out`.
    std::vector<recording_stream *> streams();

    recording_stream out;
    std::vector<std::unique_ptr<recording_stream>> channel_outs;
    audio_converter *converter;
};

}  // namespace test_host
