// The resampler's lane loops, written once over a lane type V (see
// kernels/lanes.h) and compiled in each lane file for its instruction set:
// V::width lanes (four, or eight for AVX-512) that share every tap, one
// vector element per lane.
//
// The block loops first convert the lanes' input window to doubles, stored
// lane by lane for each frame, so that a tap then costs one load of all the
// lanes' samples, a multiply and an add. Outputs k of consecutive periods
// share every tap, so the block is walked phase by phase, and at each phase
// the output of several periods is summed side by side: one tap load serves
// them all, and independent sums hide the latency of the adds. A block of
// only a few periods (long periods, large M) sums a few consecutive phases of
// each of them side by side instead; where those phases start on nearby
// frames, each window load serves all of them too (the diagonal walk).
// Groups of four consecutive outputs leave through a transpose. The period
// loops, for windows too long to convert or too short to pay for it, load
// four consecutive samples of each lane and transpose them, converting as
// they go; the spread loops take single periods cut into stretches of
// consecutive outputs, a lane each, with a table of the stretches' taps; the
// neighbour loops take rates a little apart.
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
    size_t stride;  // doubles: W * M
    phase_stepper step;
};

// Stores the sums of a group: phase r of period i to output[lane] at
// set[r].index + i * L. Four consecutive outputs of every lane at once where
// they are consecutive (phases r .. r + 3 of a period; or two periods of
// both phases when L = 2), else sample by sample.
template <class V, unsigned R, unsigned P>
void store_group(const typename V::doubles (&s)[R][P], const phase_set *set, uint32_t L,
                 int32_t *const output[]) {
    constexpr size_t W = V::width;
    if constexpr (R % 4 == 0) {
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i)
#pragma GCC unroll 8
            for (unsigned r = 0; r < R; r += 4) {
                const typename V::ints rows[4] = {
                    sum_to_samples<V>(s[r][i]), sum_to_samples<V>(s[r + 1][i]),
                    sum_to_samples<V>(s[r + 2][i]), sum_to_samples<V>(s[r + 3][i])};
                V::store_four_columns(rows, output, set[r].index + i * size_t{L});
            }
        return;
    }
    if constexpr (R == 2 && P % 2 == 0) {
        if (L == 2) {
#pragma GCC unroll 8
            for (unsigned i = 0; i < P; i += 2) {
                const typename V::ints rows[4] = {
                    sum_to_samples<V>(s[0][i]), sum_to_samples<V>(s[1][i]),
                    sum_to_samples<V>(s[0][i + 1]), sum_to_samples<V>(s[1][i + 1])};
                V::store_four_columns(rows, output, set[0].index + i * size_t{L});
            }
            return;
        }
    }
#pragma GCC unroll 8
    for (unsigned r = 0; r < R; ++r) {
        alignas(64) int32_t out[W * P];
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) V::store_ints(out + W * i, sum_to_samples<V>(s[r][i]));
#pragma GCC unroll 8
        for (unsigned i = 0; i < P; ++i) {
            const size_t at = set[r].index + i * size_t{L};
#pragma GCC unroll 8
            for (unsigned lane = 0; lane < W; ++lane) output[lane][at] = out[W * i + lane];
        }
    }
}

template <class V, unsigned R, unsigned P>
void phase_group(const phase_set *set, const block_walk &b, int32_t *const output[]) {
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
            taps[r] += L;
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
    store_group<V, R, P>(s, set, L, output);
}

// The same sums when the R phases start on nearby frames (phase r d[r]
// frames after phase 0, d[R - 1] = D): the loop walks the frames e = 0 ..
// D + 39 instead of the taps, and each load of a frame serves every phase
// whose taps reach it (tap e - d[r] of phase r), so that a step costs P
// window loads and R tap loads for R * P sums, not R * P and R. Each sum
// still takes its taps in ascending order, one product at a time.
template <class V, unsigned R, unsigned P>
void diagonal_group(const phase_set *set, const block_walk &b, int32_t *const output[]) {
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
            taps[r] += on ? L : 0;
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
    store_group<V, R, P>(s, set, L, output);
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

template <class V, unsigned R, unsigned P>
void sum_phases(const phase_set *set, const block_walk &b, int32_t *const output[]) {
    if (diagonal_pays<R>(set, V::width))
        diagonal_group<V, R, P>(set, b, output);
    else
        phase_group<V, R, P>(set, b, output);
}

// The phases `set` (R of them) for the block's periods: P at a time, then
// those left over one at a time.
template <class V, unsigned R, unsigned P>
void walk_periods(const phase_set *set, const block_walk &b, int32_t *const output[],
                  uint32_t periods) {
    uint32_t g = 0;
    for (; g + P <= periods; g += P) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L,
                        set[r].on_frame};
        sum_phases<V, R, P>(moved, b, output);
    }
    for (; g < periods; ++g) {
        phase_set moved[R];
        for (unsigned r = 0; r < R; ++r)
            moved[r] = {set[r].w + g * b.stride, set[r].taps, set[r].index + size_t{g} * b.L,
                        set[r].on_frame};
        sum_phases<V, R, 1>(moved, b, output);
    }
}

// The block's L phases, R at a time, then those left over one at a time,
// each for all the block's periods.
template <class V, unsigned R, unsigned P>
void walk_block(const block_walk &b, const double *window, int32_t *const output[],
                uint32_t periods) {
    uint64_t frame = 0;
    uint32_t phase = 0;
    uint32_t k = 0;
    for (; k + R <= b.L; k += R) {
        phase_set set[R];
        for (unsigned r = 0; r < R; ++r) {
            set[r] = {window + V::width * frame, b.h + phase, k + r, phase == 0};
            b.step.advance(frame, phase);
        }
        walk_periods<V, R, P>(set, b, output, periods);
    }
    for (; k < b.L; ++k) {
        const phase_set one = {window + V::width * frame, b.h + phase, k, phase == 0};
        b.step.advance(frame, phase);
        walk_periods<V, 1, P>(&one, b, output, periods);
    }
}

block_walk walk_of(const resampler_state &r, size_t lanes) {
    return {r.coefficients, r.up_factor, r.coefficients[size_t{polyphase_taps} * r.up_factor],
            lanes * r.down_factor, stepper_of(r)};
}

// About V::sums_in_flight sums side by side: many periods of one phase when
// the block has them, several phases of a few periods when it does not.
template <class V>
void block_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                 uint32_t periods) {
    alignas(64) double window[polyphase_window_frames * V::width];
    convert_window<V>(input, window_frames(r, periods), window);
    const block_walk b = walk_of(r, V::width);
    if constexpr (V::sums_in_flight >= 8 && V::width == 8) {
        // Thirty-two registers: up to sixteen sums, and whole groups of four
        // phases where the outputs allow (stored four at a time).
        if (b.L == 2 && periods >= 8)
            walk_block<V, 2, 8>(b, window, output, periods);
        else if (periods >= 8)
            walk_block<V, 1, 8>(b, window, output, periods);
        else if (periods >= 4)
            walk_block<V, 4, 4>(b, window, output, periods);
        else if (periods == 3)
            walk_block<V, 4, 3>(b, window, output, periods);
        else if (periods == 2)
            walk_block<V, 4, 2>(b, window, output, periods);
        else
            walk_block<V, 4, 1>(b, window, output, periods);
    } else if constexpr (V::sums_in_flight >= 8) {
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

// Rates a little apart (M = L - 1 or L + 1): W consecutive outputs of a
// channel whose phases neither wrap nor meet phase 0 read W consecutive
// frames and W consecutive taps. Rising phases p + i read h[p + i + m L];
// falling phases p - i read h[p - i + m L], which is h[(40 - m) L - p + i],
// since the table is symmetric about its centre tap 20 L, bit for bit. So
// one load of each tap serves the W lanes and every channel, and each output
// is still its own sum over m = 0 .. 39 in ascending order. The frames are
// converted to doubles once, a chunk of outputs at a time; the outputs of a
// group that wraps or meets phase 0 (41 taps) are summed one by one.
constexpr uint32_t neighbour_chunk = 256;  // outputs
constexpr uint32_t neighbour_chunk_frames =
    neighbour_chunk + polyphase_taps + 8;  // frames they reach

// G groups of W consecutive outputs of C channels: xd[c] is the chunk's
// converted frames from the first output's first frame, taps the first
// lane's tap 0, each further tap `tap_step` doubles on; outputs to y[c] + k.
template <class V, unsigned C, unsigned G>
void neighbour_groups(const double *const xd[], const double *taps, ptrdiff_t tap_step,
                      int32_t *const y[], size_t k) {
    constexpr unsigned W = V::width;
    typename V::doubles s[C][G];
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g) s[c][g] = V::zero();
    for (unsigned m = 0; m < polyphase_taps; ++m, taps += tap_step) {
        // The table is far larger than the caches: fetch the taps of the
        // groups after these while these are summed.
        // The table is far larger than the caches: fetch the taps of the
        // next groups while these are summed, a cache line at a time.
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g) {
            if ((g * W) % 8 == 0) __builtin_prefetch(taps + (G + g) * W);
            typename V::doubles t = V::load_any(taps + g * W);
            if constexpr (C > 1) V::in_register(t);
#pragma GCC unroll 8
            for (unsigned c = 0; c < C; ++c)
                s[c][g] = V::add(s[c][g], V::mul(V::load_any(xd[c] + g * W + m), t));
        }
    }
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
            V::store_ints(y[c] + k + g * W, sum_to_samples<V>(s[c][g]));
}

template <class V, unsigned C>
void neighbour_run(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                   uint32_t n) {
    constexpr unsigned W = V::width;
    constexpr unsigned G = V::sums_in_flight / C > 1 ? V::sums_in_flight / C : 1;
    const uint32_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const double *h = r.coefficients;
    const bool rising = M + 1 == L;
    const phase_stepper step = stepper_of(r);
    alignas(64) double converted[C][neighbour_chunk_frames];
    const double *xd[C];
    uint64_t frame = 0;
    uint32_t phase = 0;
    // Whether the `count` outputs from here neither wrap nor meet phase 0.
    const auto regular = [&](uint32_t count) {
        return rising ? phase >= 1 && uint64_t{phase} + count <= L : phase >= count;
    };
    // Moves on by `count` outputs of a regular group.
    const auto skip = [&](uint32_t count) {
        frame += count - 1;
        phase = rising ? phase + (count - 1) : phase - (count - 1);
        step.advance(frame, phase);
    };
    for (uint32_t k = 0; k < n;) {
        const uint32_t count = n - k < neighbour_chunk ? n - k : neighbour_chunk;
        // Frames frame .. last, exactly those the chunk's outputs reach.
        const uint64_t last = ((uint64_t{k} + count - 1) * M + r.tap_count - 1) / L;
        const auto frames = static_cast<uint32_t>(last - frame + 1);
        for (unsigned c = 0; c < C; ++c) {
            const int32_t *x = input[c] + frame;
            for (uint32_t j = 0; j < frames; ++j) converted[c][j] = static_cast<double>(x[j]);
        }
        const uint64_t base = frame;
        const uint32_t end = k + count;
        while (k < end) {
            for (unsigned c = 0; c < C; ++c) xd[c] = converted[c] + (frame - base);
            const double *taps = rising ? h + phase : h + size_t{polyphase_taps} * L - phase;
            const ptrdiff_t tap_step = rising ? ptrdiff_t{L} : -ptrdiff_t{L};
            if (end - k >= G * W && regular(G * W)) {
                neighbour_groups<V, C, G>(xd, taps, tap_step, output, k);
                skip(G * W);
                k += G * W;
            } else if (end - k >= W && regular(W)) {
                neighbour_groups<V, C, 1>(xd, taps, tap_step, output, k);
                skip(W);
                k += W;
            } else {
                const double *tap = h + phase;
                for (unsigned c = 0; c < C; ++c) {
                    double sum = 0.0;
                    for (uint32_t m = 0; m < polyphase_taps; ++m)
                        sum = sum + xd[c][m] * tap[size_t{m} * L];
                    if (phase == 0)
                        sum = sum + xd[c][polyphase_taps] * tap[size_t{polyphase_taps} * L];
                    output[c][k] = sample_from_sum(sum);
                }
                step.advance(frame, phase);
                ++k;
            }
        }
    }
}

// All channels, up to eight at a time.
template <class V>
void neighbour_lanes(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n) {
    for (uint32_t c = 0; c < channels; c += 8) {
        const int32_t *const *x = input + c;
        int32_t *const *y = output + c;
        switch (channels - c < 8 ? channels - c : 8) {
            case 1:
                neighbour_run<V, 1>(r, x, y, n);
                break;
            case 2:
                neighbour_run<V, 2>(r, x, y, n);
                break;
            case 3:
                neighbour_run<V, 3>(r, x, y, n);
                break;
            case 4:
                neighbour_run<V, 4>(r, x, y, n);
                break;
            case 5:
                neighbour_run<V, 5>(r, x, y, n);
                break;
            case 6:
                neighbour_run<V, 6>(r, x, y, n);
                break;
            case 7:
                neighbour_run<V, 7>(r, x, y, n);
                break;
            default:
                neighbour_run<V, 8>(r, x, y, n);
                break;
        }
    }
}

// The spread loops (resample/spread_table.h). A vector of V::width lanes
// holds the four stretches of V::width / 4 periods: lane i the stretch i % 4
// of period i / 4 of the vector.
template <class V>
constexpr unsigned spread_periods_per_vector = V::width / spread_stretches;

// The four stretches' taps at p, in every period of a vector.
template <class V>
typename V::doubles spread_taps(const double *p) {
    if constexpr (V::width == spread_stretches)
        return V::load_any(p);
    else
        return V::load_four_twice(p);
}

// G pairs of steps (pairs g .. g + G - 1) of P vectors, side by side over
// the rows of all of them (0.0 taps where a pair has none). Each row loaded
// serves both steps of its pair, and each tap every period; each sum takes
// its rows in ascending order, one product at a time.
template <class V, unsigned P, unsigned G>
void spread_pairs(const spread_table &s, const double *const window[], uint32_t g,
                  int32_t (*values)[P][V::width]) {
    constexpr unsigned W = V::width;
    constexpr unsigned S = spread_stretches;
    typename V::doubles first[G][P], second[G][P];
    const double *rows[G][P];
    const double *taps[G];
    uint32_t begin = s.first_row[g], end = s.end_row[g];
#pragma GCC unroll 8
    for (unsigned h = 0; h < G; ++h) {
        if (s.first_row[g + h] < begin) begin = s.first_row[g + h];
        if (s.end_row[g + h] > end) end = s.end_row[g + h];
        taps[h] = s.taps + size_t{g + h} * s.walk * 2 * S;
#pragma GCC unroll 8
        for (unsigned p = 0; p < P; ++p) {
            first[h][p] = V::zero();
            second[h][p] = V::zero();
            rows[h][p] = window[p] + size_t{s.row_of_pair[g + h]} * W;
        }
    }
    for (uint32_t e = begin; e < end; ++e) {
#pragma GCC unroll 8
        for (unsigned h = 0; h < G; ++h) {
            const typename V::doubles t0 = spread_taps<V>(taps[h] + size_t{e} * 2 * S);
            const typename V::doubles t1 = spread_taps<V>(taps[h] + size_t{e} * 2 * S + S);
#pragma GCC unroll 8
            for (unsigned p = 0; p < P; ++p) {
                // One load of the row for both products.
                typename V::doubles x = V::load(rows[h][p] + size_t{e} * W);
                V::in_register(x);
                first[h][p] = V::add(first[h][p], V::mul(x, t0));
                second[h][p] = V::add(second[h][p], V::mul(x, t1));
            }
        }
    }
#pragma GCC unroll 8
    for (unsigned h = 0; h < G; ++h)
#pragma GCC unroll 8
        for (unsigned p = 0; p < P; ++p) {
            V::store_ints(values[2 * h][p], sum_to_samples<V>(first[h][p]));
            V::store_ints(values[2 * h + 1][p], sum_to_samples<V>(second[h][p]));
        }
}

// Window of a vector's periods x[0 ..]: lane i from frame first_frame[i % 4]
// of period i / 4, 0.0 from row frames[i % 4] on.
template <class V>
void spread_window(const spread_table &s, const int32_t *const x[], double *window) {
    constexpr unsigned W = V::width;
    constexpr unsigned S = spread_stretches;
    const int32_t *columns[W];
    uint32_t common = s.rows;
    for (unsigned i = 0; i < W; ++i) {
        columns[i] = x[i / S] + s.first_frame[i % S];
        if (s.frames[i % S] < common) common = s.frames[i % S];
    }
    convert_window<V>(columns, common, window);
    for (uint32_t row = common; row < s.rows; ++row)
        for (unsigned i = 0; i < W; ++i)
            window[size_t{row} * W + i] =
                row < s.frames[i % S] ? static_cast<double>(columns[i][row]) : 0.0;
}

// P vectors of periods: input[v * Q + k] and output[v * Q + k] are period k
// of vector v, Q periods to a vector.
template <class V, unsigned P>
void spread_vectors(const spread_table &s, const int32_t *const input[], int32_t *const output[]) {
    constexpr unsigned W = V::width;
    constexpr unsigned S = spread_stretches;
    constexpr unsigned Q = spread_periods_per_vector<V>;
    alignas(64) double windows[P][spread_max_rows * W];
    const double *window[P];
    int32_t *out[P][W];
    for (unsigned p = 0; p < P; ++p) {
        spread_window<V>(s, input + p * Q, windows[p]);
        window[p] = windows[p];
        for (unsigned i = 0; i < W; ++i) out[p][i] = output[p * Q + i / S] + s.first_output[i % S];
    }
    alignas(64) int32_t values[4][P][W];
    uint32_t t = 0;
    for (; t + 4 <= s.steps; t += 4) {
        // Two pairs side by side where their sums fit the registers.
        if constexpr (P * 4 <= V::sums_in_flight * 2) {
            spread_pairs<V, P, 2>(s, window, t / 2, values);
        } else {
            spread_pairs<V, P, 1>(s, window, t / 2, values);
            spread_pairs<V, P, 1>(s, window, t / 2 + 1, values + 2);
        }
        for (unsigned p = 0; p < P; ++p) {
            const typename V::ints four[4] = {
                V::load_ints(values[0][p]), V::load_ints(values[1][p]), V::load_ints(values[2][p]),
                V::load_ints(values[3][p])};
            V::store_four_columns(four, out[p], t);
        }
    }
    for (; t < s.steps; t += 2) {
        spread_pairs<V, P, 1>(s, window, t / 2, values);
        for (unsigned u = 0; u < 2 && t + u < s.steps; ++u)
            for (unsigned p = 0; p < P; ++p)
                for (unsigned i = 0; i < W; ++i) out[p][i][t + u] = values[u][p][i];
    }
}

template <class V, unsigned P>
void spread_share(const spread_table &s, const int32_t *const input[], int32_t *const output[],
                  unsigned vectors) {
    if constexpr (P > 1) {
        if (vectors < P) return spread_share<V, P - 1>(s, input, output, vectors);
    }
    spread_vectors<V, P>(s, input, output);
}

// `periods` single periods (at most polyphase_max_spread), spread over the
// lanes of vectors; the last vector's missing periods are copies of the
// last period (computed again into the same place). Up to `most` vectors go
// side by side, in shares as even as can be (each tap serves them all).
template <class V>
void spread_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                  unsigned periods) {
    const spread_table &s = *r.spread;
    constexpr unsigned Q = spread_periods_per_vector<V>;
    constexpr unsigned most = V::width == 8 ? 4 : V::sums_in_flight >= 8 ? 2 : 1;
    const int32_t *x[polyphase_max_spread + Q];
    int32_t *y[polyphase_max_spread + Q];
    const unsigned vectors = (periods + Q - 1) / Q;
    for (unsigned k = 0; k < vectors * Q; ++k) {
        x[k] = input[k < periods ? k : periods - 1];
        y[k] = output[k < periods ? k : periods - 1];
    }
    unsigned v = 0;
    while (v < vectors) {
        const unsigned shares = (vectors - v + most - 1) / most;
        const unsigned share = (vectors - v + shares - 1) / shares;
        spread_share<V, most>(s, x + v * Q, y + v * Q, share);
        v += share;
    }
}

// The lane loops of V.
template <class V>
constexpr polyphase_lane_loops lane_loops_of() {
    return {V::width, block_lanes<V>, period_lanes<V>, neighbour_lanes<V>, spread_lanes<V>, 0};
}

// The resampling kernel of V: the driver over `loops` (V's lane loops).
template <const polyphase_lane_loops &loops>
void planes_by_lanes(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n) {
    polyphase_by_lanes(r, input, output, channels, n, loops);
}

}  // namespace
}  // namespace audioconverter
