// The resampler's block loops: blocks of consecutive periods a lane, and two
// single periods a lane (the pair loops), through a window of frames
// converted to doubles once.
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
    const double *h;      // phase p's first tap at h + p * phase_step
    uint32_t phase_step;  // 41 in the copy phase by phase, else 1
    uint32_t tap_step;    // from one tap of a phase to the next: 1 in the copy, else L
    uint32_t L;
    double last_tap;
    size_t stride;  // doubles from one period's frames to the next: W * M
    phase_stepper step;
};

// Where a block's sums go: output k of period i of a group, lane j, at
// lanes(i)[j][at(k, i)]. A block's periods follow each other in the output
// (L apart); a pair of single periods has its own place for each.
struct consecutive_periods {
    static constexpr bool consecutive = true;
    int32_t *const *output;
    uint32_t L;
    int32_t *const *lanes(unsigned) const { return output; }
    size_t at(size_t k, unsigned i) const { return k + i * size_t{L}; }
};

template <unsigned W>
struct separate_periods {
    static constexpr bool consecutive = false;
    int32_t *output[2][W];
    int32_t *const *lanes(unsigned i) const { return output[i]; }
    size_t at(size_t k, unsigned) const { return k; }
};

// Stores the sums of a group: phase r of period i as output set[r].index of
// that period. Four consecutive outputs of every lane at once where they are
// consecutive (phases r .. r + 3 of a period; or two periods of both phases
// when L = 2), else sample by sample.
template <class V, unsigned R, unsigned P, class Out>
void store_group(const typename V::doubles (&s)[R][P], const phase_set *set, uint32_t L,
                 const Out &out) {
    constexpr size_t W = V::width;
    if constexpr (R % 4 == 0) {
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i)
#pragma GCC unroll 8
            for (unsigned r = 0; r < R; r += 4) {
                const typename V::ints rows[4] = {
                    sum_to_samples<V>(s[r][i]), sum_to_samples<V>(s[r + 1][i]),
                    sum_to_samples<V>(s[r + 2][i]), sum_to_samples<V>(s[r + 3][i])};
                V::store_four_columns(rows, out.lanes(i), out.at(set[r].index, i));
            }
        return;
    }
    if constexpr (R == 2 && P % 2 == 0 && Out::consecutive) {
        if (L == 2) {
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; i += 2) {
                const typename V::ints rows[4] = {
                    sum_to_samples<V>(s[0][i]), sum_to_samples<V>(s[1][i]),
                    sum_to_samples<V>(s[0][i + 1]), sum_to_samples<V>(s[1][i + 1])};
                V::store_four_columns(rows, out.output, set[0].index + i * size_t{L});
            }
            return;
        }
    }
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        alignas(64) int32_t samples[W * P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) V::store_ints(samples + W * i, sum_to_samples<V>(s[r][i]));
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            int32_t *const *lanes = out.lanes(i);
            const size_t at = out.at(set[r].index, i);
#pragma GCC unroll 8
            for (unsigned lane = 0; lane < W; ++lane) lanes[lane][at] = samples[W * i + lane];
        }
    }
}

template <class V, unsigned R, unsigned P, class Out>
void phase_group(const phase_set *set, const block_walk &b, const Out &out) {
    constexpr size_t W = V::width;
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
    for (size_t m = 0; m < W * polyphase_taps; m += W) {
#pragma GCC unroll 8
        for (unsigned r = 0; r < R; ++r) {
            const typename V::doubles t = V::splat(*taps[r]);
            taps[r] += b.tap_step;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i)
                s[r][i] = V::add(s[r][i], V::mul(V::load(w[r][i] + m), t));
        }
    }
    const typename V::doubles last = V::splat(b.last_tap);
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        if (set[r].on_frame) {
            const double *wm = set[r].w + W * polyphase_taps;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i)
                s[r][i] = V::add(s[r][i], V::mul(V::load(wm + i * b.stride), last));
        }
    }
    store_group<V, R, P>(s, set, L, out);
}

// The same sums when the R phases start on nearby frames (phase r d[r]
// frames after phase 0, d[R - 1] = D): the loop walks the frames e = 0 ..
// D + 39 instead of the taps, and each load of a frame serves every phase
// whose taps reach it (tap e - d[r] of phase r), so that a step costs P
// window loads and R tap loads for R * P sums, not R * P and R. Each sum
// still takes its taps in ascending order, one product at a time.
template <class V, unsigned R, unsigned P, class Out>
void diagonal_group(const phase_set *set, const block_walk &b, const Out &out) {
    constexpr size_t W = V::width;
    typename V::doubles s[R][P];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) s[r][i] = V::zero();
    uint32_t d[R];
    const double *taps[R];
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        d[r] = static_cast<uint32_t>((set[r].w - set[0].w) / W);
        taps[r] = set[r].taps;
    }
    const uint32_t D = d[R - 1];
    const uint32_t L = b.L;
    const double *w = set[0].w;
    // In the steps at either end a phase whose taps do not reach the frame
    // adds x * 0.0 instead of nothing (no branch to mispredict): the same
    // bits, since a sum that starts at +0.0 is never -0.0, and adding a zero
    // to any other value leaves it as it is.
    const double no_tap = 0.0;
    const auto step = [&](uint32_t e, auto active) {
        typename V::doubles x[P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) x[i] = V::load(w + e * W + i * b.stride);
#pragma GCC unroll 8
        for (unsigned r = 0; r < R; ++r) {
            const bool on = active(r);
            const typename V::doubles t = V::splat(*(on ? taps[r] : &no_tap));
            taps[r] += on ? b.tap_step : 0;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i) s[r][i] = V::add(s[r][i], V::mul(x[i], t));
        }
    };
    uint32_t e = 0;
    for (; e < D; ++e) step(e, [&](unsigned r) { return e >= d[r]; });
    for (; e < polyphase_taps; ++e) step(e, [](unsigned) { return true; });
    for (; e < D + polyphase_taps; ++e)
        step(e, [&](unsigned r) { return e < d[r] + polyphase_taps; });
    const typename V::doubles last = V::splat(b.last_tap);
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        if (set[r].on_frame) {
            const double *wm = set[r].w + W * polyphase_taps;
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; ++i)
                s[r][i] = V::add(s[r][i], V::mul(V::load(wm + i * b.stride), last));
        }
    }
    store_group<V, R, P>(s, set, L, out);
}

// The diagonal walk pays while the phases' frames spread little beyond one
// a phase (rates within about 25 %: the ramps at both ends cost steps that
// serve only some of the phases).
template <unsigned R>
bool diagonal_pays(const phase_set *set, size_t width) {
    if constexpr (R == 1) {
        return false;
    } else {
        return static_cast<size_t>(set[R - 1].w - set[0].w) <= width * (R + R / 4);
    }
}

template <class V, unsigned R, unsigned P, class Out>
void sum_phases(const phase_set *set, const block_walk &b, const Out &out) {
    if (diagonal_pays<R>(set, V::width))
        diagonal_group<V, R, P>(set, b, out);
    else
        phase_group<V, R, P>(set, b, out);
}

// The phases `set` (R of them) for the block's periods: P at a time, then
// those left over one at a time.
template <class V, unsigned R, unsigned P, class Out>
void walk_periods(const phase_set *set, const block_walk &b, const Out &out, uint32_t periods) {
    uint32_t g = 0;
    for (; g + P <= periods; g += P) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L,
                        set[r].on_frame};
        sum_phases<V, R, P>(moved, b, out);
    }
    for (; g < periods; ++g) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L,
                        set[r].on_frame};
        sum_phases<V, R, 1>(moved, b, out);
    }
}

// The block's L phases, R at a time, then those left over one at a time,
// each for all the block's periods.
template <class V, unsigned R, unsigned P, class Out>
void walk_block(const block_walk &b, const double *window, const Out &out, uint32_t periods) {
    uint64_t frame = 0;
    uint32_t phase = 0;
    uint32_t k = 0;
    for (; k + R <= b.L; k += R) {
        phase_set set[R];
        for (unsigned r = 0; r < R; ++r) {
            set[r] = {window + V::width * frame, b.h + size_t{phase} * b.phase_step, k + r,
                      phase == 0};
            b.step.advance(frame, phase);
        }
        walk_periods<V, R, P>(set, b, out, periods);
    }
    for (; k < b.L; ++k) {
        const phase_set one = {window + V::width * frame, b.h + size_t{phase} * b.phase_step, k,
                               phase == 0};
        b.step.advance(frame, phase);
        walk_periods<V, 1, P>(&one, b, out, periods);
    }
}

block_walk walk_of(const resampler_state &r, size_t lanes) {
    const bool copy = r.phase_taps != nullptr;
    return {copy ? r.phase_taps : r.coefficients,
            copy ? polyphase_taps + 1 : 1,
            copy ? 1 : r.up_factor,
            r.up_factor,
            r.coefficients[size_t{polyphase_taps} * r.up_factor],
            lanes * r.down_factor,
            stepper_of(r)};
}

// About V::sums_in_flight sums side by side: many periods of one phase when
// the block has them, several phases of a few periods when it does not.
template <class V, class Out>
void walk_lane_block(const block_walk &b, const double *window, const Out &out, uint32_t periods) {
    if constexpr (V::sums_in_flight >= 8 && V::width == 8) {
        // Thirty-two registers: up to sixteen sums, and whole groups of four
        // phases where the outputs allow (stored four at a time).
        if (b.L == 2 && periods >= 8)
            walk_block<V, 2, 8>(b, window, out, periods);
        else if (periods >= 8)
            walk_block<V, 1, 8>(b, window, out, periods);
        else if (periods >= 4)
            walk_block<V, 4, 4>(b, window, out, periods);
        else if (periods == 3)
            walk_block<V, 4, 3>(b, window, out, periods);
        else if (periods == 2)
            walk_block<V, 4, 2>(b, window, out, periods);
        else
            walk_block<V, 4, 1>(b, window, out, periods);
    } else if constexpr (V::sums_in_flight >= 8) {
        if (periods >= 8)
            walk_block<V, 1, 8>(b, window, out, periods);
        else if (periods >= 4)
            walk_block<V, 2, 4>(b, window, out, periods);
        else if (periods == 3)
            walk_block<V, 3, 3>(b, window, out, periods);
        else if (periods == 2)
            walk_block<V, 4, 2>(b, window, out, periods);
        else
            walk_block<V, 4, 1>(b, window, out, periods);
    } else {
        if (periods >= 4)
            walk_block<V, 1, 4>(b, window, out, periods);
        else if (periods >= 2)
            walk_block<V, 2, 2>(b, window, out, periods);
        else
            walk_block<V, 4, 1>(b, window, out, periods);
    }
}

template <class V>
void block_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                 uint32_t periods) {
    alignas(64) double window[polyphase_window_frames * V::width];
    convert_window<V>(input, window_frames(r, periods), window);
    const block_walk b = walk_of(r, V::width);
    walk_lane_block<V>(b, window, consecutive_periods{output, b.L}, periods);
}

// Two single periods a lane, from anywhere (period i of lane j from
// input[2 j + i] to output[2 j + i]): each period's frames converted on their
// own, one after the other in the window, and then walked as a block of two.
template <class V>
void pair_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[]) {
    constexpr unsigned W = V::width;
    const uint32_t frames = window_frames(r, 1);
    alignas(64) double window[polyphase_window_frames * W];
    separate_periods<W> out;
    for (unsigned i = 0; i < 2; ++i) {
        const int32_t *x[W];
        for (unsigned lane = 0; lane < W; ++lane) {
            x[lane] = input[2 * lane + i];
            out.output[i][lane] = output[2 * lane + i];
        }
        convert_window<V>(x, frames, window + size_t{i} * W * frames);
    }
    block_walk b = walk_of(r, W);
    b.stride = size_t{W} * frames;
    walk_lane_block<V>(b, window, out, 2);
}

}  // namespace
}  // namespace audioconverter
