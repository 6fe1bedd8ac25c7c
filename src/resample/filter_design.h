// The design of the prototype filter, tap by tap and in lanes.
//
// Each tap pair i costs a window value (the Bessel function I0 at
// beta * sqrt(1 - (i/c)^2)), a sine and a division. The plain loop does them
// one tap at a time and is the definition. The lane versions work on 2, 4 or
// 8 consecutive taps at once, one vector element per tap: every element runs
// the same operations in the same order as the plain loop (IEEE division,
// multiplication, addition and square root are correctly rounded, so each
// element gets the same bits). Each element of the Bessel series keeps its
// own term and sum and stops at its own term. The sines are the C
// library's bits: one call per tap, except in the eight-lane loop, which
// takes whole blocks from tap_sines.h where the C library's bound is known.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/architecture.h"
#include "resample/resample_kernels.h"

namespace audioconverter {

// The window: the modified Bessel function I0 by its power series, sum
// over k of ((x / 2)^k / k!)^2, truncated as soon as a term (x / 2)^k / k!
// falls to 10^-4 of the sum.
double bessel_i0(double x);

// What every tap of one design shares, formed once.
struct kaiser_plan {
    int32_t centre;  // c = tap_count / 2
    int32_t last;    // the last i of the pairs h[c - i], h[c + i]: c, or c - 1 for an even count
    double beta;
    double divisor;  // (I0(beta) * pi) / gain
    double step;     // cutoff * 2 pi
};

// Forms the plan and writes the centre tap; a count of 0 or less writes
// nothing and plans no pair.
kaiser_plan plan_kaiser_sinc(double *coefficients, int32_t tap_count, double beta, double cutoff,
                             uint32_t gain);

// Writes the pair of taps at distance i from the centre.
inline void design_kaiser_tap(const kaiser_plan &plan, double *coefficients, int32_t i) {
    const double r = static_cast<double>(i) / static_cast<double>(plan.centre);
    double v = bessel_i0(std::sqrt(1.0 - r * r) * plan.beta) *
               std::sin(static_cast<double>(i) * plan.step);
    v = v / (static_cast<double>(i) * plan.divisor);
    coefficients[plan.centre + i] = v;
    coefficients[plan.centre - i] = v;
}

// Writes `tap_count` taps (odd) of a sinc low-pass with cutoff `cutoff` (in
// cycles per sample) and gain `gain`, shaped by a Kaiser window of `beta`,
// by the plain loop: one tap pair after the other. The definition.
void design_kaiser_sinc_reference(double *coefficients, int32_t tap_count, double beta,
                                  double cutoff, uint32_t gain);

// Lane versions, each a kaiser_design that the rows of the kernel registry
// name. Two lanes are present on every processor of the architectures with
// vector units this library knows (SSE2 on x86-64, NEON on AArch64;
// elsewhere the compiler splits them into scalar operations); four (AVX2)
// and eight (AVX-512) only where the processor reports them.
void design_kaiser_sinc_lanes2(double *coefficients, int32_t tap_count, double beta, double cutoff,
                               uint32_t gain);
#if defined(AUDIOCONVERTER_X86)
void design_kaiser_sinc_avx2(double *coefficients, int32_t tap_count, double beta, double cutoff,
                             uint32_t gain);
void design_kaiser_sinc_avx512(double *coefficients, int32_t tap_count, double beta, double cutoff,
                               uint32_t gain);
#endif

}  // namespace audioconverter
