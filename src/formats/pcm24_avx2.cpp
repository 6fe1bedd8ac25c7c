// 24-bit little-endian PCM with AVX2 byte shuffles, for the codec sets of
// the registry's AVX2 and AVX-512 families (the latter moves the words of 6
// and 8 channels with AVX-512).
//
// Each direction goes through a block of interleaved 32-bit words: decoding
// widens every 3-byte sample to the word holding it in bits 8 .. 31 (eight
// samples per shuffle) and then moves the words into the planes; encoding
// moves the words out of the planes and then keeps bytes 1 .. 3 of each.
// A vector step reads or writes 32 bytes for the 24 it covers, so it runs
// only while 32 bytes remain in the source or destination; the last
// samples go one at a time. Bytes are only moved: the planes and bytes are
// those of the reference codec.
#include "formats/formats.h"

#if defined(AUDIOCONVERTER_X86)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "formats/interleave_words.h"

namespace audioconverter {
namespace {

constexpr uint32_t block_frames = 256;

// Words k .. n - 1 of the block from the 3-byte samples at source + 3 k.
__attribute__((target("avx2"))) void widen_samples(const uint8_t *source, int32_t *words,
                                                   size_t n) {
    // Bytes 0-11 to the low lane, 12-23 to the high lane, then within each
    // lane the three bytes of each sample above a zero byte.
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i place = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,  //
                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    size_t k = 0;
    for (; n - k >= 11; k += 8) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + 3 * k));
        const __m256i lanes = _mm256_permutevar8x32_epi32(bytes, spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(words + k),
                            _mm256_shuffle_epi8(lanes, place));
    }
    for (; k < n; ++k) {
        const uint8_t *p = source + 3 * k;
        words[k] = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    }
}

// The 3-byte samples of words 0 .. n - 1 to destination.
__attribute__((target("avx2"))) void narrow_samples(const int32_t *words, uint8_t *destination,
                                                    size_t n) {
    // Within each lane bytes 1-3 of each word to the lane's first 12 bytes,
    // then the two lanes' 12 bytes side by side.
    const __m256i pick =
        _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1,  //
                         1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t k = 0;
    for (; n - k >= 11; k += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words + k));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(w, pick), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + 3 * k), packed);
    }
    for (; k < n; ++k) {
        const uint32_t u = uint32_t(words[k]);
        uint8_t *p = destination + 3 * k;
        p[0] = uint8_t(u >> 8);
        p[1] = uint8_t(u >> 16);
        p[2] = uint8_t(u >> 24);
    }
}

using deinterleave_fn = void (*)(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                                 unsigned channels);
using interleave_fn = void (*)(const int32_t *const planes[8], uint8_t *destination,
                               uint32_t frames, unsigned channels);

template <deinterleave_fn deinterleave>
void decode_pcm24_blocks(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                         uint8_t channels) {
    int32_t words[8 * block_frames];
    int32_t *at[8] = {};
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        widen_samples(source + size_t{start} * channels * 3, words, size_t{n} * channels);
        for (unsigned c = 0; c < channels; ++c) at[c] = planes[c] + start;
        deinterleave(at, reinterpret_cast<const uint8_t *>(words), n, channels);
    }
}

template <interleave_fn interleave>
void encode_pcm24_blocks(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                         uint8_t channels) {
    int32_t words[8 * block_frames];
    const int32_t *at[8] = {};
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        for (unsigned c = 0; c < channels; ++c) at[c] = planes[c] + start;
        interleave(at, reinterpret_cast<uint8_t *>(words), n, channels);
        narrow_samples(words, destination + size_t{start} * channels * 3, size_t{n} * channels);
    }
}

// The shuffles pay for 1, 2, 4, 6 and 8 channels (measured 1.1 to 2.5
// times the word loops); for 3, 5 and 7 moving the words costs more than
// they save, and the word loops stay.
bool shuffles_pay(uint8_t channels) {
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 8;
}

}  // namespace

void decode_pcm_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                     uint8_t channels, uint8_t bits) {
    if (bits == 24 && shuffles_pay(channels))
        return decode_pcm24_blocks<deinterleave_words>(planes, source, frames, channels);
    if (bits == 16) return decode_pcm16_avx2(planes, source, frames, channels);
    decode_pcm(planes, source, frames, channels, bits);
}

void encode_pcm_avx2(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                     uint8_t channels, uint8_t bits) {
    if (bits == 24 && shuffles_pay(channels))
        return encode_pcm24_blocks<interleave_words>(planes, destination, frames, channels);
    if (bits == 16) return encode_pcm16_avx2(planes, destination, frames, channels);
    encode_pcm(planes, destination, frames, channels, bits);
}

// With AVX-512 the words of 6 and 8 channels move through AVX-512 permutes
// (32-bit samples, and the word blocks of 24-bit ones).
void decode_pcm_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                       uint8_t channels, uint8_t bits) {
    if (bits == 32 && (channels == 6 || channels == 8))
        return deinterleave_words_avx512(planes, source, frames, channels);
    if (bits == 24 && shuffles_pay(channels))
        return decode_pcm24_blocks<deinterleave_words_avx512>(planes, source, frames, channels);
    if (bits == 16) return decode_pcm16_avx2(planes, source, frames, channels);
    decode_pcm(planes, source, frames, channels, bits);
}

void encode_pcm_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                       uint8_t channels, uint8_t bits) {
    if (bits == 32 && (channels == 6 || channels == 8))
        return interleave_words_avx512(planes, destination, frames, channels);
    if (bits == 24 && shuffles_pay(channels))
        return encode_pcm24_blocks<interleave_words_avx512>(planes, destination, frames, channels);
    if (bits == 16) return encode_pcm16_avx2(planes, destination, frames, channels);
    encode_pcm(planes, destination, frames, channels, bits);
}

}  // namespace audioconverter

#endif
