// A converter made through the test host's lookup together with the stream
// that records its interleaved output, freed when the test is done with it.
#pragma once

#include <cstddef>
#include <cstdint>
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

    recording_stream out;
    audio_converter *converter;
};

}  // namespace test_host
