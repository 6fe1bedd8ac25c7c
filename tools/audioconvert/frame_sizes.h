// Frame counts of byte counts in the library's formats, by the library's own
// size functions. Those count in 32 bits; these run to 64 bits by counting
// whole groups of eight frames here (eight frames always end on a byte, on a
// pair of frames and on an AES3 sample pair) and only the rest there.
#pragma once

#include <cstdint>

#include "audio_converter.h"

namespace audioconvert {

// The bytes of eight frames, AES3 packet headers left out.
inline uint64_t bytes_of_eight_frames(uint8_t format, unsigned channels, unsigned bits) {
    const uint8_t c = uint8_t(channels), b = uint8_t(bits);
    return uint64_t(audioConverterSamplesToBytes(8, format, c, b)) -
           audioConverterSamplesToBytes(0, format, c, b);
}

// The whole frames in `bytes` of frame data (no AES3 packet headers among
// them); formats 2 and 3 count whole pairs of frames.
inline uint64_t frames_in_bytes(uint64_t bytes, uint8_t format, unsigned channels, unsigned bits) {
    const uint64_t group = bytes_of_eight_frames(format, channels, bits);
    if (group == 0) return 0;
    return bytes / group * 8 + audioConverterBytesToSamples(uint32_t(bytes % group), format,
                                                            uint8_t(channels), uint8_t(bits));
}

}  // namespace audioconvert
