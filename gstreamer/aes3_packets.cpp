// AES3 packets as they pass: see aes3_packets.h.
#include "aes3_packets.h"

namespace audioconverter_gst {

namespace {

// One frame of a channel pair is two subframes of the sample bits plus 4 more: 2 x 20 bits is 5
// bytes, 2 x 24 is 6, 2 x 28 is 7.
uint32_t pair_bytes(uint8_t bits) { return bits == 16 ? 5u : bits == 20 ? 6u : 7u; }

}  // namespace

// The word 0x07804010 reads as 1920 payload bytes, channel code 1 (4 channels) and bits code 1 (20
// bits).
aes3_header read_aes3_header(const uint8_t bytes[4]) {
    uint32_t word =
        uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    aes3_header header;
    header.payload_bytes = word >> 16;
    header.channels = static_cast<uint8_t>(2 + 2 * ((word >> 14) & 3));
    uint32_t bits_code = (word >> 4) & 3;
    header.bits = static_cast<uint8_t>(16 + 4 * bits_code);
    // Bits code 3 would give 28 bits, so it is refused as well as nonzero alignment bits.
    header.valid = (word & 0xF) == 0 && bits_code != 3;
    return header;
}

void aes3_packet_walker::reset(uint8_t channels, uint8_t bits) {
    channels_ = channels;
    bits_ = bits;
    // Divisor in walk(), so reset() must come first; 4 channels of 20 bits give 2 x 6 = 12.
    frame_bytes_ = channels / 2 * pair_bytes(bits);
    restart();
}

void aes3_packet_walker::restart() {
    skip_ = 0;
    header_have_ = 0;
}

uint64_t aes3_packet_walker::walk(const uint8_t *data, size_t size,
                                  std::optional<size_t> &changed_at, aes3_header &changed) {
    changed_at.reset();
    uint64_t frames = 0;
    size_t at = 0;
    while (at < size) {
        if (skip_ > 0) {
            uint64_t step = skip_ < size - at ? skip_ : size - at;
            skip_ -= step;
            at += step;
            continue;
        }
        size_t header_start = at;
        // Nonzero when the header began in an earlier buffer, where no offset into this one could
        // mark it.
        int had = header_have_;
        while (header_have_ < 4 && at < size) header_[header_have_++] = data[at++];
        // The partial header stays in header_ for the next call.
        if (header_have_ < 4) break;
        header_have_ = 0;
        aes3_header header = read_aes3_header(header_);
        if (header.valid && had == 0 && (header.channels != channels_ || header.bits != bits_)) {
            // The bytes from this header on are the next format's.
            changed_at = header_start;
            changed = header;
            // Nothing is left to skip here, so after a reset() the caller can walk again from this
            // offset.
            return frames;
        }
        // A refused header is the library's to report; count it as one frame.
        uint64_t packet_frames =
            header.valid ? (header.payload_bytes + frame_bytes_ - 1) / frame_bytes_ : 1;
        if (packet_frames == 0) packet_frames = 1;
        frames += packet_frames;
        // Whole frames, which can pass the payload's end: 1921 bytes at 12 a frame are 161 frames,
        // 1932 bytes.
        skip_ = packet_frames * frame_bytes_;
    }
    return frames;
}

}  // namespace audioconverter_gst
