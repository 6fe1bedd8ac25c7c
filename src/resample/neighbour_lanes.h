// The resampler's neighbour loops: rates a little apart, and rates far
// apart with long periods (the ordered loops), from the output-order copy
// of the filter (resample/neighbour_table.h); lanes of consecutive outputs
// of a channel.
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

}  // namespace
}  // namespace audioconverter
