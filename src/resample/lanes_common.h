// What the resampler's lane loops of every route share: sums to samples, the
// frames a block of periods reaches, the conversion of a window of frames
// (lane by lane for each frame), and a count made a constant.
//
// Included by resample/polyphase_lanes.h only, in a lane file after its
// target switch.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

// A vector of sums as samples. The sums are always numbers (whole-number
// frames times finite taps, bounded), so a lane type may convert them in
// fewer steps than any value (finite_to_samples, with the same results).
template <class V>
typename V::ints sum_to_samples(typename V::doubles sums) {
    if constexpr (requires { V::finite_to_samples(sums); })
        return V::finite_to_samples(sums);
    else
        return V::to_samples(sums);
}

// The frames that `periods` periods reach: up to the last tap of the last
// output, never beyond (at most periods * M + 40).
uint32_t window_frames(const resampler_state &r, uint32_t periods) {
    const uint64_t last_output = uint64_t{periods} * r.up_factor - 1;
    return static_cast<uint32_t>((last_output * r.down_factor + r.tap_count - 1) / r.up_factor + 1);
}

// Frame j of lane i at window[W * j + i].
template <class V>
void convert_window(const int32_t *const input[], uint32_t frames, double *window) {
    constexpr size_t W = V::width;
    uint32_t j = 0;
    if constexpr (requires(typename V::doubles * rows) { V::eight_rows(input, 0, rows); }) {
        for (; j + 8 <= frames; j += 8) {
            typename V::doubles rows[8];
            V::eight_rows(input, j, rows);
            double *w = window + W * j;
            for (unsigned k = 0; k < 8; ++k) V::store(w + W * k, rows[k]);
        }
    }
    for (; j + 4 <= frames; j += 4) {
        typename V::ints t[4];
        V::four_taps(input, j, t);
        double *w = window + W * j;
        for (unsigned k = 0; k < 4; ++k) V::store(w + W * k, V::to_doubles(t[k]));
    }
    for (; j < frames; ++j) V::store(window + W * j, V::to_doubles(V::gather_ints(input, j)));
}

// Calls f.template operator()<K>() for the run-time count K (1 .. Most),
// each count compiled as its own loop.
template <unsigned Most, class F>
void with_count(unsigned count, F &&f) {
    if constexpr (Most > 1) {
        if (count < Most) return with_count<Most - 1>(count, f);
    }
    f.template operator()<Most>();
}

}  // namespace
}  // namespace audioconverter
