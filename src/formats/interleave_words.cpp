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
#include <type_traits>

#if defined(AUDIOCONVERTER_X86)
#include <emmintrin.h>
#endif
#include "base/x86_words.h"

namespace audioconverter {
namespace {

template <unsigned Channels>
void deinterleave_by_words(int32_t *const planes[8], const uint8_t *source, uint32_t first,
                           uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c];
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            std::memcpy(out[c] + i, source + (size_t{i} * Channels + c) * 4, 4);
}

template <unsigned Channels>
void interleave_by_words(const int32_t *const planes[8], uint8_t *destination, uint32_t first,
                         uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    for (uint32_t i = first; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            std::memcpy(destination + (size_t{i} * Channels + c) * 4, in[c] + i, 4);
}

#if defined(AUDIOCONVERTER_X86)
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
            _mm_storeu_ps(reinterpret_cast<float *>(planes[2 * p] + i),
                          _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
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

#if defined(AUDIOCONVERTER_X86)
// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its uninitialised-value warning reports; nothing is read from it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

template <unsigned Channels>
__attribute__((target("avx512f"))) void deinterleave_avx512(int32_t *const planes[8],
                                                            const uint8_t *source,
                                                            uint32_t frames) {
    uint32_t i = 0;
    for (; frames - i >= 8; i += 8) {
        __m512i regs[4];
        load_eight_frames<Channels>(source + size_t{i} * Channels * 4, regs);
        for (unsigned c = 0; c < Channels; ++c)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(planes[c] + i),
                _mm512_castsi512_si256(gather_words(regs, plane_source_tables<Channels>[c])));
    }
    deinterleave_by_words<Channels>(planes, source, i, frames);
}

template <unsigned Channels>
__attribute__((target("avx512f"))) void interleave_avx512(const int32_t *const planes[8],
                                                          uint8_t *destination, uint32_t frames) {
    constexpr unsigned registers = Channels / 2;
    uint32_t i = 0;
    for (; frames - i >= 8; i += 8) {
        __m512i regs[4];
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned p = q < registers ? q : 0;
            const __m256i even =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(planes[2 * p] + i));
            const __m256i odd =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(planes[2 * p + 1] + i));
            regs[q] = _mm512_inserti64x4(_mm512_castsi256_si512(even), odd, 1);
        }
        for (unsigned r = 0; r < registers; ++r)
            _mm512_storeu_si512(destination + (size_t{i} * Channels + 16 * r) * 4,
                                gather_words(regs, frame_source_tables<Channels>[r]));
    }
    interleave_by_words<Channels>(planes, destination, i, frames);
}
#endif

// The loops above for any channel count, on one chunk.
void deinterleave_chunk(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        unsigned channels) {
    switch (channels) {
        case 1:
            return deinterleave_by_words<1>(planes, source, 0, frames);
        case 2:
            return deinterleave_by_words<2>(planes, source, 0, frames);
        case 3:
            return deinterleave_by_words<3>(planes, source, 0, frames);
        case 4:
            return deinterleave_by_words<4>(planes, source, 0, frames);
        case 5:
            return deinterleave_by_words<5>(planes, source, 0, frames);
        case 7:
            return deinterleave_by_words<7>(planes, source, 0, frames);
#if defined(AUDIOCONVERTER_X86)
        case 6:
            return deinterleave<6>(planes, source, frames);
        case 8:
            return deinterleave<8>(planes, source, frames);
#else
        case 6:
            return deinterleave_by_words<6>(planes, source, 0, frames);
        case 8:
            return deinterleave_by_words<8>(planes, source, 0, frames);
#endif
        default:
            return;
    }
}

void interleave_chunk(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                      unsigned channels) {
    switch (channels) {
        case 1:
            return interleave_by_words<1>(planes, destination, 0, frames);
        case 2:
            return interleave_by_words<2>(planes, destination, 0, frames);
        case 3:
            return interleave_by_words<3>(planes, destination, 0, frames);
        case 4:
            return interleave_by_words<4>(planes, destination, 0, frames);
        case 5:
            return interleave_by_words<5>(planes, destination, 0, frames);
#if defined(AUDIOCONVERTER_X86)
        case 6:
            return interleave<6>(planes, destination, frames);
#else
        case 6:
            return interleave_by_words<6>(planes, destination, 0, frames);
#endif
        case 7:
            return interleave_by_words<7>(planes, destination, 0, frames);
        case 8:
            return interleave_by_words<8>(planes, destination, 0, frames);
        default:
            return;
    }
}

// Frames in chunks of 256, the chunk after each one fetched into the cache
// while it is moved (the host's bytes are read or written once, often
// straight from or to memory): ahead of reading for the bytes, ahead of
// writing for the destination.
constexpr uint32_t chunk_frames = 256;

// Asks the cache for frames at .. at + count - 1 of the bytes.
void prefetch_chunk(const uint8_t *bytes, uint32_t at, uint32_t count, unsigned channels,
                    bool for_writing) {
    const size_t frame_bytes = size_t{channels} * 4;
    const uint8_t *first = bytes + size_t{at} * frame_bytes;
    for (size_t b = 0; b < count * frame_bytes; b += 64) {
        if (for_writing)
            __builtin_prefetch(first + b, 1);
        else
            __builtin_prefetch(first + b, 0);
    }
}

void prefetch_next_chunk(const uint8_t *bytes, uint32_t at, uint32_t frames, unsigned channels,
                         bool for_writing) {
    if (frames - at <= chunk_frames) return;
    const uint32_t next =
        frames - at - chunk_frames < chunk_frames ? frames - at - chunk_frames : chunk_frames;
    prefetch_chunk(bytes, at + chunk_frames, next, channels, for_writing);
}

// Moves `frames` frames between planes and interleaved bytes, a chunk at a
// time, by `move`: planes to bytes when the bytes are written (Byte not
// const), else bytes to planes.
template <class Sample, class Byte>
void move_by_chunks(Sample *const planes[8], Byte *bytes, uint32_t frames, unsigned channels,
                    void (*move)(Sample *const[8], Byte *, uint32_t, unsigned)) {
    if (channels < 1 || channels > 8) return;
    // The first chunk is asked for at once as well: its misses then overlap,
    // where the loop alone would wait for a few at a time (calls of 10 ms of
    // 5.1 move about 12 KB, half of it in the first chunk).
    prefetch_chunk(bytes, 0, frames < chunk_frames ? frames : chunk_frames, channels,
                   !std::is_const_v<Byte>);
    for (uint32_t at = 0; at < frames; at += chunk_frames) {
        prefetch_next_chunk(bytes, at, frames, channels, !std::is_const_v<Byte>);
        Sample *moved[8] = {};
        for (unsigned c = 0; c < channels; ++c) moved[c] = planes[c] + at;
        const uint32_t count = frames - at < chunk_frames ? frames - at : chunk_frames;
        move(moved, bytes + size_t{at} * channels * 4, count, channels);
    }
}

}  // namespace

void deinterleave_words(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        unsigned channels) {
    move_by_chunks(planes, source, frames, channels, deinterleave_chunk);
}

void interleave_words(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                      unsigned channels) {
    move_by_chunks(planes, destination, frames, channels, interleave_chunk);
}

#if defined(AUDIOCONVERTER_X86)
namespace {

void deinterleave_chunk_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                               unsigned channels) {
    if (channels == 6) return deinterleave_avx512<6>(planes, source, frames);
    if (channels == 8) return deinterleave_avx512<8>(planes, source, frames);
    deinterleave_chunk(planes, source, frames, channels);
}

void interleave_chunk_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                             unsigned channels) {
    if (channels == 6) return interleave_avx512<6>(planes, destination, frames);
    if (channels == 8) return interleave_avx512<8>(planes, destination, frames);
    interleave_chunk(planes, destination, frames, channels);
}

}  // namespace

void deinterleave_words_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                               unsigned channels) {
    move_by_chunks(planes, source, frames, channels, deinterleave_chunk_avx512);
}

void interleave_words_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                             unsigned channels) {
    move_by_chunks(planes, destination, frames, channels, interleave_chunk_avx512);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace audioconverter
