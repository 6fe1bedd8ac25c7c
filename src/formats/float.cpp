// 32-bit IEEE-754 float (format 5), little-endian, interleaved.
//
// Both directions scale by 2147483646.0 (one less than the largest internal
// sample) in double precision, in the default rounding mode: decoding widens
// the float exactly, multiplies and truncates toward zero; encoding widens
// the sample exactly, divides and rounds to the nearest float. With this
// scale the largest magnitudes encode as exactly +1.0 and -1.0, so the output
// never leaves the nominal range.
//
// Decoding an input whose product does not fit an internal sample (values
// beyond +-1.0 by more than rounding, infinities) saturates to the internal
// range; NaN decodes as 0. Within the range the conversion is the plain
// truncation, so the clamp changes nothing there. The bit depth argument is
// unused: float samples are always 32 bits.
#include <bit>
#include <cstddef>

#include "formats/formats.h"
#include "formats/interleave.h"
#include "formats/interleave_words.h"

#if defined(AUDIOCONVERTER_X86)
#include <immintrin.h>
#endif

namespace audioconverter {
namespace {

constexpr double float_scale = 2147483646.0;

struct float32 {
    static constexpr size_t bytes = 4;
    static int32_t read(const uint8_t *p) {
        const uint32_t u =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return saturated_sample(double(std::bit_cast<float>(u)) * float_scale);
    }
    static void write(uint8_t *p, int32_t s) {
        const auto u = std::bit_cast<uint32_t>(float(double(s) / float_scale));
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
        p[3] = uint8_t(u >> 24);
    }
};

// Encoding goes in blocks: each channel's samples are converted on their
// own into a small plane of float bits (a loop the compiler vectorises,
// divisions included), which is then interleaved as plain 32-bit words.
constexpr uint32_t block_frames = 256;

[[gnu::always_inline]] inline void convert_to_float_bits(const int32_t *in, int32_t *bits,
                                                         uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        bits[i] = std::bit_cast<int32_t>(float(double(in[i]) / float_scale));
}

void float_bits_of_samples(const int32_t *in, int32_t *bits, uint32_t n) {
    convert_to_float_bits(in, bits, n);
}

#if defined(AUDIOCONVERTER_X86)
// The same loop compiled for AVX2: four divisions per instruction.
__attribute__((target("avx2"))) void float_bits_of_samples_avx2(const int32_t *in, int32_t *bits,
                                                                uint32_t n) {
    convert_to_float_bits(in, bits, n);
}
#endif

using float_bits_fn = void (*)(const int32_t *in, int32_t *bits, uint32_t n);

#if defined(AUDIOCONVERTER_X86)
// The same loop compiled for AVX-512: eight divisions per instruction.
__attribute__((target("avx512f"))) void float_bits_of_samples_avx512(const int32_t *in,
                                                                     int32_t *bits, uint32_t n) {
    convert_to_float_bits(in, bits, n);
}

// Decoding with vector intrinsics: widen, scale, then what saturated_sample
// does by comparisons: a value that is not a number becomes +0.0, min
// against the upper limit and max against the lower one saturate (with no
// NaN left they pick exactly as the comparisons do), and the conversion
// truncates. Four samples per AVX2 vector, eight per AVX-512 vector.
__attribute__((target("avx2"))) void samples_of_float_bits_avx2(const int32_t *bits, int32_t *out,
                                                                uint32_t n) {
    const __m256d scale = _mm256_set1_pd(float_scale);
    const __m256d high = _mm256_set1_pd(2147483647.0), low = _mm256_set1_pd(-2147483648.0);
    uint32_t i = 0;
    for (; n - i >= 4; i += 4) {
        __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float *>(bits + i)));
        v = _mm256_mul_pd(v, scale);
        v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
        v = _mm256_max_pd(_mm256_min_pd(v, high), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm256_cvttpd_epi32(v));
    }
    for (; i < n; ++i)
        out[i] = saturated_sample(double(std::bit_cast<float>(bits[i])) * float_scale);
}

// GCC 12's AVX-512 conversion intrinsics start from an undefined vector,
// which its uninitialised-value warning reports; nothing is read from it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) void samples_of_float_bits_avx512(const int32_t *bits,
                                                                     int32_t *out, uint32_t n) {
    const __m512d scale = _mm512_set1_pd(float_scale);
    const __m512d high = _mm512_set1_pd(2147483647.0), low = _mm512_set1_pd(-2147483648.0);
    uint32_t i = 0;
    for (; n - i >= 8; i += 8) {
        __m512d v = _mm512_cvtps_pd(_mm256_loadu_ps(reinterpret_cast<const float *>(bits + i)));
        v = _mm512_mul_pd(v, scale);
        v = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, v, _CMP_ORD_Q), v);
        v = _mm512_max_pd(_mm512_min_pd(v, high), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm512_cvttpd_epi32(v));
    }
    for (; i < n; ++i)
        out[i] = saturated_sample(double(std::bit_cast<float>(bits[i])) * float_scale);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using samples_fn = void (*)(const int32_t *bits, int32_t *out, uint32_t n);

using deinterleave_fn = void (*)(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                                 unsigned channels);
using interleave_fn = void (*)(const int32_t *const planes[8], uint8_t *destination,
                               uint32_t frames, unsigned channels);

template <unsigned Channels, samples_fn convert, deinterleave_fn deinterleave = deinterleave_words>
void decode_float_blocks(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    int32_t bits[Channels][block_frames];
    int32_t *bit_planes[8] = {};
    for (unsigned c = 0; c < Channels; ++c) bit_planes[c] = bits[c];
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        deinterleave(bit_planes, source + size_t{start} * Channels * 4, n, Channels);
        for (unsigned c = 0; c < Channels; ++c) convert(bits[c], planes[c] + start, n);
    }
}

template <unsigned Channels, float_bits_fn convert, interleave_fn interleave = interleave_words>
void encode_float_blocks(const int32_t *const planes[8], uint8_t *destination, uint32_t frames) {
    int32_t bits[Channels][block_frames];
    const int32_t *bit_planes[8] = {};
    for (unsigned c = 0; c < Channels; ++c) bit_planes[c] = bits[c];
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        for (unsigned c = 0; c < Channels; ++c) convert(planes[c] + start, bits[c], n);
        interleave(bit_planes, destination + size_t{start} * Channels * 4, n, Channels);
    }
}

}  // namespace

// Decoding goes sample by sample: its clamp measured no faster in blocks.
void decode_float(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                  uint8_t channels, uint8_t /*bits*/) {
    decode_interleaved_samples<float32, loop_kind::reference>(planes, source, frames, channels);
}

template <float_bits_fn convert, interleave_fn interleave = interleave_words>
void encode_float_by(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                     uint8_t channels) {
    switch (channels) {
        case 1:
            return encode_float_blocks<1, convert, interleave>(planes, destination, frames);
        case 2:
            return encode_float_blocks<2, convert, interleave>(planes, destination, frames);
        case 3:
            return encode_float_blocks<3, convert, interleave>(planes, destination, frames);
        case 4:
            return encode_float_blocks<4, convert, interleave>(planes, destination, frames);
        case 5:
            return encode_float_blocks<5, convert, interleave>(planes, destination, frames);
        case 6:
            return encode_float_blocks<6, convert, interleave>(planes, destination, frames);
        case 7:
            return encode_float_blocks<7, convert, interleave>(planes, destination, frames);
        case 8:
            return encode_float_blocks<8, convert, interleave>(planes, destination, frames);
        default:
            return;
    }
}

void encode_float(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                  uint8_t channels, uint8_t bits) {
    if constexpr (!wide_codecs)
        return encode_float_reference(planes, destination, frames, channels, bits);
    encode_float_by<float_bits_of_samples>(planes, destination, frames, channels);
}

#if defined(AUDIOCONVERTER_X86)
template <samples_fn convert, deinterleave_fn deinterleave = deinterleave_words>
void decode_float_by(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                     uint8_t channels) {
    switch (channels) {
        case 1:
            return decode_float_blocks<1, convert, deinterleave>(planes, source, frames);
        case 2:
            return decode_float_blocks<2, convert, deinterleave>(planes, source, frames);
        case 3:
            return decode_float_blocks<3, convert, deinterleave>(planes, source, frames);
        case 4:
            return decode_float_blocks<4, convert, deinterleave>(planes, source, frames);
        case 5:
            return decode_float_blocks<5, convert, deinterleave>(planes, source, frames);
        case 6:
            return decode_float_blocks<6, convert, deinterleave>(planes, source, frames);
        case 7:
            return decode_float_blocks<7, convert, deinterleave>(planes, source, frames);
        case 8:
            return decode_float_blocks<8, convert, deinterleave>(planes, source, frames);
        default:
            return;
    }
}

void decode_float_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                       uint8_t channels, uint8_t /*bits*/) {
    decode_float_by<samples_of_float_bits_avx2>(planes, source, frames, channels);
}

void encode_float_avx2(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                       uint8_t channels, uint8_t /*bits*/) {
    encode_float_by<float_bits_of_samples_avx2>(planes, destination, frames, channels);
}

void decode_float_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                         uint8_t channels, uint8_t /*bits*/) {
    decode_float_by<samples_of_float_bits_avx512, deinterleave_words_avx512>(planes, source, frames,
                                                                             channels);
}

void encode_float_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                         uint8_t channels, uint8_t /*bits*/) {
    encode_float_by<float_bits_of_samples_avx512, interleave_words_avx512>(planes, destination,
                                                                           frames, channels);
}
#endif

void decode_float_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                            uint8_t channels, uint8_t /*bits*/) {
    decode_interleaved_samples<float32, loop_kind::reference>(planes, source, frames, channels);
}

void encode_float_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                            uint8_t channels, uint8_t /*bits*/) {
    encode_interleaved_samples<float32, loop_kind::reference>(planes, destination, frames,
                                                              channels);
}

}  // namespace audioconverter
