// Picking the channels of four interleaved frames of 32-bit words apart in
// SSE2 registers, for the lane types whose ints are four words (sse2.cpp,
// avx2.cpp): x[c] lane i is word c of frame i. The words only move.
//
// Included by those lane files after their target switch, in their own
// (anonymous) namespace.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace audioconverter {
namespace {

// Channels travel in pairs: the 64-bit piece of pair q of each of the four
// frames, two pieces to a register, then one shuffle gives the four words
// of channel 2q and another those of 2q + 1. Any even count.
template <unsigned Channels>
void frame_words_by_pairs(const uint8_t *p, __m128i x[Channels]) {
    static_assert(Channels % 2 == 0 && Channels <= 8);
    constexpr size_t frame = 4 * Channels;
    const auto piece = [p](size_t f, unsigned q) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + f * frame + 8 * q));
    };
    for (unsigned q = 0; q < Channels / 2; ++q) {
        const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(piece(0, q), piece(1, q)));
        const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(piece(2, q), piece(3, q)));
        x[2 * q] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        x[2 * q + 1] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

}  // namespace
}  // namespace audioconverter
