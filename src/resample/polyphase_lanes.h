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
// they go; the pair loops walk two single periods a lane from anywhere (a
// 10 ms call of 5.1 has three periods a channel, too few for blocks) as a
// block, each period's frames converted on their own; the spread loops take
// single periods cut into stretches of consecutive outputs, a lane each,
// with a table of the stretches' taps; the
// neighbour loops take rates a little apart, and the ordered loops rates far
// apart with long periods, both from an output-order copy of the filter.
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

// Rates a little apart (M = L - d or L + d), from the output-order copy of
// the filter (resample/neighbour_table.h): a group of eight consecutive
// outputs of a channel reads eight consecutive frames and one aligned row of
// eight taps per tap, so one load of a row serves the eight lanes and every
// channel. The mirror group (outputs L - 1 - 8 g - i, lane i) reads the same
// rows backwards, from the frames converted in reverse order, and is summed
// in the same loop, so that a row comes from memory once for both. Each
// output is still its own sum over m = 0 .. 39 in ascending order. The frames
// are converted to doubles once, a chunk of groups at a time; the outputs of
// no group (phase 0, the middle of the period) are summed one by one.
constexpr uint32_t neighbour_chunk_groups = 32;
// The chunk's frames, and one more slot: a zero that the shifted loads of
// the last group read into a lane they do not use.
constexpr uint32_t neighbour_chunk_frames =
    neighbour_chunk_groups * neighbour_group + neighbour_rows;
// Groups ahead of the one summed whose rows are fetched meanwhile.
constexpr uint32_t neighbour_prefetch_groups = 8;

// Whether V builds the frames of a row from aligned vectors in registers
// (V::shifted<s>(lo, hi): lanes s .. s + W - 1 of lo followed by hi) instead
// of loading them at any alignment (AVX-512 and AVX2: the loops are bound by
// loads, a frame and a row of taps per multiply-add of vectors).
template <class V>
concept shifts_frames = requires(typename V::doubles v) {
    V::template shifted<1>(v, v);
};

// How a family's registers are shared: G groups side by side (and their
// mirrors) for `channels` channels at a time. With frames built in
// registers, one group of one channel at a time: the processor runs the
// passes of the next channel and group alongside (without the registers
// for more, sums side by side measured slower).
template <class V, unsigned C>
struct neighbour_shape {
    static constexpr unsigned sums = shifts_frames<V> ? 2 : V::sums_in_flight;
    static constexpr unsigned per_channel = 2 * neighbour_group / V::width;  // sums of a group
    static constexpr bool wide = C * per_channel >= sums;
    static constexpr unsigned groups = wide ? 1 : sums / (C * per_channel);
    static constexpr unsigned fit = sums / per_channel;
    static constexpr unsigned channels = wide ? (fit > 0 ? fit : 1) : C;
};

// The sums of G groups of C channels: rows from `taps` (row 0 of the first
// group); xf the first group's lane 0 at m = 0 in channel 0's frames
// converted forwards; xr its mirror's lane 0 at m = 0 in channel 0's frames
// converted backwards (lane i at + i, m at - m); channel c's frames
// neighbour_chunk_frames doubles after channel c - 1's. With Fetch, the rows
// of the groups `ahead` doubles on are fetched meanwhile.
template <class V, unsigned C, unsigned G, bool Forward, bool Mirror, bool Fetch>
[[gnu::always_inline]] inline void neighbour_loaded_sums(
    typename V::doubles (&f)[C][G][neighbour_group / V::width],
    typename V::doubles (&b)[C][G][neighbour_group / V::width], const double *taps,
    const double *xf, const double *xr, size_t ahead) {
    constexpr unsigned W = V::width;
    constexpr unsigned H = neighbour_group / W;
    constexpr size_t S = neighbour_chunk_frames;
    for (unsigned m = 0; m < neighbour_rows; ++m) {
        if constexpr (Fetch) {
#pragma GCC unroll 8
            for (unsigned g = 0; g < G; ++g)
                __builtin_prefetch(taps + ahead + g * neighbour_group_taps + m * neighbour_group);
        }
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g) {
            const double *group = taps + g * neighbour_group_taps;
#pragma GCC unroll 8
            for (unsigned h = 0; h < H; ++h) {
                if constexpr (Forward) {
                    typename V::doubles t = V::load(group + m * neighbour_group + h * W);
                    if constexpr (C > 1) V::in_register(t);
                    const double *x = xf + g * neighbour_group + h * W + m;
#pragma GCC unroll 8
                    for (unsigned c = 0; c < C; ++c)
                        f[c][g][h] = V::add(f[c][g][h], V::mul(V::load_any(x + c * S), t));
                }
                if constexpr (Mirror) {
                    typename V::doubles t =
                        V::load(group + (neighbour_rows - 1 - m) * neighbour_group + h * W);
                    if constexpr (C > 1) V::in_register(t);
                    const double *x = xr + g * neighbour_group + h * W - m;
#pragma GCC unroll 8
                    for (unsigned c = 0; c < C; ++c)
                        b[c][g][h] = V::add(b[c][g][h], V::mul(V::load_any(x + c * S), t));
                }
            }
        }
    }
}

// Lanes o .. o + W - 1 of the aligned vectors x[0], x[1], ... (o a constant).
template <class V, unsigned o>
[[gnu::always_inline]] inline typename V::doubles lanes_from(const typename V::doubles *x) {
    if constexpr (o % V::width == 0)
        return x[o / V::width];
    else
        return V::template shifted<o % V::width>(x[o / V::width], x[o / V::width + 1]);
}

// Row m = 8 a + s of one group of one channel (see neighbour_shifted_sums),
// vectors h of the row.
template <class V, bool Forward, bool Mirror, bool Fetch, unsigned s, unsigned... h>
[[gnu::always_inline]] inline void neighbour_shifted_row(
    typename V::doubles (&f)[neighbour_group / V::width],
    typename V::doubles (&b)[neighbour_group / V::width], const typename V::doubles *forward,
    const typename V::doubles *backward, const double *taps, unsigned a, size_t ahead,
    std::integer_sequence<unsigned, h...>) {
    constexpr unsigned W = V::width;
    const unsigned m = neighbour_group * a + s;
    if constexpr (Fetch) __builtin_prefetch(taps + ahead + m * neighbour_group);
    if constexpr (Forward) {
        const double *row = taps + m * neighbour_group;
        ((f[h] = V::add(f[h], V::mul(lanes_from<V, W * h + s>(forward), V::load(row + W * h)))),
         ...);
    }
    if constexpr (Mirror) {
        const double *row = taps + (neighbour_rows - 1 - m) * neighbour_group;
        ((b[h] =
              V::add(b[h], V::mul(lanes_from<V, W * h + 7 - s>(backward), V::load(row + W * h)))),
         ...);
    }
}

// The rows s of block a.
template <class V, bool Forward, bool Mirror, bool Fetch, unsigned... s>
[[gnu::always_inline]] inline void neighbour_shifted_block(
    typename V::doubles (&f)[neighbour_group / V::width],
    typename V::doubles (&b)[neighbour_group / V::width], const typename V::doubles *forward,
    const typename V::doubles *backward, const double *taps, unsigned a, size_t ahead,
    std::integer_sequence<unsigned, s...>) {
    (neighbour_shifted_row<V, Forward, Mirror, Fetch, s>(
         f, b, forward, backward, taps, a, ahead,
         std::make_integer_sequence<unsigned, neighbour_group / V::width>{}),
     ...);
}

// The same sums for one group of one channel, with the frames of each row
// built in registers: in the block of rows m = 8 a .. 8 a + 7, vector h of
// row m = 8 a + s is lanes W h + s .. of the aligned vectors from frame 8 a
// of the group, and that of its mirror lanes W h + 7 - s .. of those from
// frame 8 (4 - a) of the mirror's (counted from its lane 0 at m = 39).
template <class V, bool Forward, bool Mirror, bool Fetch>
[[gnu::always_inline]] inline void neighbour_shifted_sums(
    typename V::doubles (&f)[neighbour_group / V::width],
    typename V::doubles (&b)[neighbour_group / V::width], const double *taps, const double *xf,
    const double *xr, size_t ahead) {
    constexpr unsigned W = V::width;
    constexpr unsigned H = neighbour_group / W;  // vectors per row
    constexpr unsigned blocks = neighbour_rows / neighbour_group;
    const double *xb = Mirror ? xr - (neighbour_rows - 1) : xr;  // the mirror frames at m = 39
    for (unsigned a = 0; a < blocks; ++a) {
        typename V::doubles forward[2 * H], backward[2 * H];
#pragma GCC unroll 8
        for (unsigned k = 0; k < 2 * H; ++k) {
            if constexpr (Forward) forward[k] = V::load(xf + neighbour_group * a + W * k);
            if constexpr (Mirror)
                backward[k] = V::load(xb + neighbour_group * (blocks - 1 - a) + W * k);
        }
        neighbour_shifted_block<V, Forward, Mirror, Fetch>(
            f, b, forward, backward, taps, a, ahead,
            std::make_integer_sequence<unsigned, neighbour_group>{});
    }
}

// G groups of C channels (see neighbour_loaded_sums), written out: the
// first group's first output is `first`, its mirror's first `last`
// (descending).
template <class V, unsigned C, unsigned G, bool Forward, bool Mirror, bool Fetch>
void neighbour_pass(const double *taps, const double *xf, const double *xr, int32_t *const y[],
                    size_t first, size_t last, size_t ahead) {
    constexpr unsigned W = V::width;
    constexpr unsigned H = neighbour_group / W;
    typename V::doubles f[C][G][H], b[C][G][H];
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g)
#pragma GCC unroll 8
            for (unsigned h = 0; h < H; ++h) f[c][g][h] = b[c][g][h] = V::zero();
    if constexpr (shifts_frames<V> && C == 1 && G == 1)
        neighbour_shifted_sums<V, Forward, Mirror, Fetch>(f[0][0], b[0][0], taps, xf, xr, ahead);
    else
        neighbour_loaded_sums<V, C, G, Forward, Mirror, Fetch>(f, b, taps, xf, xr, ahead);
#pragma GCC unroll 8
    for (unsigned c = 0; c < C; ++c) {
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g) {
            if constexpr (Forward) {
#pragma GCC unroll 8
                for (unsigned h = 0; h < H; ++h)
                    V::store_ints(y[c] + first + g * neighbour_group + h * W,
                                  sum_to_samples<V>(f[c][g][h]));
            }
            if constexpr (Mirror) {
                alignas(64) int32_t out[neighbour_group];
#pragma GCC unroll 8
                for (unsigned h = 0; h < H; ++h)
                    V::store_ints(out + h * W, sum_to_samples<V>(b[c][g][h]));
                int32_t *to = y[c] + (last - g * neighbour_group);
#pragma GCC unroll 8
                for (unsigned i = 0; i < neighbour_group; ++i) to[-ptrdiff_t{i}] = out[i];
            }
        }
    }
}

// The passes of G groups for all C channels, `shape::channels` at a time;
// the first fetches the rows `ahead` doubles on when Fetch.
template <class V, unsigned C, unsigned G, bool Forward, bool Mirror, bool Fetch>
void neighbour_groups(const double *taps, const double *xf, const double *xr, int32_t *const y[],
                      size_t first, size_t last, size_t ahead) {
    constexpr unsigned P = neighbour_shape<V, C>::channels;
    constexpr size_t S = neighbour_chunk_frames;
    neighbour_pass<V, (P < C ? P : C), G, Forward, Mirror, Fetch>(taps, xf, xr, y, first, last,
                                                                  ahead);
    unsigned c = P;
    for (; c + P <= C; c += P)
        neighbour_pass<V, P, G, Forward, Mirror, false>(taps, xf + c * S, xr + c * S, y + c, first,
                                                        last, ahead);
    if constexpr (C > P && C % P != 0)
        neighbour_pass<V, C % P, G, Forward, Mirror, false>(taps, xf + c * S, xr + c * S, y + c,
                                                            first, last, ahead);
}

// Output q of a period by itself, straight from the filter.
template <unsigned C>
void neighbour_single(const resampler_state &r, const int32_t *const x[], int32_t *const y[],
                      uint32_t q) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const neighbour_position at = neighbour_position_of(L, r.down_factor, q);
    const double *tap = h + at.phase;
    for (unsigned c = 0; c < C; ++c) {
        const int32_t *from = x[c] + at.frame;
        double sum = 0.0;
        for (uint32_t m = 0; m < polyphase_taps; ++m)
            sum = sum + static_cast<double>(from[m]) * tap[size_t{m} * L];
        if (at.phase == 0)
            sum = sum + static_cast<double>(from[polyphase_taps]) * tap[size_t{polyphase_taps} * L];
        y[c][q] = sample_from_sum(sum);
    }
}

// The run of consecutive windows output q lies in (neighbour_table.h): the
// frames its window starts ahead of q.
inline int64_t neighbour_run_of(const resampler_state &r, uint32_t q) {
    return int64_t{neighbour_position_of(r.up_factor, r.down_factor, q).frame} - q;
}

// Whether the eight outputs of group g lie in one run.
inline bool neighbour_group_whole(const resampler_state &r, uint32_t g) {
    const uint32_t q = 1 + neighbour_group * g;
    return neighbour_run_of(r, q) == neighbour_run_of(r, q + neighbour_group - 1);
}

// The groups of a period's first `count` outputs (count <= L): the forward
// groups g < forward_end and the mirror groups g >= mirror_begin whose
// outputs all lie below count, of `groups` in the copy.
struct period_groups {
    uint32_t groups;
    uint32_t forward_end;
    uint32_t mirror_begin;
};

inline period_groups period_groups_of(uint32_t L, uint32_t count) {
    const uint32_t groups = neighbour_group_count(L);
    const uint32_t whole = (count - 1) / neighbour_group;
    const uint32_t short_by = (L - count + neighbour_group - 1) / neighbour_group;
    return {groups, whole < groups ? whole : groups, short_by < groups ? short_by : groups};
}

// The outputs below count that no group holds (phase 0, the middle of the
// period), one by one.
template <unsigned C>
void neighbour_ungrouped(const resampler_state &r, const int32_t *const x[], int32_t *const y[],
                         uint32_t count, const period_groups &p) {
    const uint32_t L = r.up_factor;
    neighbour_single<C>(r, x, y, 0);
    const uint32_t middle_end = p.mirror_begin < p.groups ? L - neighbour_group * p.groups : count;
    for (uint32_t q = 1 + neighbour_group * p.forward_end; q < middle_end; ++q)
        neighbour_single<C>(r, x, y, q);
    if (p.mirror_begin < p.groups)
        for (uint32_t q = L - neighbour_group * p.mirror_begin; q < count; ++q)
            neighbour_single<C>(r, x, y, q);
}

// Calls period(x, y, count) for each period of outputs 0 .. n - 1 of
// `channels` channels (whole periods, then the part of one): x[c] and y[c]
// at the period's start, count its outputs.
template <class Period>
void for_each_period(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n, Period &&period) {
    const uint32_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const int32_t *x[max_channels];
    int32_t *y[max_channels];
    for (uint64_t k = 0; k < n; k += L) {
        const uint64_t at = k / L;
        for (uint32_t c = 0; c < channels; ++c) {
            x[c] = input[c] + at * M;
            y[c] = output[c] + k;
        }
        period(x, y, static_cast<uint32_t>(n - k < L ? n - k : L));
    }
}

// Outputs 0 .. count - 1 (count <= L) of a period: x[c] and y[c] at its
// start.
template <class V, unsigned C>
void neighbour_period(const resampler_state &r, const int32_t *const x[], int32_t *const y[],
                      uint32_t count) {
    constexpr unsigned G = neighbour_shape<V, C>::groups;
    const uint32_t L = r.up_factor;
    const period_groups bounds = period_groups_of(L, count);
    const uint32_t groups = bounds.groups, forward_end = bounds.forward_end;
    const uint32_t mirror_begin = bounds.mirror_begin;
    const double *table = r.neighbour_taps;
    alignas(64) double forward[C][neighbour_chunk_frames];
    alignas(64) double backward[C][neighbour_chunk_frames];
    const auto first = [](uint32_t g) { return size_t{1} + neighbour_group * size_t{g}; };
    const auto last = [&](uint32_t g) { return size_t{L} - 1 - neighbour_group * size_t{g}; };
    for (uint32_t g0 = 0; g0 < groups;) {
        // A group that straddles two runs: its outputs one by one.
        if (!neighbour_group_whole(r, g0)) {
            for (uint32_t i = 0; i < neighbour_group; ++i) {
                if (g0 < forward_end) neighbour_single<C>(r, x, y, uint32_t(first(g0) + i));
                if (g0 >= mirror_begin) neighbour_single<C>(r, x, y, uint32_t(last(g0) - i));
            }
            ++g0;
            continue;
        }
        // A chunk of groups of one run, whose windows start `late` frames
        // after their outputs (the mirrors `mirror_late` after theirs).
        const int64_t late = neighbour_run_of(r, uint32_t(first(g0)));
        const int64_t mirror_late = neighbour_run_of(r, uint32_t(last(g0)));
        uint32_t g1 = g0 + 1;
        while (g1 < groups && g1 - g0 < neighbour_chunk_groups && neighbour_group_whole(r, g1) &&
               neighbour_run_of(r, uint32_t(first(g1))) == late)
            ++g1;
        const uint32_t fa = g0, fb = g1 < forward_end ? g1 : forward_end;
        const uint32_t ma = g0 > mirror_begin ? g0 : mirror_begin, mb = g1;
        if (fa < fb) {
            // Frames 1 + 8 fa + late on, forwards.
            const uint32_t frames = (fb - fa) * neighbour_group + neighbour_rows - 1;
            for (unsigned c = 0; c < C; ++c) {
                const int32_t *from = x[c] + (static_cast<int64_t>(first(fa)) + late);
                for (uint32_t j = 0; j < frames; ++j) forward[c][j] = static_cast<double>(from[j]);
                forward[c][frames] = 0.0;
            }
        }
        if (ma < mb) {
            // Frames L + 38 - 8 ma + mirror_late down, backwards.
            const uint32_t frames = (mb - ma) * neighbour_group + neighbour_rows - 1;
            for (unsigned c = 0; c < C; ++c) {
                const int32_t *from =
                    x[c] + (static_cast<int64_t>(last(ma)) + mirror_late + neighbour_rows - 1);
                for (uint32_t j = 0; j < frames; ++j)
                    backward[c][j] = static_cast<double>(from[-ptrdiff_t{j}]);
                backward[c][frames] = 0.0;
            }
        }
        constexpr size_t ahead = size_t{neighbour_prefetch_groups} * neighbour_group_taps;
        for (uint32_t g = g0; g < g1;) {
            const bool f = g < fb, b = g >= ma;
            const double *taps = table + size_t{g} * neighbour_group_taps;
            // (A side that the group does not have gets the start of its
            // buffer, which it does not read.)
            const double *xf = forward[0] + (f ? neighbour_group * (g - fa) : 0);
            const double *xr =
                backward[0] + (b ? neighbour_rows - 1 + neighbour_group * (g - ma) : 0);
            if (f && b && g + G <= fb) {
                neighbour_groups<V, C, G, true, true, true>(taps, xf, xr, y, first(g), last(g),
                                                            ahead);
                g += G;
                continue;
            }
            if (f && b)
                neighbour_groups<V, C, 1, true, true, false>(taps, xf, xr, y, first(g), last(g), 0);
            else if (f)
                neighbour_groups<V, C, 1, true, false, false>(taps, xf, xr, y, first(g), last(g),
                                                              0);
            else if (b)
                neighbour_groups<V, C, 1, false, true, false>(taps, xf, xr, y, first(g), last(g),
                                                              0);
            ++g;
        }
        g0 = g1;
    }
    neighbour_ungrouped<C>(r, x, y, count, bounds);
}

// Outputs 0 .. n - 1 of C channels: whole periods, then the part of one.
// Not inlined, so that the loops of one channel count keep their window to
// themselves: inlined into neighbour_lanes, some counts' windows would stay
// on the stack under the call of another's.
template <class V, unsigned C>
[[gnu::noinline]] void neighbour_run(const resampler_state &r, const int32_t *const input[],
                                     int32_t *const output[], uint32_t n) {
    for_each_period(r, input, output, C, n,
                    [&](const int32_t *const x[], int32_t *const y[], uint32_t count) {
                        neighbour_period<V, C>(r, x, y, count);
                    });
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

// Rates far apart with long periods (polyphase_ordered_pays), from the same
// output-order copy of the filter: a group of eight consecutive outputs of a
// channel reads one aligned row of eight taps per tap, forwards for the
// group and backwards for its mirror. Their windows do not move on by one
// frame per output here, so each lane's window is converted from where it
// starts (window starts at x + start[i] for lane i).
template <class V, bool Backwards>
void ordered_sums(const double *taps, const int32_t *x, const uint32_t (&start)[neighbour_group],
                  int32_t *out) {
    constexpr unsigned W = V::width;
    constexpr unsigned H = neighbour_group / W;
    alignas(64) double window[H][neighbour_rows * W];
#pragma GCC unroll 8
    for (unsigned h = 0; h < H; ++h) {
        const int32_t *lanes[W];
        for (unsigned i = 0; i < W; ++i) lanes[i] = x + start[h * W + i];
        convert_window<V>(lanes, neighbour_rows, window[h]);
    }
    typename V::doubles sums[H];
#pragma GCC unroll 8
    for (unsigned h = 0; h < H; ++h) sums[h] = V::zero();
    for (unsigned m = 0; m < neighbour_rows; ++m) {
        const double *row = taps + size_t{Backwards ? neighbour_rows - 1 - m : m} * neighbour_group;
#pragma GCC unroll 8
        for (unsigned h = 0; h < H; ++h)
            sums[h] = V::add(sums[h], V::mul(V::load(window[h] + W * m), V::load(row + h * W)));
    }
#pragma GCC unroll 8
    for (unsigned h = 0; h < H; ++h) V::store_ints(out + h * W, sum_to_samples<V>(sums[h]));
}

// Outputs 0 .. count - 1 (count <= L) of a period of every channel: x[c]
// and y[c] at its start. Output q = 1 + 8 g + i of group g starts its window
// at frame ceil(q M / L), which the phase stepper follows from q = 0; its
// mirror L - q (lane i of the mirror group) at M + 1 - that frame (q M / L
// is never whole for 0 < q < L, L and M being coprime).
template <class V>
void ordered_period(const resampler_state &r, const int32_t *const x[], int32_t *const y[],
                    uint32_t channels, uint32_t count) {
    const uint32_t L = r.up_factor;
    const uint32_t M = r.down_factor;
    const period_groups bounds = period_groups_of(L, count);
    const uint32_t groups = bounds.groups, forward_end = bounds.forward_end;
    const uint32_t mirror_begin = bounds.mirror_begin;
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t forward[neighbour_group], mirror[neighbour_group];
        for (uint32_t i = 0; i < neighbour_group; ++i) {
            step.advance(frame, phase);
            forward[i] = static_cast<uint32_t>(frame);
            mirror[i] = M + 1 - forward[i];
        }
        const double *taps = r.neighbour_taps + size_t{g} * neighbour_group_taps;
        const size_t first = size_t{1} + neighbour_group * size_t{g};
        const size_t last = size_t{L} - first;
        for (uint32_t c = 0; c < channels; ++c) {
            if (g < forward_end) ordered_sums<V, false>(taps, x[c], forward, y[c] + first);
            if (g >= mirror_begin) {
                alignas(64) int32_t out[neighbour_group];
                ordered_sums<V, true>(taps, x[c], mirror, out);
                for (uint32_t i = 0; i < neighbour_group; ++i) y[c][last - i] = out[i];
            }
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const int32_t *const xc[1] = {x[c]};
        int32_t *const yc[1] = {y[c]};
        neighbour_ungrouped<1>(r, xc, yc, count, bounds);
    }
}

// Outputs 0 .. n - 1 of every channel: whole periods, then the part of one.
template <class V>
void ordered_run(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                 uint32_t channels, uint32_t n) {
    for_each_period(r, input, output, channels, n,
                    [&](const int32_t *const x[], int32_t *const y[], uint32_t count) {
                        ordered_period<V>(r, x, y, channels, count);
                    });
}

// All channels, up to eight at a time; rates far apart take the ordered
// loops above.
template <class V>
void neighbour_lanes(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n) {
    if (!polyphase_neighbours_pay(r)) return ordered_run<V>(r, input, output, channels, n);
    for (uint32_t c = 0; c < channels; c += 8) {
        const int32_t *const *x = input + c;
        int32_t *const *y = output + c;
        with_count<8>(channels - c < 8 ? channels - c : 8,
                      [&]<unsigned C>() { neighbour_run<V, C>(r, x, y, n); });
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
        with_count<most>(share,
                         [&]<unsigned P>() { spread_vectors<V, P>(s, x + v * Q, y + v * Q); });
        v += share;
    }
}

// The lane loops of V.
template <class V>
constexpr polyphase_lane_loops lane_loops_of() {
    return {V::width, block_lanes<V>, period_lanes<V>, neighbour_lanes<V>, spread_lanes<V>, nullptr,
            0};
}

// The resampling kernel of V: the driver over `loops` (V's lane loops).
template <const polyphase_lane_loops &loops>
void planes_by_lanes(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n) {
    polyphase_by_lanes(r, input, output, channels, n, loops);
}

}  // namespace
}  // namespace audioconverter
