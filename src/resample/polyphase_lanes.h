// The resampler's lane loops, written once over a lane type V (see
// kernels/lanes.h) and compiled in each lane file for its instruction set:
// four lanes that share every tap, one vector element per lane.
//
// The block loops first convert the lanes' input window to doubles, stored
// lane by lane for each frame, so that a tap then costs one load of the four
// lanes' samples, a multiply and an add. Outputs k of consecutive periods
// share every tap, so the block is walked phase by phase, and at each phase
// the output of several periods is summed side by side: one tap load serves
// them all, and independent sums hide the latency of the adds. A block of
// only a few periods (long periods, large M) sums a few consecutive phases of
// each of them side by side instead. The period loops, for windows too long
// to convert or too short to pay for it, load four consecutive samples of
// each lane and transpose them, converting as they go.
//
// Each element of a vector is its own sum, built in ascending tap order with
// a multiply and a separate add, so the results are the bits of the plain
// loop.
//
// Included only by lane files, after their target switch; everything here is
// in the including file's own (anonymous) namespace, compiled for its
// instruction set.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

// The frames that `periods` periods reach: up to the last tap of the last
// output, never beyond (at most periods * M + 40).
uint32_t window_frames(const resampler_state &r, uint32_t periods) {
    const uint64_t last_output = uint64_t{periods} * r.up_factor - 1;
    return static_cast<uint32_t>((last_output * r.down_factor + r.tap_count - 1) / r.up_factor + 1);
}

// Frame j of lane i at window[4 * j + i].
template <class V>
void convert_window(const int32_t *const input[polyphase_lanes], uint32_t frames, double *window) {
    const int32_t *x0 = input[0], *x1 = input[1], *x2 = input[2], *x3 = input[3];
    uint32_t j = 0;
    for (; j + 4 <= frames; j += 4) {
        typename V::ints a = V::load_ints(x0 + j), b = V::load_ints(x1 + j);
        typename V::ints c = V::load_ints(x2 + j), d = V::load_ints(x3 + j);
        V::transpose(a, b, c, d);
        double *w = window + 4 * size_t{j};
        V::store(w, V::to_doubles(a));
        V::store(w + 4, V::to_doubles(b));
        V::store(w + 8, V::to_doubles(c));
        V::store(w + 12, V::to_doubles(d));
    }
    for (; j < frames; ++j) V::store(window + 4 * size_t{j}, V::to_doubles(V::set_ints(x0[j], x1[j], x2[j], x3[j])));
}

// The outputs of R consecutive phases of a period (phase r: window w[r],
// taps from taps[r], on an input frame when on_frame[r], written at
// index[r]) for P consecutive periods of the four lanes: period i reads its
// window `stride` doubles after period i - 1 and writes L samples after it.
// The R * P sums run side by side, so the adds of one do not wait for those
// of another, and every tap load serves P of them; each sum still adds its
// own taps in ascending order.
struct phase_set {
    const double *w;
    const double *taps;
    size_t index;
    bool on_frame;
};

// What a block loop needs beyond the window: the filter, and how far a
// period moves in the window and in the output.
struct block_walk {
    const double *h;
    uint32_t L;
    double last_tap;
    size_t stride;  // doubles: 4 * M
    phase_stepper step;
};

template <class V, unsigned R, unsigned P>
void phase_group(const phase_set *set, const block_walk &b, int32_t *const output[polyphase_lanes]) {
    typename V::doubles s[R][P];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) s[r][i] = V::zero();
    const double *w[R][P];
    const double *taps[R];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        taps[r] = set[r].taps;
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) w[r][i] = set[r].w + i * b.stride;
    }
    const uint32_t L = b.L;
    for (size_t m = 0; m < 4 * polyphase_taps; m += 4) {
#pragma GCC unroll 8
        for (unsigned r = 0; r < R; ++r) {
            const typename V::doubles t = V::splat(*taps[r]);
            taps[r] += L;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i) s[r][i] = V::add(s[r][i], V::mul(V::load(w[r][i] + m), t));
        }
    }
    const typename V::doubles last = V::splat(b.last_tap);
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        if (set[r].on_frame) {
            const double *wm = set[r].w + 4 * size_t{polyphase_taps};
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i) s[r][i] = V::add(s[r][i], V::mul(V::load(wm + i * b.stride), last));
        }
        alignas(16) int32_t out[4 * P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) V::store_ints(out + 4 * i, V::to_samples(s[r][i]));
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            const size_t at = set[r].index + i * size_t{L};
            output[0][at] = out[4 * i];
            output[1][at] = out[4 * i + 1];
            output[2][at] = out[4 * i + 2];
            output[3][at] = out[4 * i + 3];
        }
    }
}

// The phases `set` (R of them) for the block's periods: P at a time, then
// those left over one at a time.
template <class V, unsigned R, unsigned P>
void walk_periods(const phase_set *set, const block_walk &b, int32_t *const output[polyphase_lanes],
                  uint32_t periods) {
    uint32_t g = 0;
    for (; g + P <= periods; g += P) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L, set[r].on_frame};
        phase_group<V, R, P>(moved, b, output);
    }
    for (; g < periods; ++g) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L, set[r].on_frame};
        phase_group<V, R, 1>(moved, b, output);
    }
}

// The block's L phases, R at a time, then those left over one at a time,
// each for all the block's periods.
template <class V, unsigned R, unsigned P>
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
        walk_periods<V, R, P>(set, b, output, periods);
    }
    for (; k < b.L; ++k) {
        const phase_set one = {window + 4 * frame, b.h + phase, k, phase == 0};
        b.step.advance(frame, phase);
        walk_periods<V, 1, P>(&one, b, output, periods);
    }
}

block_walk walk_of(const resampler_state &r) {
    return {r.coefficients, r.up_factor, r.coefficients[size_t{polyphase_taps} * r.up_factor],
            4 * size_t{r.down_factor}, stepper_of(r)};
}

// About V::sums_in_flight sums side by side: many periods of one phase when
// the block has them, several phases of a few periods when it does not.
template <class V>
void block_lanes(const resampler_state &r, const int32_t *const input[polyphase_lanes],
                 int32_t *const output[polyphase_lanes], uint32_t periods) {
    alignas(64) double window[polyphase_window_frames * polyphase_lanes];
    convert_window<V>(input, window_frames(r, periods), window);
    const block_walk b = walk_of(r);
    if constexpr (V::sums_in_flight >= 8) {
        if (periods >= 8)
            walk_block<V, 1, 8>(b, window, output, periods);
        else if (periods >= 4)
            walk_block<V, 2, 4>(b, window, output, periods);
        else if (periods == 3)
            walk_block<V, 3, 3>(b, window, output, periods);
        else if (periods == 2)
            walk_block<V, 4, 2>(b, window, output, periods);
        else
            walk_block<V, 4, 1>(b, window, output, periods);
    } else {
        if (periods >= 4)
            walk_block<V, 1, 4>(b, window, output, periods);
        else if (periods >= 2)
            walk_block<V, 2, 2>(b, window, output, periods);
        else
            walk_block<V, 4, 1>(b, window, output, periods);
    }
}

template <class V>
void period_lanes(const resampler_state &r, const int32_t *const input[polyphase_lanes],
                  int32_t *const output[polyphase_lanes]) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const typename V::doubles last_tap = V::splat(h[size_t{polyphase_taps} * L]);
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t k = 0; k < L; ++k) {
        const int32_t *x0 = input[0] + frame, *x1 = input[1] + frame;
        const int32_t *x2 = input[2] + frame, *x3 = input[3] + frame;
        const double *tap = h + phase;
        typename V::doubles sum = V::zero();
        for (uint32_t m = 0; m < polyphase_taps; m += 4) {
            // Tap m + i of the four lanes, after the transpose: vector i.
            typename V::ints a = V::load_ints(x0 + m), b = V::load_ints(x1 + m);
            typename V::ints c = V::load_ints(x2 + m), d = V::load_ints(x3 + m);
            V::transpose(a, b, c, d);
            sum = V::add(sum, V::mul(V::to_doubles(a), V::splat(tap[0])));
            sum = V::add(sum, V::mul(V::to_doubles(b), V::splat(tap[L])));
            sum = V::add(sum, V::mul(V::to_doubles(c), V::splat(tap[size_t{2} * L])));
            sum = V::add(sum, V::mul(V::to_doubles(d), V::splat(tap[size_t{3} * L])));
            tap += size_t{4} * L;
        }
        if (phase == 0) {
            const typename V::ints last = V::set_ints(x0[polyphase_taps], x1[polyphase_taps], x2[polyphase_taps],
                                                      x3[polyphase_taps]);
            sum = V::add(sum, V::mul(V::to_doubles(last), last_tap));
        }
        alignas(16) int32_t out[4];
        V::store_ints(out, V::to_samples(sum));
        output[0][k] = out[0];
        output[1][k] = out[1];
        output[2][k] = out[2];
        output[3][k] = out[3];
        step.advance(frame, phase);
    }
}

template <class V>
void planes_by_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                     uint32_t channels, uint32_t n) {
    polyphase_by_lanes(r, input, output, channels, n, {block_lanes<V>, period_lanes<V>});
}

}  // namespace
}  // namespace audioconverter
