// Calling a packet decoder with its reader state and header check as plain
// values, as the tests state their cases.
#pragma once

#include <cstdint>

#include "formats/formats.h"

namespace test_host {

// Runs `decode` (a packet format's decoder) with a reader holding
// *remaining; stores the reader's count back into *remaining and whether it
// stopped at a bad header into *bad. Returns the frames decoded.
inline uint32_t decode_packets(audioconverter::decode_packets_fn decode, int32_t *const planes[8],
                               const uint8_t *source, uint32_t *byte_count, uint8_t channels,
                               uint8_t bits, int32_t *remaining, bool *bad) {
    audioconverter::packet_reader reader{*remaining};
    uint32_t frames = 0;
    const audioconverter::status outcome =
        decode(planes, source, byte_count, channels, bits, &reader, &frames);
    *bad = outcome == audioconverter::status::bad_packet_header;
    *remaining = reader.remaining;
    return frames;
}

}  // namespace test_host
