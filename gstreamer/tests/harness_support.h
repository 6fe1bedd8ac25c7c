// What the element's tests share: the library driven directly, input bytes
// pushed through a GstHarness in chunks, and the buffers that came out.
#ifndef AUDIOCONVERTER_GSTREAMER_TESTS_HARNESS_SUPPORT_H
#define AUDIOCONVERTER_GSTREAMER_TESTS_HARNESS_SUPPORT_H

#include "audio_converter.h"

#include <gst/check/gstharness.h>
#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audioconverter_gst_test {

// A settings record from the fields a test names.
struct conversion {
    uint8_t in_channels, in_bits, in_format;
    uint32_t in_mask, in_rate;
    uint8_t out_channels, out_bits, out_format;
    uint32_t out_mask, out_rate;
    uint32_t out_frame_size;
};
audio_converter_settings settings_of(const conversion &c);

// The library fed `chunks` (each a byte count) of `input` in turn, then
// ended: every byte it wrote, and each write's size.
std::vector<uint8_t> convert_directly(const audio_converter_settings &settings,
                                      const std::vector<uint8_t> &input,
                                      const std::vector<size_t> &chunks,
                                      std::vector<uint32_t> *writes = nullptr,
                                      uint32_t quality = AUDIO_CONVERTER_QUALITY_HIGH);

// Deterministic bytes that look like noise.
std::vector<uint8_t> noise_bytes(size_t size, uint32_t seed);

// A buffer of bytes with a timestamp and a duration.
GstBuffer *buffer_of(const uint8_t *data, size_t size, GstClockTime pts, GstClockTime duration);

// Pushes `input` in pieces of `chunk_frames` frames, stamped from frame
// counts from `start`. Returns the first flow result that is not OK.
GstFlowReturn push_in_chunks(GstHarness *h, const std::vector<uint8_t> &input, size_t frame_bytes,
                             size_t chunk_frames, uint32_t rate, GstClockTime start);

// Every buffer the harness holds (the caller unrefs them).
std::vector<GstBuffer *> pull_all(GstHarness *h);
std::vector<uint8_t> bytes_of(const std::vector<GstBuffer *> &buffers);
void unref_all(std::vector<GstBuffer *> &buffers);

// A harness around a fresh audioconverter element with these caps.
GstHarness *new_harness(const char *in_caps, const char *out_caps);

// The text of the first error (or warning) on a bus, or "" when there is none.
std::string first_error(GstBus *bus);
std::string first_warning(GstBus *bus);

// The caps the element negotiated on its source pad, as text.
std::string negotiated_src_caps(GstHarness *h);

}  // namespace audioconverter_gst_test

#endif
