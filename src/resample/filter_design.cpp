// The prototype low-pass of the resampler.
//
// Changing the rate by L/M means, in principle, inserting L - 1 zeros between
// input frames, low-pass filtering at the lower of the two Nyquist
// frequencies and keeping every M-th sample. The low-pass is one long FIR
// filter: a sinc with the cutoff in cycles per sample of the intermediate
// rate, shaped by a Kaiser window (beta 9) whose half-width is 20 input
// frames, and scaled by L so that each of its L polyphase branches passes DC
// with a gain close to 1. The whole table is kept in one piece; the filter
// loop reads every L-th tap.
//
// Every value is formed in a fixed order of double operations, so that the
// taps, and with them every output sample, are the same on every build. The
// plain loop here is the definition; a converter designs with the routine
// of its kernel family's row, the widest lane version the family's
// instruction set has (filter_design_lanes.cpp), which gives the same bits
// in about 60 % of the time with two lanes and 20 % with eight, where most
// sines come from the angle sums of tap_sines.h.
#include "resample/filter_design.h"
#include "resample/resampler.h"

namespace audioconverter {

uint32_t rate_gcd(uint32_t a, uint32_t b) {
    // Euclid by subtraction: while the two differ, the smaller is taken from
    // the larger. A run of subtractions of the same number is done in one
    // step, (a - 1) % b + 1 being what remains of a after taking b from it
    // as long as a > b; the states visited between runs, and the result, are
    // those of the one-at-a-time loop, without its cost of up to 2^32 rounds
    // for rates as far apart as 1 and 4294967295.
    while (a != b) {
        if (a > b)
            a = (a - 1) % b + 1;
        else
            b = (b - 1) % a + 1;
    }
    return a;
}

double bessel_i0(double x) {
    const double half = x * 0.5;
    double sum = 1.0;
    double term = 1.0;
    uint32_t k = 1;
    // The term itself, not its square, is compared with the sum that already
    // holds the new square. Written as "go on while above" so that a NaN
    // argument ends the loop too.
    do {
        term = term * (half / static_cast<double>(k));
        k += 1;
        sum = sum + term * term;
    } while (term > sum * 0.0001);
    return sum;
}

kaiser_plan plan_kaiser_sinc(double *coefficients, int32_t tap_count, double beta, double cutoff,
                             uint32_t gain) {
    constexpr double pi = 3.141592653589793;
    constexpr double two_pi = 6.283185307179586;
    kaiser_plan plan{};
    plan.beta = beta;
    if (tap_count <= 0) return plan;
    const int32_t centre = tap_count / 2;
    const double window_scale = bessel_i0(beta);
    plan.centre = centre;
    // An even count would leave one end tap without its mirror; the pairs
    // stay inside the table whatever the count.
    plan.last = centre + centre < tap_count ? centre : centre - 1;
    plan.divisor = (window_scale * pi) / static_cast<double>(gain);
    plan.step = cutoff * two_pi;
    coefficients[centre] = (cutoff + cutoff) * static_cast<double>(gain);
    return plan;
}

void design_kaiser_sinc_reference(double *coefficients, int32_t tap_count, double beta,
                                  double cutoff, uint32_t gain) {
    const kaiser_plan plan = plan_kaiser_sinc(coefficients, tap_count, beta, cutoff, gain);
    for (int32_t i = 1; i <= plan.last; ++i) design_kaiser_tap(plan, coefficients, i);
}

}  // namespace audioconverter
