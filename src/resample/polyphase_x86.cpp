// Vector lane loops for x86: four lanes that share every tap, one vector
// element per lane.
//
// The block loops first convert the lanes' input window to doubles, stored
// lane by lane for each frame, so that a tap then costs one load of the four
// lanes' samples, one load of the tap, a multiply and an add; two outputs
// are kept in flight to hide the latency of the adds. The period loops, for
// windows too long to convert or too short to pay for it, load four
// consecutive samples of each lane and transpose them, converting as they
// go.
//
// Each element of a vector is its own sum, built in ascending tap order with
// a multiply and a separate add, so the results are the bits of the plain
// loop. No fused multiply-add is ever used: these functions are compiled for
// SSE2 and AVX2 only.
#include "resample/polyphase.h"

#if defined(AUDIOCONVERTER_X86_KERNELS)

#include <immintrin.h>

#include <cstddef>

namespace audioconverter {
namespace {

// The frames that `periods` periods reach: up to the last tap of the last
// output, never beyond (at most periods * M + 40).
uint32_t window_frames(const resampler_state &r, uint32_t periods) {
    const uint64_t last_output = uint64_t{periods} * r.up_factor - 1;
    return static_cast<uint32_t>((last_output * r.down_factor + r.tap_count - 1) / r.up_factor + 1);
}

// Frame j of lane i at window[4 * j + i].
void convert_window_sse2(const int32_t *const input[polyphase_lanes], uint32_t frames, double *window) {
    const int32_t *x0 = input[0], *x1 = input[1], *x2 = input[2], *x3 = input[3];
    for (uint32_t j = 0; j < frames; ++j) {
        const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x0[j]), _mm_cvtsi32_si128(x1[j]));
        const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x2[j]), _mm_cvtsi32_si128(x3[j]));
        _mm_store_pd(window + 4 * size_t{j}, _mm_cvtepi32_pd(ab));
        _mm_store_pd(window + 4 * size_t{j} + 2, _mm_cvtepi32_pd(cd));
    }
}

__attribute__((target("avx2"))) void convert_window_avx2(const int32_t *const input[polyphase_lanes],
                                                         uint32_t frames, double *window) {
    const int32_t *x0 = input[0], *x1 = input[1], *x2 = input[2], *x3 = input[3];
    uint32_t j = 0;
    for (; j + 4 <= frames; j += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x0 + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x1 + j));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x2 + j));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x3 + j));
        const __m128i ab_low = _mm_unpacklo_epi32(a, b), ab_high = _mm_unpackhi_epi32(a, b);
        const __m128i cd_low = _mm_unpacklo_epi32(c, d), cd_high = _mm_unpackhi_epi32(c, d);
        double *w = window + 4 * size_t{j};
        _mm256_store_pd(w, _mm256_cvtepi32_pd(_mm_unpacklo_epi64(ab_low, cd_low)));
        _mm256_store_pd(w + 4, _mm256_cvtepi32_pd(_mm_unpackhi_epi64(ab_low, cd_low)));
        _mm256_store_pd(w + 8, _mm256_cvtepi32_pd(_mm_unpacklo_epi64(ab_high, cd_high)));
        _mm256_store_pd(w + 12, _mm256_cvtepi32_pd(_mm_unpackhi_epi64(ab_high, cd_high)));
    }
    for (; j < frames; ++j)
        _mm256_store_pd(window + 4 * size_t{j}, _mm256_cvtepi32_pd(_mm_set_epi32(x3[j], x2[j], x1[j], x0[j])));
}

}  // namespace

void polyphase_block_lanes_sse2(const resampler_state &r, const int32_t *const input[polyphase_lanes],
                                int32_t *const output[polyphase_lanes], uint32_t periods) {
    alignas(32) double window[polyphase_window_frames * polyphase_lanes];
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    convert_window_sse2(input, window_frames(r, periods), window);
    const __m128d last_tap = _mm_set1_pd(h[size_t{polyphase_taps} * L]);
    const __m128d low = _mm_set1_pd(-2147483648.0);
    const __m128d high = _mm_set1_pd(2147483647.0);
    const phase_stepper step = stepper_of(r);
    const uint32_t outputs = periods * L;
    uint64_t frame = 0;
    uint32_t phase = 0;
    uint32_t k = 0;
    for (; k < outputs; k += 2) {
        // Outputs k and k + 1 (when there is one): sums a and b, each held
        // as lanes 0-1 and 2-3.
        const bool pair = k + 1 < outputs;
        const double *wa = window + 4 * frame;
        const double *ta = h + phase;
        const bool a_on_frame = phase == 0;
        step.advance(frame, phase);
        const double *wb = pair ? window + 4 * frame : wa;
        const double *tb = pair ? h + phase : ta;
        const bool b_on_frame = phase == 0;
        if (pair) step.advance(frame, phase);
        __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
        __m128d b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd();
        for (uint32_t m = 0; m < polyphase_taps; ++m) {
            const __m128d tap_a = _mm_set1_pd(*ta);
            const __m128d tap_b = _mm_set1_pd(*tb);
            a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_load_pd(wa), tap_a));
            a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_load_pd(wa + 2), tap_a));
            b01 = _mm_add_pd(b01, _mm_mul_pd(_mm_load_pd(wb), tap_b));
            b23 = _mm_add_pd(b23, _mm_mul_pd(_mm_load_pd(wb + 2), tap_b));
            wa += 4;
            wb += 4;
            ta += L;
            tb += L;
        }
        if (a_on_frame) {
            a01 = _mm_add_pd(a01, _mm_mul_pd(_mm_load_pd(wa), last_tap));
            a23 = _mm_add_pd(a23, _mm_mul_pd(_mm_load_pd(wa + 2), last_tap));
        }
        const __m128i out_a01 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(a01, low), high));
        const __m128i out_a23 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(a23, low), high));
        output[0][k] = _mm_cvtsi128_si32(out_a01);
        output[1][k] = _mm_cvtsi128_si32(_mm_srli_si128(out_a01, 4));
        output[2][k] = _mm_cvtsi128_si32(out_a23);
        output[3][k] = _mm_cvtsi128_si32(_mm_srli_si128(out_a23, 4));
        if (!pair) break;
        if (b_on_frame) {
            b01 = _mm_add_pd(b01, _mm_mul_pd(_mm_load_pd(wb), last_tap));
            b23 = _mm_add_pd(b23, _mm_mul_pd(_mm_load_pd(wb + 2), last_tap));
        }
        const __m128i out_b01 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(b01, low), high));
        const __m128i out_b23 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(b23, low), high));
        output[0][k + 1] = _mm_cvtsi128_si32(out_b01);
        output[1][k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(out_b01, 4));
        output[2][k + 1] = _mm_cvtsi128_si32(out_b23);
        output[3][k + 1] = _mm_cvtsi128_si32(_mm_srli_si128(out_b23, 4));
    }
}

__attribute__((target("avx2"))) void polyphase_block_lanes_avx2(const resampler_state &r,
                                                                const int32_t *const input[polyphase_lanes],
                                                                int32_t *const output[polyphase_lanes],
                                                                uint32_t periods) {
    alignas(32) double window[polyphase_window_frames * polyphase_lanes];
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    convert_window_avx2(input, window_frames(r, periods), window);
    const __m256d last_tap = _mm256_set1_pd(h[size_t{polyphase_taps} * L]);
    const __m256d low = _mm256_set1_pd(-2147483648.0);
    const __m256d high = _mm256_set1_pd(2147483647.0);
    const phase_stepper step = stepper_of(r);
    const uint32_t outputs = periods * L;
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t k = 0; k < outputs; k += 2) {
        // Outputs k and k + 1 (when there is one), sums a and b.
        const bool pair = k + 1 < outputs;
        const double *wa = window + 4 * frame;
        const double *ta = h + phase;
        const bool a_on_frame = phase == 0;
        step.advance(frame, phase);
        const double *wb = pair ? window + 4 * frame : wa;
        const double *tb = pair ? h + phase : ta;
        const bool b_on_frame = phase == 0;
        if (pair) step.advance(frame, phase);
        __m256d a = _mm256_setzero_pd();
        __m256d b = _mm256_setzero_pd();
        for (uint32_t m = 0; m < polyphase_taps; ++m) {
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_load_pd(wa), _mm256_broadcast_sd(ta)));
            b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_load_pd(wb), _mm256_broadcast_sd(tb)));
            wa += 4;
            wb += 4;
            ta += L;
            tb += L;
        }
        if (a_on_frame) a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_load_pd(wa), last_tap));
        const __m128i out_a = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(a, low), high));
        output[0][k] = _mm_cvtsi128_si32(out_a);
        output[1][k] = _mm_extract_epi32(out_a, 1);
        output[2][k] = _mm_extract_epi32(out_a, 2);
        output[3][k] = _mm_extract_epi32(out_a, 3);
        if (!pair) break;
        if (b_on_frame) b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_load_pd(wb), last_tap));
        const __m128i out_b = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(b, low), high));
        output[0][k + 1] = _mm_cvtsi128_si32(out_b);
        output[1][k + 1] = _mm_extract_epi32(out_b, 1);
        output[2][k + 1] = _mm_extract_epi32(out_b, 2);
        output[3][k + 1] = _mm_extract_epi32(out_b, 3);
    }
}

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
