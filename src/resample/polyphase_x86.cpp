// Vector lane loops for x86: one period of L outputs for four lanes that
// share every tap.
//
// Per group of four taps, four consecutive input samples are loaded from
// each lane and transposed, so that one vector holds the sample of tap m for
// all lanes; it is converted to doubles, multiplied by the tap (the same for
// all lanes) and added to the lanes' sums. Each lane of a vector is its own
// sum, built in ascending tap order with a multiply and a separate add, so
// the results are the bits of the plain loop. No fused multiply-add is ever
// used: these functions are compiled for SSE2 and AVX2 only.
#include "resample/polyphase.h"

#if defined(AUDIOCONVERTER_X86_KERNELS)

#include <immintrin.h>

#include <cstddef>

namespace audioconverter {

void polyphase_period_lanes_sse2(const resampler_state &r, const int32_t *const input[polyphase_lanes],
                                 int32_t *const output[polyphase_lanes]) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const __m128d last_tap = _mm_set1_pd(h[size_t{polyphase_taps} * L]);
    const __m128d low = _mm_set1_pd(-2147483648.0);
    const __m128d high = _mm_set1_pd(2147483647.0);
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t k = 0; k < L; ++k) {
        const int32_t *x0 = input[0] + frame, *x1 = input[1] + frame;
        const int32_t *x2 = input[2] + frame, *x3 = input[3] + frame;
        const double *tap = h + phase;
        __m128d sum01 = _mm_setzero_pd();
        __m128d sum23 = _mm_setzero_pd();
        for (uint32_t m = 0; m < polyphase_taps; m += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + m));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x1 + m));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x2 + m));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x3 + m));
            const __m128i ab_low = _mm_unpacklo_epi32(a, b);  // a0 b0 a1 b1
            const __m128i ab_high = _mm_unpackhi_epi32(a, b);  // a2 b2 a3 b3
            const __m128i cd_low = _mm_unpacklo_epi32(c, d);
            const __m128i cd_high = _mm_unpackhi_epi32(c, d);
            __m128d t = _mm_set1_pd(tap[0]);
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(_mm_cvtepi32_pd(ab_low), t));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(_mm_cvtepi32_pd(cd_low), t));
            t = _mm_set1_pd(tap[L]);
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(ab_low, 8)), t));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(cd_low, 8)), t));
            t = _mm_set1_pd(tap[size_t{2} * L]);
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(_mm_cvtepi32_pd(ab_high), t));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(_mm_cvtepi32_pd(cd_high), t));
            t = _mm_set1_pd(tap[size_t{3} * L]);
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(ab_high, 8)), t));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(cd_high, 8)), t));
            tap += size_t{4} * L;
        }
        if (phase == 0) {
            const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x0[polyphase_taps]),
                                                  _mm_cvtsi32_si128(x1[polyphase_taps]));
            const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x2[polyphase_taps]),
                                                  _mm_cvtsi32_si128(x3[polyphase_taps]));
            sum01 = _mm_add_pd(sum01, _mm_mul_pd(_mm_cvtepi32_pd(ab), last_tap));
            sum23 = _mm_add_pd(sum23, _mm_mul_pd(_mm_cvtepi32_pd(cd), last_tap));
        }
        const __m128i out01 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum01, low), high));
        const __m128i out23 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(sum23, low), high));
        output[0][k] = _mm_cvtsi128_si32(out01);
        output[1][k] = _mm_cvtsi128_si32(_mm_srli_si128(out01, 4));
        output[2][k] = _mm_cvtsi128_si32(out23);
        output[3][k] = _mm_cvtsi128_si32(_mm_srli_si128(out23, 4));
        step.advance(frame, phase);
    }
}

__attribute__((target("avx2"))) void polyphase_period_lanes_avx2(const resampler_state &r,
                                                                 const int32_t *const input[polyphase_lanes],
                                                                 int32_t *const output[polyphase_lanes]) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const __m256d last_tap = _mm256_set1_pd(h[size_t{polyphase_taps} * L]);
    const __m256d low = _mm256_set1_pd(-2147483648.0);
    const __m256d high = _mm256_set1_pd(2147483647.0);
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t k = 0; k < L; ++k) {
        const int32_t *x0 = input[0] + frame, *x1 = input[1] + frame;
        const int32_t *x2 = input[2] + frame, *x3 = input[3] + frame;
        const double *tap = h + phase;
        __m256d sum = _mm256_setzero_pd();
        for (uint32_t m = 0; m < polyphase_taps; m += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + m));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x1 + m));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x2 + m));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x3 + m));
            const __m128i ab_low = _mm_unpacklo_epi32(a, b);
            const __m128i cd_low = _mm_unpacklo_epi32(c, d);
            const __m128i ab_high = _mm_unpackhi_epi32(a, b);
            const __m128i cd_high = _mm_unpackhi_epi32(c, d);
            // Tap m + i of the four lanes: a_i b_i c_i d_i.
            const __m128i tap0 = _mm_unpacklo_epi64(ab_low, cd_low);
            const __m128i tap1 = _mm_unpackhi_epi64(ab_low, cd_low);
            const __m128i tap2 = _mm_unpacklo_epi64(ab_high, cd_high);
            const __m128i tap3 = _mm_unpackhi_epi64(ab_high, cd_high);
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtepi32_pd(tap0), _mm256_broadcast_sd(tap)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtepi32_pd(tap1), _mm256_broadcast_sd(tap + L)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtepi32_pd(tap2), _mm256_broadcast_sd(tap + size_t{2} * L)));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtepi32_pd(tap3), _mm256_broadcast_sd(tap + size_t{3} * L)));
            tap += size_t{4} * L;
        }
        if (phase == 0) {
            const __m128i last = _mm_set_epi32(x3[polyphase_taps], x2[polyphase_taps], x1[polyphase_taps],
                                               x0[polyphase_taps]);
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtepi32_pd(last), last_tap));
        }
        const __m128i out = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(sum, low), high));
        output[0][k] = _mm_cvtsi128_si32(out);
        output[1][k] = _mm_extract_epi32(out, 1);
        output[2][k] = _mm_extract_epi32(out, 2);
        output[3][k] = _mm_extract_epi32(out, 3);
        step.advance(frame, phase);
    }
}

}  // namespace audioconverter

#endif
