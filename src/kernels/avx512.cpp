// The AVX-512 lane type: eight double lanes in one register. Compiled for
// AVX-512F (which brings AVX2 with it; no FMA is ever emitted: a multiply
// and an add stay two roundings) and run only when the processor reports
// it.
#include "kernels/lanes.h"

#if defined(AUDIOCONVERTER_X86)

// GCC 12's AVX-512 intrinsics start their results from a deliberately
// undefined register, which its uninitialized-value warnings report inside
// the intrinsics' own header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "base/x86_words.h"

AUDIOCONVERTER_LANES_BEGIN("avx512f")

namespace audioconverter {
namespace {

struct avx512_lanes {
    static constexpr unsigned width = 8;
    static constexpr unsigned sums_in_flight = 8;
    // The presets' long loops: two phases side by side over four periods,
    // and at 2:1 and 1:2 groups whose sums, frames and taps take 24 of the
    // 32 registers, leaving the rest for the products.
    static constexpr unsigned pair_periods = 4;
    static constexpr unsigned slide_vectors = 24;
    using doubles = __m512d;
    using ints = __m256i;
    static doubles zero() { return _mm512_setzero_pd(); }
    static doubles splat(double x) { return _mm512_set1_pd(x); }
    static doubles load(const double *p) { return _mm512_load_pd(p); }
    static doubles load_any(const double *p) { return _mm512_loadu_pd(p); }
    static doubles load_four_twice(const double *p) {
        return _mm512_broadcast_f64x4(_mm256_loadu_pd(p));
    }
    static void in_register(doubles &a) { asm("" : "+v"(a)); }
    // Lanes s .. s + 7 of lo followed by hi.
    template <int s>
    static doubles shifted(doubles lo, doubles hi) {
        return _mm512_castsi512_pd(
            _mm512_alignr_epi64(_mm512_castpd_si512(hi), _mm512_castpd_si512(lo), s));
    }
    // Lane i of the four rows to out[i][at .. at + 3]: a transpose within
    // each half (lanes 0 .. 3 and 4 .. 7), then a store per lane.
    static void store_four_columns(const ints rows[4], int32_t *const out[], size_t at) {
        const __m256i ab_low = _mm256_unpacklo_epi32(rows[0], rows[1]);
        const __m256i ab_high = _mm256_unpackhi_epi32(rows[0], rows[1]);
        const __m256i cd_low = _mm256_unpacklo_epi32(rows[2], rows[3]);
        const __m256i cd_high = _mm256_unpackhi_epi32(rows[2], rows[3]);
        const __m256i columns[4] = {
            _mm256_unpacklo_epi64(ab_low, cd_low), _mm256_unpackhi_epi64(ab_low, cd_low),
            _mm256_unpacklo_epi64(ab_high, cd_high), _mm256_unpackhi_epi64(ab_high, cd_high)};
        for (unsigned lane = 0; lane < 4; ++lane) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out[lane] + at),
                             _mm256_castsi256_si128(columns[lane]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out[lane + 4] + at),
                             _mm256_extracti128_si256(columns[lane], 1));
        }
    }
    // Eight frames of 6 or 8 channels of interleaved words, by the permutes
    // of the AVX-512 word codecs.
    static constexpr bool has_frame_words(unsigned channels) {
        return channels == 6 || channels == 8;
    }
    template <unsigned Channels>
    static void frame_words(const uint8_t *p, ints x[Channels]) {
        __m512i regs[4];
        load_eight_frames<Channels>(p, regs);
        for (unsigned c = 0; c < Channels; ++c)
            x[c] = _mm512_castsi512_si256(gather_words(regs, plane_source_tables<Channels>[c]));
    }
    static void store(double *p, doubles a) { _mm512_store_pd(p, a); }
    static doubles add(doubles a, doubles b) { return _mm512_add_pd(a, b); }
    static doubles mul(doubles a, doubles b) { return _mm512_mul_pd(a, b); }
    static ints load_ints(const int32_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    static void store_ints(int32_t *p, ints a) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a);
    }
    static ints gather_ints(const int32_t *const x[], size_t j) {
        return _mm256_setr_epi32(x[0][j], x[1][j], x[2][j], x[3][j], x[4][j], x[5][j], x[6][j],
                                 x[7][j]);
    }
    // Four consecutive samples of lanes 0 .. 3 and of lanes 4 .. 7, each
    // group transposed, then the halves joined tap by tap.
    static void four_of_four(const int32_t *const x[], size_t j, __m128i t[4]) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x[0] + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x[1] + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x[2] + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x[3] + j));
        const __m128i ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
        const __m128i cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
        t[0] = _mm_unpacklo_epi64(ab_low, cd_low);
        t[1] = _mm_unpackhi_epi64(ab_low, cd_low);
        t[2] = _mm_unpacklo_epi64(ab_high, cd_high);
        t[3] = _mm_unpackhi_epi64(ab_high, cd_high);
    }
    static void four_taps(const int32_t *const x[], size_t j, ints t[4]) {
        __m128i low[4], high[4];
        four_of_four(x, j, low);
        four_of_four(x + 4, j, high);
        for (unsigned k = 0; k < 4; ++k) t[k] = _mm256_set_m128i(high[k], low[k]);
    }
    static doubles to_doubles(ints a) { return _mm512_cvtepi32_pd(a); }
    // Eight consecutive samples of every lane as doubles, transposed: rows[k]
    // lane i is x[i][j + k]. The transpose is done on the 32-bit samples,
    // two lanes to a register, by two rounds of two-register permutes (half
    // the shuffles of transposing the doubles), and each row converted last.
    static void eight_rows(const int32_t *const x[], size_t j, doubles rows[8]) {
        // pairs[k]: lanes 2k and 2k + 1, eight samples each.
        __m512i pairs[4];
        for (unsigned k = 0; k < 4; ++k)
            pairs[k] = _mm512_inserti64x4(_mm512_castsi256_si512(load_ints(x[2 * k] + j)),
                                          load_ints(x[2 * k + 1] + j), 1);
        // Rows 0 .. 3 (and 4 .. 7) of four lanes, row by row.
        const __m512i first_half =
            _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
        const __m512i second_half =
            _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
        const __m512i quads[4] = {_mm512_permutex2var_epi32(pairs[0], first_half, pairs[1]),
                                  _mm512_permutex2var_epi32(pairs[0], second_half, pairs[1]),
                                  _mm512_permutex2var_epi32(pairs[2], first_half, pairs[3]),
                                  _mm512_permutex2var_epi32(pairs[2], second_half, pairs[3])};
        // Two whole rows from the rows of lanes 0 .. 3 and of lanes 4 .. 7.
        const __m512i even =
            _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
        const __m512i odd =
            _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
        for (unsigned h = 0; h < 2; ++h) {
            const __m512i low = _mm512_permutex2var_epi32(quads[h], even, quads[2 + h]);
            const __m512i high = _mm512_permutex2var_epi32(quads[h], odd, quads[2 + h]);
            rows[4 * h] = to_doubles(_mm512_castsi512_si256(low));
            rows[4 * h + 1] = to_doubles(_mm512_extracti64x4_epi64(low, 1));
            rows[4 * h + 2] = to_doubles(_mm512_castsi512_si256(high));
            rows[4 * h + 3] = to_doubles(_mm512_extracti64x4_epi64(high, 1));
        }
    }
    // Not a number to +0.0, then saturation by min and max (see sse2.cpp).
    // The same for a value that is a number: a value below the range
    // converts to the lowest integer by itself, so only the top needs a limit.
    static ints finite_to_samples(doubles a) {
        return _mm512_cvttpd_epi32(_mm512_min_pd(a, _mm512_set1_pd(2147483647.0)));
    }
    static ints to_samples(doubles a) {
        a = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, a, _CMP_ORD_Q), a);
        a = _mm512_max_pd(_mm512_min_pd(a, _mm512_set1_pd(2147483647.0)),
                          _mm512_set1_pd(-2147483648.0));
        return _mm512_cvttpd_epi32(a);
    }
};

}  // namespace
}  // namespace audioconverter

#include "channels/mix_lanes.h"
#include "resample/polyphase_lanes.h"
#include "resample/long_lanes.h"

namespace audioconverter {

namespace {
constexpr polyphase_lane_loops avx512_lane_loops = {
    avx512_lanes::width,           block_lanes<avx512_lanes>,  period_lanes<avx512_lanes>,
    neighbour_lanes<avx512_lanes>, spread_lanes<avx512_lanes>, pair_lanes<avx512_lanes>,
    polyphase_max_spread};
}

extern const mix_kernels avx512_mix = {
    .mix = mix_lane_kernels<avx512_lanes, mix_weights::any>(),
    .mix_bounded = mix_lane_kernels<avx512_lanes, mix_weights::bounded>(),
    .mix_words = mix_word_lane_kernels<avx512_lanes, mix_weights::any>(),
    .mix_words_bounded = mix_word_lane_kernels<avx512_lanes, mix_weights::bounded>(),
};

extern const resample_kernels avx512_resample = {
    .filter = planes_by_lanes<avx512_lane_loops>,
    .lanes = avx512_lane_loops,
    .long_filter = long_planes<avx512_lanes>,
};

}  // namespace audioconverter

AUDIOCONVERTER_LANES_END

#endif
