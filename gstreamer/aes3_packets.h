// AES3 packets as they pass: where each header lies in a stream of buffers
// cut anywhere, what it says, and how many frames its packet holds.
//
// A packet is a 4-byte big-endian header (payload bytes, channel code,
// identification, bits code, alignment bits) and then whole frames: those
// that begin within the payload, and at least one. The element reads the
// first header to learn the stream's channels and bits (tsdemux's caps carry
// neither), notices a header that announces another format, and counts the
// frames of each packet to know the time a buffer covers. The library reads
// the packets themselves; this only looks at the headers.
#ifndef AUDIOCONVERTER_GSTREAMER_AES3_PACKETS_H
#define AUDIOCONVERTER_GSTREAMER_AES3_PACKETS_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace audioconverter_gst {

// What a header says. `valid` is false when its alignment bits are not 0.
struct aes3_header {
    uint32_t payload_bytes = 0;
    uint8_t channels = 0;
    uint8_t bits = 0;
    bool valid = false;
};

aes3_header read_aes3_header(const uint8_t bytes[4]);

class aes3_packet_walker {
public:
    // A walker for packets of this format (frame bytes follow from it).
    void reset(uint8_t channels, uint8_t bits);
    // Back at a packet boundary (a new stream, or after a refused header).
    void restart();

    // Whether the next byte fed begins a header.
    bool at_header() const { return skip_ == 0 && header_have_ == 0; }

    // Walks `size` bytes. Returns the frames of the packets whose headers it
    // completed. When a header that begins in these bytes announces another
    // channel count or depth than the walker's, it stops before that header
    // and sets `changed_at` to its offset and `changed` to what it says (a
    // header cut between buffers is left to the library to judge).
    uint64_t walk(const uint8_t *data, size_t size, std::optional<size_t> &changed_at,
                  aes3_header &changed);

private:
    uint32_t frame_bytes_ = 0;
    uint8_t channels_ = 0;
    uint8_t bits_ = 0;
    uint64_t skip_ = 0;  // bytes of the current packet's frames still to pass
    uint8_t header_[4] = {};
    int header_have_ = 0;
};

}  // namespace audioconverter_gst

#endif
