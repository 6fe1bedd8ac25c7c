// The NEON lane type: four double lanes in two registers of two. Every
// 64-bit ARM processor has NEON (Advanced SIMD), so this file is compiled
// for the baseline. vmulq and vaddq round once each; the build forbids their
// contraction into a fused multiply-add.
#include "kernels/lanes.h"

#if defined(AUDIOCONVERTER_ARM64)

#include <arm_neon.h>

namespace audioconverter {
namespace {

struct neon_lanes {
    // Eight sums take sixteen of the thirty-two registers.
    static constexpr unsigned width = 4;
    static constexpr unsigned sums_in_flight = 8;
    // The presets' long loops: as AVX-512, whose 32 registers NEON has too,
    // but a vector here takes two of them.
    static constexpr unsigned pair_periods = 4;
    static constexpr unsigned slide_vectors = 12;
    struct doubles {
        float64x2_t low, high;
    };
    using ints = int32x4_t;
    static doubles zero() { return {vdupq_n_f64(0.0), vdupq_n_f64(0.0)}; }
    static doubles splat(double x) { return {vdupq_n_f64(x), vdupq_n_f64(x)}; }
    static doubles load(const double *p) { return {vld1q_f64(p), vld1q_f64(p + 2)}; }
    static doubles load_any(const double *p) { return load(p); }
    static void in_register(doubles &) {}
    // Lane i of the four rows to out[i][at .. at + 3]: a transpose, then a
    // store per lane.
    static void store_four_columns(const ints rows[4], int32_t *const out[], size_t at) {
        const int64x2_t ab_even = vreinterpretq_s64_s32(vtrn1q_s32(rows[0], rows[1]));
        const int64x2_t ab_odd = vreinterpretq_s64_s32(vtrn2q_s32(rows[0], rows[1]));
        const int64x2_t cd_even = vreinterpretq_s64_s32(vtrn1q_s32(rows[2], rows[3]));
        const int64x2_t cd_odd = vreinterpretq_s64_s32(vtrn2q_s32(rows[2], rows[3]));
        vst1q_s32(out[0] + at, vreinterpretq_s32_s64(vtrn1q_s64(ab_even, cd_even)));
        vst1q_s32(out[1] + at, vreinterpretq_s32_s64(vtrn1q_s64(ab_odd, cd_odd)));
        vst1q_s32(out[2] + at, vreinterpretq_s32_s64(vtrn2q_s64(ab_even, cd_even)));
        vst1q_s32(out[3] + at, vreinterpretq_s32_s64(vtrn2q_s64(ab_odd, cd_odd)));
    }
    static void store(double *p, doubles a) {
        vst1q_f64(p, a.low);
        vst1q_f64(p + 2, a.high);
    }
    static doubles add(doubles a, doubles b) {
        return {vaddq_f64(a.low, b.low), vaddq_f64(a.high, b.high)};
    }
    static doubles mul(doubles a, doubles b) {
        return {vmulq_f64(a.low, b.low), vmulq_f64(a.high, b.high)};
    }
    // Four frames of an even number of channels of interleaved words: the
    // 64-bit piece of each pair of channels of frames 0 and 1 in one
    // register, of frames 2 and 3 in another, then the even words of the two
    // and the odd ones. Byte loads: the frames may lie at any address.
    static constexpr bool has_frame_words(unsigned channels) {
        return channels % 2 == 0 && channels <= 8;
    }
    template <unsigned Channels>
    static void frame_words(const uint8_t *p, ints x[Channels]) {
        constexpr size_t frame = 4 * Channels;
        const auto pieces = [p](size_t f, unsigned q) {
            return vreinterpretq_s32_u8(
                vcombine_u8(vld1_u8(p + f * frame + 8 * q), vld1_u8(p + (f + 1) * frame + 8 * q)));
        };
        for (unsigned q = 0; q < Channels / 2; ++q) {
            const int32x4_t early = pieces(0, q), late = pieces(2, q);
            x[2 * q] = vuzp1q_s32(early, late);
            x[2 * q + 1] = vuzp2q_s32(early, late);
        }
    }
    static ints load_ints(const int32_t *p) { return vld1q_s32(p); }
    static void store_ints(int32_t *p, ints a) { vst1q_s32(p, a); }
    static ints gather_ints(const int32_t *const x[], size_t j) {
        const int32_t lanes[4] = {x[0][j], x[1][j], x[2][j], x[3][j]};
        return vld1q_s32(lanes);
    }
    // Four consecutive samples of each lane, transposed: a0 b0 a2 b2,
    // a1 b1 a3 b3, c0 d0 c2 d2, c1 d1 c3 d3, then pairs of those.
    static void four_taps(const int32_t *const x[], size_t j, ints t[4]) {
        const int32x4_t a = vld1q_s32(x[0] + j), b = vld1q_s32(x[1] + j);
        const int32x4_t c = vld1q_s32(x[2] + j), d = vld1q_s32(x[3] + j);
        const int64x2_t ab_even = vreinterpretq_s64_s32(vtrn1q_s32(a, b));
        const int64x2_t ab_odd = vreinterpretq_s64_s32(vtrn2q_s32(a, b));
        const int64x2_t cd_even = vreinterpretq_s64_s32(vtrn1q_s32(c, d));
        const int64x2_t cd_odd = vreinterpretq_s64_s32(vtrn2q_s32(c, d));
        t[0] = vreinterpretq_s32_s64(vtrn1q_s64(ab_even, cd_even));
        t[1] = vreinterpretq_s32_s64(vtrn1q_s64(ab_odd, cd_odd));
        t[2] = vreinterpretq_s32_s64(vtrn2q_s64(ab_even, cd_even));
        t[3] = vreinterpretq_s32_s64(vtrn2q_s64(ab_odd, cd_odd));
    }
    // Through 64-bit integers: both steps are exact.
    static doubles to_doubles(ints a) {
        return {vcvtq_f64_s64(vmovl_s32(vget_low_s32(a))), vcvtq_f64_s64(vmovl_high_s32(a))};
    }
    // The conversion truncates toward zero, saturates at the 64-bit limits
    // and gives 0 for a value that is not a number; the saturating narrowing
    // then limits to the 32-bit range: the reference's rule exactly.
    static ints to_samples(doubles a) {
        return vqmovn_high_s64(vqmovn_s64(vcvtq_s64_f64(a.low)), vcvtq_s64_f64(a.high));
    }
};

}  // namespace
}  // namespace audioconverter

#include "channels/mix_lanes.h"
#include "resample/polyphase_lanes.h"
#include "resample/long_lanes.h"

namespace audioconverter {

namespace {
constexpr polyphase_lane_loops neon_lane_loops = lane_loops_of<neon_lanes>();
}

extern const mix_kernels neon_mix = {
    .mix = mix_lane_kernels<neon_lanes, mix_weights::any>(),
    .mix_bounded = mix_lane_kernels<neon_lanes, mix_weights::bounded>(),
    .mix_words = mix_word_lane_kernels<neon_lanes, mix_weights::any>(),
    .mix_words_bounded = mix_word_lane_kernels<neon_lanes, mix_weights::bounded>(),
};

extern const resample_kernels neon_resample = {
    .filter = planes_by_lanes<neon_lane_loops>,
    .lanes = neon_lane_loops,
    .long_filter = long_planes<neon_lanes>,
};

}  // namespace audioconverter

#endif
