// Little-endian linear PCM (format 1) at 8, 16, 24 and 32 bits.
//
// Decoding left-justifies each sample in 32 bits; 8-bit samples are unsigned
// with their zero at 128, so flipping the top bit makes them signed. Encoding
// keeps the top bits and drops the rest (truncation, no rounding or dither).
// The loop is picked once per call by bit depth and channel count, so the
// per-sample work is straight-line code; load/store reach a sample through
// one machine word (see interleave.h).
#include <cstddef>
#include <cstring>

#include "formats/formats.h"
#include "formats/interleave.h"
#include "formats/interleave_words.h"
#include "formats/pcm16_pairs.h"

namespace audioconverter {
namespace {

struct pcm8 {
    static constexpr size_t bytes = 1, word = 1;
    static int32_t read(const uint8_t *p) { return int32_t(uint32_t(p[0] ^ 0x80u) << 24); }
    static void write(uint8_t *p, int32_t s) { p[0] = uint8_t((uint32_t(s) >> 24) ^ 0x80u); }
    static int32_t load(const uint8_t *p) { return read(p); }
    static void store(uint8_t *p, int32_t s) { write(p, s); }
};

struct pcm16 {
    static constexpr size_t bytes = 2, word = 2;
    static int32_t read(const uint8_t *p) {
        return int32_t((uint32_t(p[0]) | uint32_t(p[1]) << 8) << 16);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t u = uint32_t(s);
        p[0] = uint8_t(u >> 16);
        p[1] = uint8_t(u >> 24);
    }
    // The compiler already reads the two bytes as one word, faster than
    // through a copy of the word; only the store gains from the word.
    static int32_t load(const uint8_t *p) { return read(p); }
    static void store(uint8_t *p, int32_t s) { store_u16(p, uint16_t(uint32_t(s) >> 16)); }
};

struct pcm24 {
    static constexpr size_t bytes = 3, word = 4;
    static int32_t read(const uint8_t *p) {
        return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t u = uint32_t(s);
        p[0] = uint8_t(u >> 8);
        p[1] = uint8_t(u >> 16);
        p[2] = uint8_t(u >> 24);
    }
    static int32_t load(const uint8_t *p) { return int32_t(load_u32(p) << 8); }
    static void store(uint8_t *p, int32_t s) { store_u32(p, uint32_t(s) >> 8); }
};

struct pcm32 {
    static constexpr size_t bytes = 4;
    static int32_t read(const uint8_t *p) {
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                       uint32_t(p[3]) << 24);
    }
    static void write(uint8_t *p, int32_t s) {
        const uint32_t u = uint32_t(s);
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
        p[3] = uint8_t(u >> 24);
    }
};

// Four channels of 24 bits, two samples per 8-byte load, every frame but
// the last: the compiler's vector code for the word loop at this one
// channel count measured at a third of the byte loop's speed, this at
// 1.5 times it.
void decode_pcm24_four_channels(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    int32_t *out[4] = {planes[0], planes[1], planes[2], planes[3]};
    uint32_t i = 0;
    for (; i + 1 < frames; ++i) {
        const uint8_t *frame = source + size_t{i} * 12;
        uint64_t first, second;
        std::memcpy(&first, frame, sizeof first);
        std::memcpy(&second, frame + 6, sizeof second);
        out[0][i] = int32_t(uint32_t(first) << 8);
        out[1][i] = int32_t(uint32_t(first >> 24) << 8);
        out[2][i] = int32_t(uint32_t(second) << 8);
        out[3][i] = int32_t(uint32_t(second >> 24) << 8);
    }
    for (; i < frames; ++i)
        for (unsigned c = 0; c < 4; ++c) out[c][i] = pcm24::read(source + (size_t{i} * 4 + c) * 3);
}

template <loop_kind Kind>
void decode_pcm_by(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                   uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 8:
            return decode_interleaved_samples<pcm8, Kind>(planes, source, frames, channels);
        case 16:
            if (Kind == loop_kind::wide && wide_codecs && (channels == 6 || channels == 8))
                return decode_pcm16_pairs(planes, source, frames, channels);
            return decode_interleaved_samples<pcm16, Kind>(planes, source, frames, channels);
        case 24:
            if (Kind == loop_kind::wide && wide_codecs && channels == 4)
                return decode_pcm24_four_channels(planes, source, frames);
            return decode_interleaved_samples<pcm24, Kind>(planes, source, frames, channels);
        case 32:
            // 32-bit samples are the internal samples themselves: only moved.
            if constexpr (Kind == loop_kind::wide && wide_codecs)
                return deinterleave_words(planes, source, frames, channels);
            else
                return decode_interleaved_samples<pcm32, Kind>(planes, source, frames, channels);
        default:
            return;
    }
}

template <loop_kind Kind>
void encode_pcm_by(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                   uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 8:
            return encode_interleaved_samples<pcm8, Kind>(planes, destination, frames, channels);
        case 16:
            if (Kind == loop_kind::wide && wide_codecs && (channels == 6 || channels == 8))
                return encode_pcm16_pairs(planes, destination, frames, channels);
            return encode_interleaved_samples<pcm16, Kind>(planes, destination, frames, channels);
        case 24:
            return encode_interleaved_samples<pcm24, Kind>(planes, destination, frames, channels);
        case 32:
            if constexpr (Kind == loop_kind::wide && wide_codecs)
                return interleave_words(planes, destination, frames, channels);
            else
                return encode_interleaved_samples<pcm32, Kind>(planes, destination, frames,
                                                               channels);
        default:
            return;
    }
}

}  // namespace

#if defined(AUDIOCONVERTER_X86)
// 16-bit samples through the word loops compiled for AVX2, for the AVX2
// codecs (6 and 8 channels keep their SSE2 pairs, which measured faster).
__attribute__((target("avx2"))) void decode_pcm16_avx2(int32_t *const planes[8],
                                                       const uint8_t *source, uint32_t frames,
                                                       uint8_t channels) {
    switch (channels) {
        case 1:
            return decode_frames<pcm16, 1, loop_kind::wide>(planes, source, frames);
        case 2:
            return decode_frames<pcm16, 2, loop_kind::wide>(planes, source, frames);
        case 3:
            return decode_frames<pcm16, 3, loop_kind::wide>(planes, source, frames);
        case 4:
            return decode_frames<pcm16, 4, loop_kind::wide>(planes, source, frames);
        case 5:
            return decode_frames<pcm16, 5, loop_kind::wide>(planes, source, frames);
        case 7:
            return decode_frames<pcm16, 7, loop_kind::wide>(planes, source, frames);
        case 6:
        case 8:
            return decode_pcm16_pairs(planes, source, frames, channels);
        default:
            return;
    }
}

__attribute__((target("avx2"))) void encode_pcm16_avx2(const int32_t *const planes[8],
                                                       uint8_t *destination, uint32_t frames,
                                                       uint8_t channels) {
    switch (channels) {
        case 1:
            return encode_frames<pcm16, 1, loop_kind::wide>(planes, destination, frames);
        case 2:
            return encode_frames<pcm16, 2, loop_kind::wide>(planes, destination, frames);
        case 3:
            return encode_frames<pcm16, 3, loop_kind::wide>(planes, destination, frames);
        case 4:
            return encode_frames<pcm16, 4, loop_kind::wide>(planes, destination, frames);
        case 5:
            return encode_frames<pcm16, 5, loop_kind::wide>(planes, destination, frames);
        case 7:
            return encode_frames<pcm16, 7, loop_kind::wide>(planes, destination, frames);
        case 6:
        case 8:
            return encode_pcm16_pairs(planes, destination, frames, channels);
        default:
            return;
    }
}
#endif

void decode_pcm(int32_t *const planes[8], const uint8_t *source, uint32_t frames, uint8_t channels,
                uint8_t bits) {
    decode_pcm_by<loop_kind::wide>(planes, source, frames, channels, bits);
}

void encode_pcm(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                uint8_t channels, uint8_t bits) {
    encode_pcm_by<loop_kind::wide>(planes, destination, frames, channels, bits);
}

void decode_pcm_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                          uint8_t channels, uint8_t bits) {
    decode_pcm_by<loop_kind::reference>(planes, source, frames, channels, bits);
}

void encode_pcm_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                          uint8_t channels, uint8_t bits) {
    encode_pcm_by<loop_kind::reference>(planes, destination, frames, channels, bits);
}

}  // namespace audioconverter
