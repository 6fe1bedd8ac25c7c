// Stream formats: what a GStreamer caps structure says about a stream, in
// the library's terms, and back.
//
// Raw audio maps onto the library's formats as follows (interleaved only):
//
//   GStreamer format   library format, bits
//   U8                 FORMAT_PCM, 8 (unsigned, zero at 128)
//   S16LE              FORMAT_PCM, 16
//   S24LE              FORMAT_PCM, 24 (3 bytes)
//   S32LE              FORMAT_PCM, 32
//   S16BE              FORMAT_PCM_BE, 16
//   S20BE              FORMAT_PCM_BE, 20 (3 bytes, right-justified)
//   S24BE              FORMAT_PCM_BE, 24 (3 bytes)
//   F32LE              FORMAT_FLOAT, 32
//
// audio/x-smpte-302m is FORMAT_AES3: a buffer holds SMPTE 302M packets
// (a 4-byte header, then the channel pairs), as tsdemux hands out one PES
// payload per buffer. Its caps may carry `rate` (48000 when absent, the
// rate 302M is defined for), `channels` (2, 4, 6, 8) and `bits` (16, 20,
// 24); on the sink side the packet headers are what counts, so channels and
// bits may be left out (tsdemux gives none) and are then read from the first
// packet.
#ifndef AUDIOCONVERTER_GSTREAMER_STREAM_FORMAT_H
#define AUDIOCONVERTER_GSTREAMER_STREAM_FORMAT_H

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>

namespace audioconverter_gst {

inline constexpr const char *smpte302m_media_type = "audio/x-smpte-302m";
inline constexpr uint32_t smpte302m_default_rate = 48000;

// One side of a conversion.
struct stream_format {
    bool aes3 = false;                 // audio/x-smpte-302m, else audio/x-raw
    uint8_t format = 0;                // FORMAT_* code
    uint8_t bits = 0;                  // bits per sample; 0: an AES3 stream not read yet
    uint8_t channels = 0;              // 0: an AES3 stream not read yet
    uint32_t mask = 0;                 // the library's channel mask
    uint32_t rate = 0;                 // frames per second
    const char *gst_format = nullptr;  // raw: GStreamer's format name

    // Bytes of one frame (for AES3 the channel pairs, without header).
    uint32_t frame_bytes() const;
    bool operator==(const stream_format &other) const;
};

// The pad template caps of both pads (raw in every format above, and 302M;
// the sink takes 302M caps without fields).
GstCaps *sink_template_caps();
GstCaps *src_template_caps();

// The raw formats as a GStreamer list value, and one format's description.
const char *const *raw_format_names();
int raw_format_count();

// Reads a fixed caps structure. For 302M without channels or bits, those
// stay 0 (the packets will say). On a refusal `message` says why.
std::optional<stream_format> stream_format_from_structure(const GstStructure *structure,
                                                          std::string &message);

// Fixed caps for a complete stream format.
GstCaps *caps_from_stream_format(const stream_format &stream);

// The depth of a format as fixation compares it (bits of precision, float as
// 32), whether it is float and whether it is big-endian; false for an
// unknown name.
bool raw_format_traits(const char *gst_format, int &depth, bool &is_float, bool &big_endian);

}  // namespace audioconverter_gst

#endif
