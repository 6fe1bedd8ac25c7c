// The sample formats: the table of codecs by format code, and the size
// arithmetic between byte counts and frame counts.
//
// Inside the converter audio is planar: one array of internal samples per
// channel, signed 32-bit, full scale and left-justified (an n-bit value sits
// in bits 31 .. 32 - n). Decoders append external bytes to the planes,
// encoders read the planes into external bytes; both walk the frames once and
// are handed plane pointers already advanced to the first frame.
#pragma once

#include <cstdint>

namespace audioconverter {

// Decodes `frames` frames from `source` into planes[0 .. channels - 1].
using decode_fn = void (*)(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                           uint8_t channels, uint8_t bits);

// Decodes a stream of packets: `*byte_count` holds the bytes available on
// entry and the bytes not consumed on return; `*remaining` is the packet
// counter kept between calls. Returns the frames decoded. Sets
// `*bad_header` when it stopped at a header that failed its check (that
// header is not consumed); frames before it are counted in the result.
using decode_packets_fn = uint32_t (*)(int32_t *const planes[8], const uint8_t *source,
                                       uint32_t *byte_count, uint8_t channels, uint8_t bits,
                                       int32_t *remaining, bool *bad_header);

// Encodes `frames` frames of planes[0 .. channels - 1] into `destination`,
// which has room for bytes_of_frames(frames, ...) bytes, and writes exactly
// that many (for packet formats: one packet, header first).
using encode_fn = void (*)(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                           uint8_t channels, uint8_t bits);

struct format_codec {
    decode_fn decode;                  // null for packet formats
    decode_packets_fn decode_packets;  // packet formats only
    encode_fn encode;
    uint32_t packet_header_bytes;      // bytes each write adds on top of its frames
    uint32_t max_payload_bytes;        // largest payload one write may carry; 0: no limit
};

// The codec of a format code, or null when the code has none in this build.
const format_codec *format_codec_for(uint8_t format);

// Exact, non-wrapping forms of the exported size functions, for counts the
// converter forms itself. Equal to audioConverterBytesToSamples /
// audioConverterSamplesToBytes wherever those do not wrap; 0 for a channel
// count of 0 or (except AES3) bits of 0.
uint64_t frames_in_bytes(uint64_t bytes, uint8_t format, uint8_t channels, uint8_t bits);
uint64_t bytes_of_frames(uint64_t frames, uint8_t format, uint8_t channels, uint8_t bits);

// Little-endian PCM, 8/16/24/32 bits.
void decode_pcm(int32_t *const planes[8], const uint8_t *source, uint32_t frames, uint8_t channels,
                uint8_t bits);
void encode_pcm(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                uint8_t channels, uint8_t bits);

}  // namespace audioconverter
