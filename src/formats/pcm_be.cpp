// Big-endian linear PCM (format 3) at 16, 20 and 24 bits, interleaved.
//
// 16- and 24-bit samples are the top bytes of the internal sample, most
// significant first. A 20-bit sample is right-justified in three bytes: the
// encoder shifts the internal sample right arithmetically by 12, so the
// first byte's upper nibble repeats the sign; the decoder shifts the 24 bits
// left by 12, so that nibble falls off and whatever it holds is ignored.
// The loop is picked once per call by bit depth and channel count.
#include <cstddef>

#include "formats/formats.h"
#include "formats/interleave.h"

namespace audioconverter {
namespace {

struct be16 {
    static constexpr size_t bytes = 2, word = 2;
    static int32_t read(const uint8_t *p) {
        return int32_t((uint32_t(p[0]) << 8 | uint32_t(p[1])) << 16);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t u = uint32_t(s);
        p[0] = uint8_t(u >> 24);
        p[1] = uint8_t(u >> 16);
    }
    // As for little-endian 16 bits, the byte loop reads as fast.
    static int32_t load(const uint8_t *p) { return read(p); }
    static void store(uint8_t *p, int32_t s) {
        store_u16(p, __builtin_bswap16(uint16_t(uint32_t(s) >> 16)));
    }
};

struct be20 {
    static constexpr size_t bytes = 3, word = 4;
    static int32_t read(const uint8_t *p) {
        return int32_t((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2])) << 12);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t x = uint32_t(s >> 12);  // arithmetic: the sign fills the top nibble
        p[0] = uint8_t(x >> 16);
        p[1] = uint8_t(x >> 8);
        p[2] = uint8_t(x);
    }
    // The word holds the three bytes most significant first, then the next
    // sample's first byte.
    static int32_t load(const uint8_t *p) {
        return int32_t((__builtin_bswap32(load_u32(p)) >> 8) << 12);
    }
    static void store(uint8_t *p, int32_t s) {
        store_u32(p, __builtin_bswap32(uint32_t(s >> 12) << 8));
    }
};

struct be24 {
    static constexpr size_t bytes = 3, word = 4;
    static int32_t read(const uint8_t *p) {
        return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t u = uint32_t(s);
        p[0] = uint8_t(u >> 24);
        p[1] = uint8_t(u >> 16);
        p[2] = uint8_t(u >> 8);
    }
    static int32_t load(const uint8_t *p) {
        return int32_t(__builtin_bswap32(load_u32(p)) & 0xFFFFFF00u);
    }
    static void store(uint8_t *p, int32_t s) {
        store_u32(p, __builtin_bswap32(uint32_t(s) & 0xFFFFFF00u));
    }
};

template <loop_kind Kind>
void decode_pcm_be_by(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                      uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return decode_interleaved_samples<be16, Kind>(planes, source, frames, channels);
        case 20:
            return decode_interleaved_samples<be20, Kind>(planes, source, frames, channels);
        case 24:
            return decode_interleaved_samples<be24, Kind>(planes, source, frames, channels);
        default:
            return;
    }
}

template <loop_kind Kind>
void encode_pcm_be_by(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                      uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return encode_interleaved_samples<be16, Kind>(planes, destination, frames, channels);
        case 20:
            return encode_interleaved_samples<be20, Kind>(planes, destination, frames, channels);
        case 24:
            return encode_interleaved_samples<be24, Kind>(planes, destination, frames, channels);
        default:
            return;
    }
}

}  // namespace

void decode_pcm_be(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                   uint8_t channels, uint8_t bits) {
    decode_pcm_be_by<loop_kind::wide>(planes, source, frames, channels, bits);
}

void encode_pcm_be(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                   uint8_t channels, uint8_t bits) {
    encode_pcm_be_by<loop_kind::wide>(planes, destination, frames, channels, bits);
}

void decode_pcm_be_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                             uint8_t channels, uint8_t bits) {
    decode_pcm_be_by<loop_kind::reference>(planes, source, frames, channels, bits);
}

void encode_pcm_be_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                             uint8_t channels, uint8_t bits) {
    encode_pcm_be_by<loop_kind::reference>(planes, destination, frames, channels, bits);
}

}  // namespace audioconverter
