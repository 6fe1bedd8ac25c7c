// The AVX2 lane type: four double lanes in one register. Compiled for AVX2
// (without FMA: a multiply and an add stay two roundings) and run only when
// the processor reports AVX2.
#include "kernels/lanes.h"

#if defined(AUDIOCONVERTER_X86)

#include <immintrin.h>

#include "base/x86_words.h"

AUDIOCONVERTER_LANES_BEGIN("avx2")

namespace audioconverter {
namespace {

struct avx2_lanes {
    // Eight sums in flight hide the latency of the adds.
    static constexpr unsigned width = 4;
    static constexpr unsigned sums_in_flight = 8;
    // The presets' long loops: one phase at a time (two side by side would
    // need more than the 16 registers), no frames kept in registers.
    static constexpr unsigned pair_periods = 0;
    static constexpr unsigned slide_vectors = 0;
    using doubles = __m256d;
    using ints = __m128i;
    static doubles zero() { return _mm256_setzero_pd(); }
    static doubles splat(double x) { return _mm256_set1_pd(x); }
    static doubles load(const double *p) { return _mm256_load_pd(p); }
    static doubles load_any(const double *p) { return _mm256_loadu_pd(p); }
    static void in_register(doubles &a) { asm("" : "+x"(a)); }
    // Lanes s .. s + 3 of lo followed by hi: the middle pair across the
    // halves, then pairs of neighbours.
    template <int s>
    static doubles shifted(doubles lo, doubles hi) {
        static_assert(s >= 1 && s <= 3);
        const __m256d middle = _mm256_permute2f128_pd(lo, hi, 0x21);
        if constexpr (s == 1)
            return _mm256_shuffle_pd(lo, middle, 0b0101);
        else if constexpr (s == 2)
            return middle;
        else
            return _mm256_shuffle_pd(middle, hi, 0b0101);
    }
    // Lane i of the four rows to out[i][at .. at + 3]: a transpose, then a
    // store per lane.
    static void store_four_columns(const ints rows[4], int32_t *const out[], size_t at) {
        const __m128i ab_low = _mm_unpacklo_epi32(rows[0], rows[1]),
                      ab_high = _mm_unpackhi_epi32(rows[0], rows[1]);
        const __m128i cd_low = _mm_unpacklo_epi32(rows[2], rows[3]),
                      cd_high = _mm_unpackhi_epi32(rows[2], rows[3]);
        store_ints(out[0] + at, _mm_unpacklo_epi64(ab_low, cd_low));
        store_ints(out[1] + at, _mm_unpackhi_epi64(ab_low, cd_low));
        store_ints(out[2] + at, _mm_unpacklo_epi64(ab_high, cd_high));
        store_ints(out[3] + at, _mm_unpackhi_epi64(ab_high, cd_high));
    }
    static void store(double *p, doubles a) { _mm256_store_pd(p, a); }
    static doubles add(doubles a, doubles b) { return _mm256_add_pd(a, b); }
    static doubles mul(doubles a, doubles b) { return _mm256_mul_pd(a, b); }
    // Four frames of an even number of channels of interleaved words.
    static constexpr bool has_frame_words(unsigned channels) {
        return channels % 2 == 0 && channels <= 8;
    }
    template <unsigned Channels>
    static void frame_words(const uint8_t *p, ints x[Channels]) {
        if constexpr (Channels == 8)
            eight_channel_words(p, x);
        else
            frame_words_by_pairs<Channels>(p, x);
    }
    // Eight channels: a register per frame, then words and pairs of words of
    // two frames interleaved; each half of a result is one channel.
    static void eight_channel_words(const uint8_t *p, ints x[8]) {
        __m256i f[4];
        for (unsigned k = 0; k < 4; ++k)
            f[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
        const __m256i a = _mm256_unpacklo_epi32(f[0], f[1]), b = _mm256_unpackhi_epi32(f[0], f[1]);
        const __m256i c = _mm256_unpacklo_epi32(f[2], f[3]), d = _mm256_unpackhi_epi32(f[2], f[3]);
        const __m256i channels[4] = {_mm256_unpacklo_epi64(a, c), _mm256_unpackhi_epi64(a, c),
                                     _mm256_unpacklo_epi64(b, d), _mm256_unpackhi_epi64(b, d)};
        for (unsigned k = 0; k < 4; ++k) {
            x[k] = _mm256_castsi256_si128(channels[k]);
            x[k + 4] = _mm256_extracti128_si256(channels[k], 1);
        }
    }
    static ints load_ints(const int32_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    static void store_ints(int32_t *p, ints a) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a);
    }
    static ints gather_ints(const int32_t *const x[], size_t j) {
        return _mm_setr_epi32(x[0][j], x[1][j], x[2][j], x[3][j]);
    }
    // Four consecutive samples of each lane, transposed.
    static void four_taps(const int32_t *const x[], size_t j, ints t[4]) {
        const __m128i a = load_ints(x[0] + j), b = load_ints(x[1] + j);
        const __m128i c = load_ints(x[2] + j), d = load_ints(x[3] + j);
        const __m128i ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
        const __m128i cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
        t[0] = _mm_unpacklo_epi64(ab_low, cd_low);
        t[1] = _mm_unpackhi_epi64(ab_low, cd_low);
        t[2] = _mm_unpacklo_epi64(ab_high, cd_high);
        t[3] = _mm_unpackhi_epi64(ab_high, cd_high);
    }
    static doubles to_doubles(ints a) { return _mm256_cvtepi32_pd(a); }
    // Not a number to +0.0, then saturation by min and max (see sse2.cpp).
    // The same for a value that is a number: a value below the range
    // converts to the lowest integer by itself, so only the top needs a limit.
    static ints finite_to_samples(doubles a) {
        return _mm256_cvttpd_epi32(_mm256_min_pd(a, _mm256_set1_pd(2147483647.0)));
    }
    static ints to_samples(doubles a) {
        a = _mm256_and_pd(a, _mm256_cmp_pd(a, a, _CMP_ORD_Q));
        a = _mm256_max_pd(_mm256_min_pd(a, _mm256_set1_pd(2147483647.0)),
                          _mm256_set1_pd(-2147483648.0));
        return _mm256_cvttpd_epi32(a);
    }
};

}  // namespace
}  // namespace audioconverter

#include "channels/mix_lanes.h"
#include "resample/polyphase_lanes.h"
#include "resample/long_lanes.h"

namespace audioconverter {

namespace {
constexpr polyphase_lane_loops avx2_lane_loops = lane_loops_of<avx2_lanes>();
}

extern const mix_kernels avx2_mix = {
    .mix = mix_lane_kernels<avx2_lanes, mix_weights::any>(),
    .mix_bounded = mix_lane_kernels<avx2_lanes, mix_weights::bounded>(),
    .mix_words = mix_word_lane_kernels<avx2_lanes, mix_weights::any>(),
    .mix_words_bounded = mix_word_lane_kernels<avx2_lanes, mix_weights::bounded>(),
};

extern const resample_kernels avx2_resample = {
    .filter = planes_by_lanes<avx2_lane_loops>,
    .lanes = avx2_lane_loops,
    .long_filter = long_planes<avx2_lanes>,
};

}  // namespace audioconverter

AUDIOCONVERTER_LANES_END

#endif
