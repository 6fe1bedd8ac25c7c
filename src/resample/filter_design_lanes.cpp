// The filter design in lanes: 2, 4 or 8 consecutive tap pairs at once.
//
// A block of taps i .. i + W - 1 forms, element by element, the plain loop's
// r = i / c, the window argument sqrt(1 - r * r) * beta, the Bessel series,
// the sine's argument i * step, the product with the sine and the division
// by i * divisor. The fixed filter's series runs until every element has
// stopped; an element that has stopped keeps its sum while the others go
// on, so each ends at its own term, as it would alone. The sines are the C
// library's bits. With two and four lanes they are its calls, one per tap,
// between the vector work: the divisions of the Bessel series bound those
// loops, and the calls run beside them. With eight lanes the series costs a
// quarter as much per tap, so there the calls would be most of the time:
// whole blocks of 64 taps take their sines from tap_sines.h, which calls
// the C library only for the few it cannot settle. Taps that fill no vector are left to the
// plain loop's tap function.
#include "resample/filter_design.h"
#include "resample/tap_sines.h"

#if defined(AUDIOCONVERTER_X86)
#include <immintrin.h>
#endif

namespace audioconverter {
namespace {

// --- Two lanes, by the compiler's generic vectors -------------------------

using f64x2 = double __attribute__((vector_size(16)));
using i64x2 = int64_t __attribute__((vector_size(16)));

f64x2 select2(i64x2 mask, f64x2 if_set, f64x2 if_clear) {
    const i64x2 bits =
        (mask & __builtin_bit_cast(i64x2, if_set)) | (~mask & __builtin_bit_cast(i64x2, if_clear));
    return __builtin_bit_cast(f64x2, bits);
}

f64x2 bessel_i0_lanes2(f64x2 x) {
    const f64x2 half = x * 0.5;
    f64x2 sum = {1.0, 1.0};
    f64x2 term = {1.0, 1.0};
    f64x2 k = {1.0, 1.0};
    f64x2 result = sum;
    i64x2 active = {-1, -1};
    do {
        term = term * (half / k);
        k = k + 1.0;
        sum = sum + term * term;
        result = select2(active, sum, result);
        active = active & (term > sum * 0.0001);
    } while ((active[0] | active[1]) != 0);
    return result;
}

}  // namespace

void design_kaiser_sinc_lanes2(double *coefficients, int32_t tap_count, double beta, double cutoff,
                               uint32_t gain) {
    const kaiser_plan plan = plan_kaiser_sinc(coefficients, tap_count, beta, cutoff, gain);
    double *const centre = coefficients + plan.centre;
    const double c = static_cast<double>(plan.centre);
    int32_t i = 1;
    for (; i + 1 <= plan.last; i += 2) {
        const f64x2 index = {static_cast<double>(i), static_cast<double>(i + 1)};
        const f64x2 r = index / c;
        const f64x2 root = 1.0 - r * r;
        const f64x2 x = f64x2{std::sqrt(root[0]), std::sqrt(root[1])} * plan.beta;
        const f64x2 angle = index * plan.step;
        const f64x2 sine = {std::sin(angle[0]), std::sin(angle[1])};
        f64x2 v = bessel_i0_lanes2(x) * sine;
        v = v / (index * plan.divisor);
        centre[i] = v[0];
        centre[i + 1] = v[1];
        centre[-i] = v[0];
        centre[-i - 1] = v[1];
    }
    for (; i <= plan.last; ++i) design_kaiser_tap(plan, coefficients, i);
}

#if defined(AUDIOCONVERTER_X86)

// --- Four lanes, AVX2 -------------------------------------------------------

namespace {

__attribute__((target("avx2"))) __m256d bessel_i0_avx2(__m256d x) {
    const __m256d half = _mm256_mul_pd(x, _mm256_set1_pd(0.5));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d fraction = _mm256_set1_pd(0.0001);
    __m256d sum = one;
    __m256d term = one;
    __m256d k = one;
    __m256d result = one;
    __m256d active = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    do {
        term = _mm256_mul_pd(term, _mm256_div_pd(half, k));
        k = _mm256_add_pd(k, one);
        sum = _mm256_add_pd(sum, _mm256_mul_pd(term, term));
        result = _mm256_blendv_pd(result, sum, active);
        active =
            _mm256_and_pd(active, _mm256_cmp_pd(term, _mm256_mul_pd(sum, fraction), _CMP_GT_OQ));
    } while (_mm256_movemask_pd(active) != 0);
    return result;
}

}  // namespace

__attribute__((target("avx2"))) void design_kaiser_sinc_avx2(double *coefficients,
                                                             int32_t tap_count, double beta,
                                                             double cutoff, uint32_t gain) {
    const kaiser_plan plan = plan_kaiser_sinc(coefficients, tap_count, beta, cutoff, gain);
    double *const centre = coefficients + plan.centre;
    const __m256d c = _mm256_set1_pd(static_cast<double>(plan.centre));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d lane = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    const auto argument = [&](int32_t i) __attribute__((target("avx2"))) {
        const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), lane);
        const __m256d r = _mm256_div_pd(index, c);
        return _mm256_mul_pd(_mm256_sqrt_pd(_mm256_sub_pd(one, _mm256_mul_pd(r, r))),
                             _mm256_set1_pd(plan.beta));
    };
    const auto finish = [&](int32_t i, __m256d shape, __m256d sine)
        __attribute__((target("avx2"))) {
        const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), lane);
        __m256d v = _mm256_mul_pd(shape, sine);
        v = _mm256_div_pd(v, _mm256_mul_pd(index, _mm256_set1_pd(plan.divisor)));
        _mm256_storeu_pd(centre + i, v);
        _mm256_storeu_pd(centre - i - 3, _mm256_permute4x64_pd(v, 0x1B));
    };
    int32_t i = 1;
    for (; i + 3 <= plan.last; i += 4) {
        const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), lane);
        alignas(32) double angle[4];
        _mm256_store_pd(angle, _mm256_mul_pd(index, _mm256_set1_pd(plan.step)));
        for (double &a : angle) a = std::sin(a);
        finish(i, bessel_i0_avx2(argument(i)), _mm256_load_pd(angle));
    }
    for (; i <= plan.last; ++i) design_kaiser_tap(plan, coefficients, i);
}

// --- Eight lanes, AVX-512 ---------------------------------------------------

namespace {

using f64x8 = double __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) __m512d bessel_i0_avx512(__m512d x) {
    const __m512d half = _mm512_mul_pd(x, _mm512_set1_pd(0.5));
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d fraction = _mm512_set1_pd(0.0001);
    __m512d sum = one;
    __m512d term = one;
    __m512d k = one;
    __m512d result = one;
    __mmask8 active = 0xFF;
    do {
        term = _mm512_mul_pd(term, _mm512_div_pd(half, k));
        k = _mm512_add_pd(k, one);
        sum = _mm512_add_pd(sum, _mm512_mul_pd(term, term));
        result = _mm512_mask_mov_pd(result, active, sum);
        active = _mm512_mask_cmp_pd_mask(active, term, _mm512_mul_pd(sum, fraction), _CMP_GT_OQ);
    } while (active != 0);
    return result;
}

}  // namespace

__attribute__((target("avx512f"))) void design_kaiser_sinc_avx512(double *coefficients,
                                                                  int32_t tap_count, double beta,
                                                                  double cutoff, uint32_t gain) {
    const kaiser_plan plan = plan_kaiser_sinc(coefficients, tap_count, beta, cutoff, gain);
    double *const centre = coefficients + plan.centre;
    const __m512d c = _mm512_set1_pd(static_cast<double>(plan.centre));
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d lane = _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    const __m512i reverse = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    // The zero-masked forms with every lane set: the plain forms start from
    // an undefined vector that GCC 12 takes for an uninitialised one.
    const __mmask8 all = 0xFF;
    const auto argument = [&](int32_t i) __attribute__((target("avx512f"))) {
        const __m512d index = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)), lane);
        const __m512d r = _mm512_div_pd(index, c);
        return _mm512_mul_pd(_mm512_maskz_sqrt_pd(all, _mm512_sub_pd(one, _mm512_mul_pd(r, r))),
                             _mm512_set1_pd(plan.beta));
    };
    const auto finish = [&](int32_t i, __m512d shape, __m512d sine)
        __attribute__((target("avx512f"))) {
        const __m512d index = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)), lane);
        __m512d v = _mm512_mul_pd(shape, sine);
        v = _mm512_div_pd(v, _mm512_mul_pd(index, _mm512_set1_pd(plan.divisor)));
        _mm512_storeu_pd(centre + i, v);
        _mm512_storeu_pd(centre - i - 7, _mm512_maskz_permutexvar_pd(all, reverse, v));
    };
    const auto eight_taps = [&](int32_t i, __m512d sine) __attribute__((target("avx512f"))) {
        finish(i, bessel_i0_avx512(argument(i)), sine);
    };
    // Whole blocks of 64 taps take their sines from the angle sums, eight
    // lanes at a time; the taps after them, and every tap where the sums do
    // not apply, call the C library.
    tap_sines::sine_blocks sines;
    tap_sines::start_sine_blocks(sines, plan.step, plan.last);
    int32_t i = 1;
    for (; sines.fast && i + tap_sines::block - 1 <= sines.last; i += tap_sines::block) {
        alignas(64) double block_sines[tap_sines::block];
        tap_sines::next_sine_block<f64x8>(sines, i, block_sines);
        for (int32_t k = 0; k < tap_sines::block; k += 8)
            eight_taps(i + k, _mm512_load_pd(block_sines + k));
    }
    for (; i + 7 <= plan.last; i += 8) {
        alignas(64) double angle[8];
        const __m512d index = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)), lane);
        _mm512_store_pd(angle, _mm512_mul_pd(index, _mm512_set1_pd(plan.step)));
        for (double &a : angle) a = std::sin(a);
        eight_taps(i, _mm512_load_pd(angle));
    }
    for (; i <= plan.last; ++i) design_kaiser_tap(plan, coefficients, i);
}

#endif  // AUDIOCONVERTER_X86

}  // namespace audioconverter
