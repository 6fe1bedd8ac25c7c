// Moving 32-bit words between interleaved frames and planes.
//
// The loop for each channel count is the one that measured fastest: for
// most counts a word-by-word loop with the count fixed at compile time,
// which the compiler vectorises well; for 6 channels (both ways) and 8
// (to planes) four frames at a time with SSE2, part of every x86-64
// processor. There the channels of a frame travel in pairs: the pair
// (c, c + 1) of one frame is one 64-bit piece; four frames give four pieces,
// two shuffles turn them into four words of plane c and four of plane c + 1,
// and two unpacks turn them back. Words are only moved, never changed.
#include "formats/interleave_words.h"

#include <cstddef>
#include <cstring>

#if defined(AUDIOCONVERTER_SSE2_WORDS)
#include <emmintrin.h>
#endif

namespace audioconverter {
namespace {

template <unsigned Channels>
void deinterleave_by_words(int32_t *const planes[8], const uint8_t *source, uint32_t first, uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c];
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            std::memcpy(out[c] + i, source + (size_t{i} * Channels + c) * 4, 4);
}

template <unsigned Channels>
void interleave_by_words(const int32_t *const planes[8], uint8_t *destination, uint32_t first, uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            std::memcpy(destination + (size_t{i} * Channels + c) * 4, in[c] + i, 4);
}

#if defined(AUDIOCONVERTER_SSE2_WORDS)
// The 64-bit piece of pair p of frame i, as the float bits the shuffles take.
template <unsigned Channels>
const __m64 *piece(const uint8_t *source, size_t i, unsigned p) {
    return reinterpret_cast<const __m64 *>(source + (i * Channels + 2 * p) * 4);
}

template <unsigned Channels>
void deinterleave(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    uint32_t i = 0;
    for (; frames - i >= 4; i += 4) {
        for (unsigned p = 0; p < Channels / 2; ++p) {
            __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
            a = _mm_loadl_pi(a, piece<Channels>(source, i, p));
            a = _mm_loadh_pi(a, piece<Channels>(source, i + 1, p));
            b = _mm_loadl_pi(b, piece<Channels>(source, i + 2, p));
            b = _mm_loadh_pi(b, piece<Channels>(source, i + 3, p));
            _mm_storeu_ps(reinterpret_cast<float *>(planes[2 * p] + i), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(reinterpret_cast<float *>(planes[2 * p + 1] + i),
                          _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    deinterleave_by_words<Channels>(planes, source, i, frames);
}

template <unsigned Channels>
void interleave(const int32_t *const planes[8], uint8_t *destination, uint32_t frames) {
    uint32_t i = 0;
    for (; frames - i >= 4; i += 4) {
        for (unsigned p = 0; p < Channels / 2; ++p) {
            const __m128 even = _mm_loadu_ps(reinterpret_cast<const float *>(planes[2 * p] + i));
            const __m128 odd = _mm_loadu_ps(reinterpret_cast<const float *>(planes[2 * p + 1] + i));
            const __m128 low = _mm_unpacklo_ps(even, odd), high = _mm_unpackhi_ps(even, odd);
            const auto out = [&](size_t frame) {
                return reinterpret_cast<__m64 *>(destination + (frame * Channels + 2 * p) * 4);
            };
            _mm_storel_pi(out(i), low);
            _mm_storeh_pi(out(i + 1), low);
            _mm_storel_pi(out(i + 2), high);
            _mm_storeh_pi(out(i + 3), high);
        }
    }
    interleave_by_words<Channels>(planes, destination, i, frames);
}
#endif

}  // namespace

void deinterleave_words(int32_t *const planes[8], const uint8_t *source, uint32_t frames, unsigned channels) {
    switch (channels) {
        case 1: return deinterleave_by_words<1>(planes, source, 0, frames);
        case 2: return deinterleave_by_words<2>(planes, source, 0, frames);
        case 3: return deinterleave_by_words<3>(planes, source, 0, frames);
        case 4: return deinterleave_by_words<4>(planes, source, 0, frames);
        case 5: return deinterleave_by_words<5>(planes, source, 0, frames);
        case 7: return deinterleave_by_words<7>(planes, source, 0, frames);
#if defined(AUDIOCONVERTER_SSE2_WORDS)
        case 6: return deinterleave<6>(planes, source, frames);
        case 8: return deinterleave<8>(planes, source, frames);
#else
        case 6: return deinterleave_by_words<6>(planes, source, 0, frames);
        case 8: return deinterleave_by_words<8>(planes, source, 0, frames);
#endif
        default: return;
    }
}

void interleave_words(const int32_t *const planes[8], uint8_t *destination, uint32_t frames, unsigned channels) {
    switch (channels) {
        case 1: return interleave_by_words<1>(planes, destination, 0, frames);
        case 2: return interleave_by_words<2>(planes, destination, 0, frames);
        case 3: return interleave_by_words<3>(planes, destination, 0, frames);
        case 4: return interleave_by_words<4>(planes, destination, 0, frames);
        case 5: return interleave_by_words<5>(planes, destination, 0, frames);
#if defined(AUDIOCONVERTER_SSE2_WORDS)
        case 6: return interleave<6>(planes, destination, frames);
#else
        case 6: return interleave_by_words<6>(planes, destination, 0, frames);
#endif
        case 7: return interleave_by_words<7>(planes, destination, 0, frames);
        case 8: return interleave_by_words<8>(planes, destination, 0, frames);
        default: return;
    }
}

}  // namespace audioconverter
