// Samples between libsndfile's buffers and the library's byte formats.
// libsndfile hands out integer samples left-justified in 32 bits, which is
// the library's own internal representation: packing keeps the top `bits`
// bits, little-endian (8-bit samples unsigned with their zero at 128), and
// unpacking puts them back, so a round trip is exact.
#pragma once

#include <cstdint>
#include <cstring>

namespace audioconvert {

inline void pack_pcm(const int32_t *samples, size_t count, unsigned bits, uint8_t *out) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t s = uint32_t(samples[i]);
        switch (bits) {
            case 8:
                *out++ = uint8_t((s >> 24) ^ 0x80u);
                break;
            case 16:
                *out++ = uint8_t(s >> 16);
                *out++ = uint8_t(s >> 24);
                break;
            case 24:
                *out++ = uint8_t(s >> 8);
                *out++ = uint8_t(s >> 16);
                *out++ = uint8_t(s >> 24);
                break;
            default:
                *out++ = uint8_t(s);
                *out++ = uint8_t(s >> 8);
                *out++ = uint8_t(s >> 16);
                *out++ = uint8_t(s >> 24);
                break;
        }
    }
}

inline void unpack_pcm(const uint8_t *in, size_t count, unsigned bits, int32_t *samples) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t s = 0;
        switch (bits) {
            case 8:
                s = uint32_t(in[0] ^ 0x80u) << 24;
                in += 1;
                break;
            case 16:
                s = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 24;
                in += 2;
                break;
            case 24:
                s = uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24;
                in += 3;
                break;
            default:
                s = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                    uint32_t(in[3]) << 24;
                in += 4;
                break;
        }
        samples[i] = int32_t(s);
    }
}

// Float samples are little-endian IEEE-754 in the library's format, as in
// memory on the machines it runs on.
inline void pack_float(const float *samples, size_t count, uint8_t *out) {
    std::memcpy(out, samples, count * sizeof(float));
}

inline void unpack_float(const uint8_t *in, size_t count, float *samples) {
    std::memcpy(samples, in, count * sizeof(float));
}

}  // namespace audioconvert
