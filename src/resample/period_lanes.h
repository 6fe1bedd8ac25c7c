// The resampler's single-period loops: one period a lane, four consecutive
// frames of every lane loaded and transposed per four taps, converted as
// they go (windows too long to convert once, or too short to pay for it).
//
// Included by resample/polyphase_lanes.h only, in a lane file after its
// target switch.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

#include "resample/lanes_common.h"

namespace audioconverter {
namespace {

template <class V>
void period_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[]) {
    constexpr unsigned W = V::width;
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const typename V::doubles last_tap = V::splat(h[size_t{polyphase_taps} * L]);
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t k = 0; k < L; ++k) {
        const double *tap = h + phase;
        typename V::doubles sum = V::zero();
        for (uint32_t m = 0; m < polyphase_taps; m += 4) {
            // Taps m .. m + 3 of every lane.
            typename V::ints t[4];
            V::four_taps(input, frame + m, t);
            sum = V::add(sum, V::mul(V::to_doubles(t[0]), V::splat(tap[0])));
            sum = V::add(sum, V::mul(V::to_doubles(t[1]), V::splat(tap[L])));
            sum = V::add(sum, V::mul(V::to_doubles(t[2]), V::splat(tap[size_t{2} * L])));
            sum = V::add(sum, V::mul(V::to_doubles(t[3]), V::splat(tap[size_t{3} * L])));
            tap += size_t{4} * L;
        }
        if (phase == 0)
            sum = V::add(sum, V::mul(V::to_doubles(V::gather_ints(input, frame + polyphase_taps)),
                                     last_tap));
        alignas(32) int32_t out[W];
        V::store_ints(out, sum_to_samples<V>(sum));
#pragma GCC unroll 8
        for (unsigned lane = 0; lane < W; ++lane) output[lane][k] = out[lane];
        step.advance(frame, phase);
    }
}

}  // namespace
}  // namespace audioconverter
