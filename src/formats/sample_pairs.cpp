// Fused sample converters (formats/sample_pairs.h).
//
// Little-endian PCM to little-endian PCM is a byte shuffle: decoding puts an
// n-byte sample in the top n bytes of the internal word, zeros below, and
// encoding keeps the top m bytes, so output byte j is input byte j + n - m
// (0 where that falls below the sample).
//
// 16- and 24-bit PCM to float: the internal sample is x * 2^(32 - bits),
// and the float encoder's correctly rounded double quotient by
// 2147483646.0 = 2^31 (1 - 2^-30) exceeds x * 2^(1 - bits) by a factor
// of about 1 + 2^-30, far below half a float's precision; the float nearest
// to it is therefore x * 2^(1 - bits) itself, which one conversion of x and
// one multiplication by a power of two give exactly. (The tests compare the
// two for every 24-bit sample.)
#include "formats/sample_pairs.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "audio_converter.h"
#include "base/architecture.h"

#if defined(AUDIOCONVERTER_X86)
#include <immintrin.h>
#endif

namespace audioconverter {
namespace {

void copy_samples(const uint8_t *source, uint8_t *destination, size_t bytes) {
    std::memcpy(destination, source, bytes);
}

template <unsigned Bytes>
void same_depth(const uint8_t *source, uint8_t *destination, uint32_t samples) {
    copy_samples(source, destination, size_t{samples} * Bytes);
}

// In and Out: bytes per sample.
template <unsigned In, unsigned Out>
[[gnu::always_inline]] inline void shuffle_one(const uint8_t *s, uint8_t *d) {
    for (unsigned j = 0; j < Out; ++j) d[j] = j + In >= Out ? s[j + In - Out] : 0;
}

template <unsigned In, unsigned Out>
void pcm_to_pcm(const uint8_t *source, uint8_t *destination, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i)
        shuffle_one<In, Out>(source + size_t{i} * In, destination + size_t{i} * Out);
}

// The float of an internal sample whose low 8 bits are 0 (x * 2^8).
[[gnu::always_inline]] inline void write_float(uint8_t *d, int32_t shifted) {
    const float f = float(shifted >> 8) * 0x1p-23f;
    std::memcpy(d, &f, 4);
}

template <unsigned In>
void pcm_to_float(const uint8_t *source, uint8_t *destination, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) {
        const uint8_t *s = source + size_t{i} * In;
        uint32_t u = uint32_t(s[In - 1]) << 24 | uint32_t(s[In - 2]) << 16;
        if constexpr (In == 3) u |= uint32_t(s[0]) << 8;
        write_float(destination + size_t{i} * 4, int32_t(u));
    }
}

#if defined(AUDIOCONVERTER_X86)
// Samples per step of the shuffle: one 16-byte load in, at most 32 bytes out.
template <unsigned In, unsigned Out>
constexpr unsigned shuffle_group = 16 / In < 32 / Out ? 16 / In : 32 / Out;

// Byte k of the group's output: the index of its input byte, or 0x80 (zero).
template <unsigned In, unsigned Out>
constexpr char shuffle_index(unsigned k) {
    constexpr unsigned group = shuffle_group<In, Out>;
    if (k >= group * Out) return char(0x80);
    const unsigned sample = k / Out, j = k % Out;
    return j + In >= Out ? char(sample * In + j + In - Out) : char(0x80);
}

template <unsigned In, unsigned Out, unsigned Half>
__attribute__((target("avx2"))) inline __m128i shuffle_mask() {
    constexpr unsigned b = 16 * Half;
    return _mm_setr_epi8(shuffle_index<In, Out>(b + 0), shuffle_index<In, Out>(b + 1),
                         shuffle_index<In, Out>(b + 2), shuffle_index<In, Out>(b + 3),
                         shuffle_index<In, Out>(b + 4), shuffle_index<In, Out>(b + 5),
                         shuffle_index<In, Out>(b + 6), shuffle_index<In, Out>(b + 7),
                         shuffle_index<In, Out>(b + 8), shuffle_index<In, Out>(b + 9),
                         shuffle_index<In, Out>(b + 10), shuffle_index<In, Out>(b + 11),
                         shuffle_index<In, Out>(b + 12), shuffle_index<In, Out>(b + 13),
                         shuffle_index<In, Out>(b + 14), shuffle_index<In, Out>(b + 15));
}

// Two groups per step, one in each 128-bit lane; each step reads 16 bytes
// at each group's start and writes 16 or 32 bytes at each group's output,
// so it runs while both fit in what is left.
template <unsigned In, unsigned Out>
__attribute__((target("avx2"))) void pcm_to_pcm_avx2(const uint8_t *source, uint8_t *destination,
                                                     uint32_t samples) {
    constexpr unsigned group = shuffle_group<In, Out>;
    constexpr bool two_stores = group * Out > 16;
    const __m256i low = _mm256_broadcastsi128_si256(shuffle_mask<In, Out, 0>());
    const __m256i high = _mm256_broadcastsi128_si256(shuffle_mask<In, Out, 1>());
    uint32_t i = 0;
    for (; samples - i >= 2 * group + 16; i += 2 * group) {
        const uint8_t *s = source + size_t{i} * In;
        uint8_t *d = destination + size_t{i} * Out;
        const __m256i x = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + group * In)), 1);
        const __m256i a = _mm256_shuffle_epi8(x, low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(a));
        if constexpr (two_stores) {
            const __m256i b = _mm256_shuffle_epi8(x, high);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), _mm256_castsi256_si128(b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + group * Out),
                             _mm256_extracti128_si256(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + group * Out + 16),
                             _mm256_extracti128_si256(b, 1));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + group * Out),
                             _mm256_extracti128_si256(a, 1));
        }
    }
    for (; i < samples; ++i)
        shuffle_one<In, Out>(source + size_t{i} * In, destination + size_t{i} * Out);
}

// Eight samples per step: 24-bit samples as two groups of four (bytes 0
// and 12 on) placed in the top bytes of 32-bit lanes, 16-bit samples
// widened with their sign; then the exact conversion and scaling.
template <unsigned In>
__attribute__((target("avx2"))) void pcm_to_float_avx2(const uint8_t *source, uint8_t *destination,
                                                       uint32_t samples) {
    const __m256 scale = _mm256_set1_ps(In == 3 ? 0x1p-23f : 0x1p-15f);
    const __m256i place =
        _mm256_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1,
                         2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
    uint32_t i = 0;
    for (; samples - i >= 16; i += 8) {
        const uint8_t *s = source + size_t{i} * In;
        __m256i x;
        if constexpr (In == 3) {
            x = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 12)), 1);
            x = _mm256_srai_epi32(_mm256_shuffle_epi8(x, place), 8);
        } else {
            x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
        }
        const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(x), scale);
        _mm256_storeu_ps(reinterpret_cast<float *>(destination + size_t{i} * 4), f);
    }
    if (i < samples)
        pcm_to_float<In>(source + size_t{i} * In, destination + size_t{i} * 4, samples - i);
}
#endif

template <unsigned In, unsigned Out>
sample_pair_fn pcm_pair(bool vector) {
    if constexpr (In == Out) {
        return same_depth<In>;
    } else {
#if defined(AUDIOCONVERTER_X86)
        if (vector) return pcm_to_pcm_avx2<In, Out>;
#endif
        (void)vector;
        return pcm_to_pcm<In, Out>;
    }
}

template <unsigned In>
sample_pair_fn pcm_pair_to(uint8_t out_bits, bool vector) {
    switch (out_bits) {
        case 16:
            return pcm_pair<In, 2>(vector);
        case 24:
            return pcm_pair<In, 3>(vector);
        case 32:
            return pcm_pair<In, 4>(vector);
        default:
            return nullptr;
    }
}

template <unsigned In>
sample_pair_fn float_pair(bool vector) {
#if defined(AUDIOCONVERTER_X86)
    if (vector) return pcm_to_float_avx2<In>;
#endif
    (void)vector;
    return pcm_to_float<In>;
}

}  // namespace

sample_pair_fn sample_pair_for(uint8_t in_format, uint8_t in_bits, uint8_t out_format,
                               uint8_t out_bits, codec_set set) {
    if (set == codec_set::reference) return nullptr;
    if (in_format == FORMAT_AES3)
        return out_format == FORMAT_PCM ? aes3_pair_converter(in_bits, out_bits, set) : nullptr;
    if (in_format != FORMAT_PCM) return nullptr;
    const bool vector =
        set == codec_set::avx2 || set == codec_set::avx512 || set == codec_set::avx512_vbmi;
    if (out_format == FORMAT_PCM) {
        if (in_bits == out_bits && in_bits == 8) return same_depth<1>;
        switch (in_bits) {
            case 16:
                return pcm_pair_to<2>(out_bits, vector);
            case 24:
                return pcm_pair_to<3>(out_bits, vector);
            case 32:
                return pcm_pair_to<4>(out_bits, vector);
            default:
                return nullptr;
        }
    }
    // The float converters store the float's bytes as the host holds them.
    if (out_format == FORMAT_FLOAT && std::endian::native == std::endian::little) {
        if (in_bits == 16) return float_pair<2>(vector);
        if (in_bits == 24) return float_pair<3>(vector);
    }
    return nullptr;
}

}  // namespace audioconverter
