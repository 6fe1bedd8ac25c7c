// The library driven for one stream: the settings of a conversion between
// two stream formats, a converter made from them, and a bufstream that
// gathers what each call writes into GStreamer buffers.
//
// The library's printers take no context, so its messages are caught on
// the calling thread while a call runs and handed back with its status.
#ifndef AUDIOCONVERTER_GSTREAMER_LIBRARY_CONVERTER_H
#define AUDIOCONVERTER_GSTREAMER_LIBRARY_CONVERTER_H

#include "audio_converter.h"
#include "stream_format.h"

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audioconverter_gst {

// Frames of one AES3 output packet (40 ms at 48 kHz; within the 65535
// payload bytes of a packet at every channel count and depth).
inline constexpr uint32_t aes3_output_packet_frames = 1920;

// The record for a conversion from `in` to `out`; `rows` is a mix matrix
// (one row per output channel) or empty.
audio_converter_settings settings_for(const stream_format &in, const stream_format &out,
                                      const std::vector<std::vector<double>> &rows);

// What the library said about a record it refuses (empty when it accepts).
std::string check_settings(const audio_converter_settings &settings);

// A bufstream over one growing block: it takes every byte a call writes
// and keeps the size of each write (an AES3 packet each).
struct output_collector {
    bufstream stream;  // first member: the library sees a bufstream *
    uint8_t *data = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    std::vector<uint32_t> writes;
};

class library_converter {
public:
    // NULL with `message` set when the library refuses the settings.
    // `quality`: the resampling filter (AUDIO_CONVERTER_QUALITY_*).
    static std::unique_ptr<library_converter> create(const audio_converter_settings &settings,
                                                     const stream_format &out, uint32_t quality,
                                                     std::string &message);
    ~library_converter();
    library_converter(const library_converter &) = delete;
    library_converter &operator=(const library_converter &) = delete;

    // Feeds bytes; the converted ones are appended to `out` as buffers (one
    // per AES3 packet, else one per call), each with its frame count in
    // `frames`. Returns the library's status, with its message.
    int put(const uint8_t *data, size_t size, std::vector<GstBuffer *> &out,
            std::vector<uint64_t> &frames, std::string &message);
    // Ends the stream (the resampler's tail is filtered and written).
    int done(std::vector<GstBuffer *> &out, std::vector<uint64_t> &frames, std::string &message);

private:
    library_converter() = default;
    void hand_over(std::vector<GstBuffer *> &out, std::vector<uint64_t> &frames);

    audio_converter *converter_ = nullptr;
    stream_format out_;
    output_collector collector_;
};

}  // namespace audioconverter_gst

#endif
