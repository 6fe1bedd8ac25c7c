// Vector lane loops for x86: four lanes that share every tap, one vector
// element per lane.
//
// The block loops first convert the lanes' input window to doubles, stored
// lane by lane for each frame, so that a tap then costs one load of the four
// lanes' samples, a multiply and an add. Outputs k of consecutive periods
// share every tap, so the block is walked phase by phase, and at each phase
// the output of up to eight periods is summed side by side: one tap load
// serves them all, and eight independent sums hide the latency of the adds.
// A block of only a few periods (long periods, large M) sums a few
// consecutive phases of each of them side by side instead. The period loops, for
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

// The outputs of R consecutive phases of a period (phase r: window w[r],
// taps from taps[r], on an input frame when on_frame[r], written at
// index[r]) for P consecutive periods of the four lanes: period i reads its
// window `stride` doubles after period i - 1 and writes `out_stride`
// samples after it. The R * P sums run side by side, so the adds of one do
// not wait for those of another, and every tap load serves P of them; each
// sum still adds its own taps in ascending order.
struct phase_set {
    const double *w;
    const double *taps;
    size_t index;
    bool on_frame;
};

template <unsigned R, unsigned P>
void phase_group_sse2(const phase_set *set, size_t stride, uint32_t L, double last_tap,
                      int32_t *const output[polyphase_lanes], size_t out_stride) {
    __m128d s01[R][P], s23[R][P];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) s01[r][i] = s23[r][i] = _mm_setzero_pd();
    for (uint32_t m = 0; m < polyphase_taps; ++m) {
#pragma GCC unroll 8
        for (unsigned r = 0; r < R; ++r) {
            const __m128d t = _mm_set1_pd(set[r].taps[size_t{m} * L]);
            const double *wm = set[r].w + 4 * size_t{m};
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i) {
                s01[r][i] = _mm_add_pd(s01[r][i], _mm_mul_pd(_mm_load_pd(wm + i * stride), t));
                s23[r][i] = _mm_add_pd(s23[r][i], _mm_mul_pd(_mm_load_pd(wm + i * stride + 2), t));
            }
        }
    }
    const __m128d last = _mm_set1_pd(last_tap);
    const __m128d low = _mm_set1_pd(-2147483648.0);
    const __m128d high = _mm_set1_pd(2147483647.0);
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        if (set[r].on_frame) {
            const double *wm = set[r].w + 4 * size_t{polyphase_taps};
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i) {
                s01[r][i] = _mm_add_pd(s01[r][i], _mm_mul_pd(_mm_load_pd(wm + i * stride), last));
                s23[r][i] = _mm_add_pd(s23[r][i], _mm_mul_pd(_mm_load_pd(wm + i * stride + 2), last));
            }
        }
        alignas(16) int32_t out[4 * P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            const __m128i v01 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(s01[r][i], low), high));
            const __m128i v23 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(s23[r][i], low), high));
            _mm_store_si128(reinterpret_cast<__m128i *>(out + 4 * i), _mm_unpacklo_epi64(v01, v23));
        }
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            const size_t at = set[r].index + i * out_stride;
            output[0][at] = out[4 * i];
            output[1][at] = out[4 * i + 1];
            output[2][at] = out[4 * i + 2];
            output[3][at] = out[4 * i + 3];
        }
    }
}

template <unsigned R, unsigned P>
__attribute__((target("avx2"))) void phase_group_avx2(const phase_set *set, size_t stride, uint32_t L,
                                                      double last_tap, int32_t *const output[polyphase_lanes],
                                                      size_t out_stride) {
    __m256d s[R][P];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) s[r][i] = _mm256_setzero_pd();
    const double *w[R][P];
    const double *taps[R];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        taps[r] = set[r].taps;
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) w[r][i] = set[r].w + i * stride;
    }
    for (size_t m = 0; m < 4 * polyphase_taps; m += 4) {
#pragma GCC unroll 8
        for (unsigned r = 0; r < R; ++r) {
            const __m256d t = _mm256_broadcast_sd(taps[r]);
            taps[r] += L;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i)
                s[r][i] = _mm256_add_pd(s[r][i], _mm256_mul_pd(_mm256_load_pd(w[r][i] + m), t));
        }
    }
    const __m256d last = _mm256_set1_pd(last_tap);
    const __m256d low = _mm256_set1_pd(-2147483648.0);
    const __m256d high = _mm256_set1_pd(2147483647.0);
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        if (set[r].on_frame) {
            const double *wm = set[r].w + 4 * size_t{polyphase_taps};
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i)
                s[r][i] = _mm256_add_pd(s[r][i], _mm256_mul_pd(_mm256_load_pd(wm + i * stride), last));
        }
        alignas(16) int32_t out[4 * P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i)
            _mm_store_si128(reinterpret_cast<__m128i *>(out + 4 * i),
                            _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(s[r][i], low), high)));
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            const size_t at = set[r].index + i * out_stride;
            output[0][at] = out[4 * i];
            output[1][at] = out[4 * i + 1];
            output[2][at] = out[4 * i + 2];
            output[3][at] = out[4 * i + 3];
        }
    }
}

// What a block loop needs beyond the window: the filter, and how far a
// period moves in the window and in the output.
struct block_walk {
    const double *h;
    uint32_t L;
    double last_tap;
    size_t stride;  // doubles: 4 * M
    phase_stepper step;
};

// The group loops of one instruction set.
struct sse2_groups {
    template <unsigned R, unsigned P>
    static void run(const phase_set *set, const block_walk &b, int32_t *const output[polyphase_lanes]) {
        phase_group_sse2<R, P>(set, b.stride, b.L, b.last_tap, output, b.L);
    }
};
struct avx2_groups {
    template <unsigned R, unsigned P>
    static void run(const phase_set *set, const block_walk &b, int32_t *const output[polyphase_lanes]) {
        phase_group_avx2<R, P>(set, b.stride, b.L, b.last_tap, output, b.L);
    }
};

// The phases `set` (R of them) for the block's periods: P at a time, then
// those left over one at a time.
template <class Groups, unsigned R, unsigned P>
void walk_periods(const phase_set *set, const block_walk &b, int32_t *const output[polyphase_lanes],
                  uint32_t periods) {
    uint32_t g = 0;
    for (; g + P <= periods; g += P) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L, set[r].on_frame};
        Groups::template run<R, P>(moved, b, output);
    }
    for (; g < periods; ++g) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L, set[r].on_frame};
        Groups::template run<R, 1>(moved, b, output);
    }
}

// The block's L phases, R at a time, then those left over one at a time,
// each for all the block's periods.
template <class Groups, unsigned R, unsigned P>
void walk_block(const block_walk &b, const double *window, int32_t *const output[polyphase_lanes],
                uint32_t periods) {
    uint64_t frame = 0;
    uint32_t phase = 0;
    uint32_t k = 0;
    for (; k + R <= b.L; k += R) {
        phase_set set[R];
        for (unsigned r = 0; r < R; ++r) {
            set[r] = {window + 4 * frame, b.h + phase, k + r, phase == 0};
            b.step.advance(frame, phase);
        }
        walk_periods<Groups, R, P>(set, b, output, periods);
    }
    for (; k < b.L; ++k) {
        const phase_set one = {window + 4 * frame, b.h + phase, k, phase == 0};
        b.step.advance(frame, phase);
        walk_periods<Groups, 1, P>(&one, b, output, periods);
    }
}

block_walk walk_of(const resampler_state &r) {
    return {r.coefficients, r.up_factor, r.coefficients[size_t{polyphase_taps} * r.up_factor],
            4 * size_t{r.down_factor}, stepper_of(r)};
}

}  // namespace

// About eight sums in flight (four with SSE2, each taking two registers):
// many periods of one phase when the block has them, several phases of a
// few periods when it does not.
void polyphase_block_lanes_sse2(const resampler_state &r, const int32_t *const input[polyphase_lanes],
                                int32_t *const output[polyphase_lanes], uint32_t periods) {
    alignas(32) double window[polyphase_window_frames * polyphase_lanes];
    convert_window_sse2(input, window_frames(r, periods), window);
    const block_walk b = walk_of(r);
    if (periods >= 4)
        walk_block<sse2_groups, 1, 4>(b, window, output, periods);
    else if (periods >= 2)
        walk_block<sse2_groups, 2, 2>(b, window, output, periods);
    else
        walk_block<sse2_groups, 4, 1>(b, window, output, periods);
}

__attribute__((target("avx2"))) void polyphase_block_lanes_avx2(const resampler_state &r,
                                                                const int32_t *const input[polyphase_lanes],
                                                                int32_t *const output[polyphase_lanes],
                                                                uint32_t periods) {
    alignas(32) double window[polyphase_window_frames * polyphase_lanes];
    convert_window_avx2(input, window_frames(r, periods), window);
    const block_walk b = walk_of(r);
    if (periods >= 8)
        walk_block<avx2_groups, 1, 8>(b, window, output, periods);
    else if (periods >= 4)
        walk_block<avx2_groups, 2, 4>(b, window, output, periods);
    else if (periods == 3)
        walk_block<avx2_groups, 3, 3>(b, window, output, periods);
    else if (periods == 2)
        walk_block<avx2_groups, 4, 2>(b, window, output, periods);
    else
        walk_block<avx2_groups, 4, 1>(b, window, output, periods);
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
