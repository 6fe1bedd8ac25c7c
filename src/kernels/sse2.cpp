// The SSE2 lane type: four double lanes in two registers of two. SSE2 is
// part of every x86-64 processor, so this file is compiled for the
// baseline.
#include "kernels/lanes.h"

#if defined(AUDIOCONVERTER_X86)

#include <emmintrin.h>

#include "base/x86_words.h"

namespace audioconverter {
namespace {

struct sse2_lanes {
    // Four sums take eight of the sixteen registers.
    static constexpr unsigned width = 4;
    static constexpr unsigned sums_in_flight = 4;
    // The presets' long loops: one phase at a time, as AVX2 (16 registers).
    static constexpr unsigned pair_periods = 0;
    static constexpr unsigned slide_vectors = 0;
    struct doubles {
        __m128d low, high;
    };
    using ints = __m128i;
    static doubles zero() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
    static doubles splat(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    static doubles load(const double *p) { return {_mm_load_pd(p), _mm_load_pd(p + 2)}; }
    static doubles load_any(const double *p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static void in_register(doubles &a) { asm("" : "+x"(a.low), "+x"(a.high)); }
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
    static void store(double *p, doubles a) {
        _mm_store_pd(p, a.low);
        _mm_store_pd(p + 2, a.high);
    }
    static doubles add(doubles a, doubles b) {
        return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
    }
    static doubles mul(doubles a, doubles b) {
        return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
    }
    // Four frames of an even number of channels of interleaved words.
    static constexpr bool has_frame_words(unsigned channels) {
        return channels % 2 == 0 && channels <= 8;
    }
    template <unsigned Channels>
    static void frame_words(const uint8_t *p, ints x[Channels]) {
        frame_words_by_pairs<Channels>(p, x);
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
    static doubles to_doubles(ints a) {
        return {_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(_mm_srli_si128(a, 8))};
    }
    // A value that is not a number is masked to +0.0 first; then min against
    // the upper limit and max against the lower one saturate, since every
    // double between a limit and the next integer beyond it truncates to the
    // limit.
    static __m128i two_samples(__m128d a) {
        a = _mm_and_pd(a, _mm_cmpord_pd(a, a));
        a = _mm_max_pd(_mm_min_pd(a, _mm_set1_pd(2147483647.0)), _mm_set1_pd(-2147483648.0));
        return _mm_cvttpd_epi32(a);
    }
    static ints to_samples(doubles a) {
        return _mm_unpacklo_epi64(two_samples(a.low), two_samples(a.high));
    }
};

}  // namespace
}  // namespace audioconverter

#include "channels/mix_lanes.h"
#include "resample/polyphase_lanes.h"
#include "resample/long_lanes.h"

namespace audioconverter {

namespace {
constexpr polyphase_lane_loops sse2_lane_loops = lane_loops_of<sse2_lanes>();
}

extern const mix_kernels sse2_mix = {
    .mix = mix_lane_kernels<sse2_lanes, mix_weights::any>(),
    .mix_bounded = mix_lane_kernels<sse2_lanes, mix_weights::bounded>(),
    .mix_words = mix_word_lane_kernels<sse2_lanes, mix_weights::any>(),
    .mix_words_bounded = mix_word_lane_kernels<sse2_lanes, mix_weights::bounded>(),
};

extern const resample_kernels sse2_resample = {
    .filter = planes_by_lanes<sse2_lane_loops>,
    .lanes = sse2_lane_loops,
    .long_filter = long_planes<sse2_lanes>,
};

}  // namespace audioconverter

#endif
