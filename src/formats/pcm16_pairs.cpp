// 16-bit little-endian PCM for 6 and 8 channels, four frames at a time with
// SSE2 (part of every x86-64 processor).
//
// The two samples of channels (c, c + 1) of one frame are one 32-bit piece:
// channel c in its low half, c + 1 in its high half. Four frames give four
// pieces in one vector; shifting it left by 16 gives the four internal
// samples of channel c, clearing its low halves those of channel c + 1.
// Encoding puts the top halves of both planes back into pieces. The frames
// left over go through the byte loop.
#include "formats/pcm16_pairs.h"

#include <cstddef>
#include <cstring>

#if defined(AUDIOCONVERTER_X86)
#include <emmintrin.h>
#endif

namespace audioconverter {
namespace {

void decode_rest(int32_t *const planes[8], const uint8_t *source, uint32_t first, uint32_t frames,
                 unsigned channels) {
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const uint8_t *p = source + (size_t{i} * channels + c) * 2;
            planes[c][i] = int32_t((uint32_t(p[0]) | uint32_t(p[1]) << 8) << 16);
        }
}

void encode_rest(const int32_t *const planes[8], uint8_t *destination, uint32_t first,
                 uint32_t frames, unsigned channels) {
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const uint32_t u = uint32_t(planes[c][i]);
            uint8_t *p = destination + (size_t{i} * channels + c) * 2;
            p[0] = uint8_t(u >> 16);
            p[1] = uint8_t(u >> 24);
        }
}

#if defined(AUDIOCONVERTER_X86)
template <unsigned Channels>
int32_t load_piece(const uint8_t *source, size_t frame, unsigned pair) {
    int32_t piece;
    std::memcpy(&piece, source + (frame * Channels + 2 * pair) * 2, sizeof piece);
    return piece;
}

template <unsigned Channels>
void store_piece(uint8_t *destination, size_t frame, unsigned pair, int32_t piece) {
    std::memcpy(destination + (frame * Channels + 2 * pair) * 2, &piece, sizeof piece);
}

template <unsigned Channels>
void decode_pairs(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    const __m128i high_halves = _mm_set1_epi32(int32_t(0xFFFF0000u));
    uint32_t i = 0;
    for (; frames - i >= 4; i += 4) {
        for (unsigned p = 0; p < Channels / 2; ++p) {
            const __m128i first =
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(load_piece<Channels>(source, i, p)),
                                   _mm_cvtsi32_si128(load_piece<Channels>(source, i + 1, p)));
            const __m128i second =
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(load_piece<Channels>(source, i + 2, p)),
                                   _mm_cvtsi32_si128(load_piece<Channels>(source, i + 3, p)));
            const __m128i pieces = _mm_unpacklo_epi64(first, second);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[2 * p] + i),
                             _mm_slli_epi32(pieces, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[2 * p + 1] + i),
                             _mm_and_si128(pieces, high_halves));
        }
    }
    decode_rest(planes, source, i, frames, Channels);
}

template <unsigned Channels>
void encode_pairs(const int32_t *const planes[8], uint8_t *destination, uint32_t frames) {
    const __m128i high_halves = _mm_set1_epi32(int32_t(0xFFFF0000u));
    uint32_t i = 0;
    for (; frames - i >= 4; i += 4) {
        for (unsigned p = 0; p < Channels / 2; ++p) {
            const __m128i even =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[2 * p] + i));
            const __m128i odd =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[2 * p + 1] + i));
            __m128i pieces =
                _mm_or_si128(_mm_srli_epi32(even, 16), _mm_and_si128(odd, high_halves));
            for (unsigned k = 0; k < 4; ++k) {
                store_piece<Channels>(destination, i + k, p, _mm_cvtsi128_si32(pieces));
                pieces = _mm_srli_si128(pieces, 4);
            }
        }
    }
    encode_rest(planes, destination, i, frames, Channels);
}
#endif

}  // namespace

void decode_pcm16_pairs(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        unsigned channels) {
#if defined(AUDIOCONVERTER_X86)
    if (channels == 6) return decode_pairs<6>(planes, source, frames);
    if (channels == 8) return decode_pairs<8>(planes, source, frames);
#endif
    decode_rest(planes, source, 0, frames, channels);
}

void encode_pcm16_pairs(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                        unsigned channels) {
#if defined(AUDIOCONVERTER_X86)
    if (channels == 6) return encode_pairs<6>(planes, destination, frames);
    if (channels == 8) return encode_pairs<8>(planes, destination, frames);
#endif
    encode_rest(planes, destination, 0, frames, channels);
}

}  // namespace audioconverter
