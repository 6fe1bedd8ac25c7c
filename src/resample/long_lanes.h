// The lane loops of the presets' filters (any half-width H, 2 H + 1 taps at
// phase 0 and 2 H at every other), written once over a lane type V (see
// kernels/lanes.h) and compiled in each lane file for its instruction set.
//
// The lanes are (channel, block of periods) pairs, which share every phase
// and so every tap. The frames of a run of every lane are converted to
// doubles once, stored lane by lane for each frame. Where a window of a few
// periods fits the room (M up to 256), the outputs of one phase in four to
// eight consecutive periods are summed side by side: they share the tap,
// so each tap costs one broadcast for all those sums, and one load of all
// the lanes' samples, a multiply and an add for each (long_periods). Lane
// types with 32 registers also take two phases at once where their windows
// start 0 or 1 frame apart (long_pair_outputs), and at 2:1 and 1:2 keep the
// run of frames a group reads in registers (long_slide_outputs). For
// longer periods, a stretch of consecutive outputs is walked instead, four
// at a time, each with its own phase's taps (long_stretch). Each element of
// a vector is its own sum in ascending tap order, a multiply and a separate
// add: the bits of the plain loop.
//
// Included only by lane files, after polyphase_lanes.h.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

// Where output k of a run from phase 0 at frame 0 starts: the first input
// frame its taps reach, and its phase (the row of its taps).
struct long_start {
    uint64_t frame, phase;
};
inline long_start long_start_of(const resampler_state &r, uint64_t k) {
    const uint64_t L = r.up_factor;
    const uint64_t t = k * r.down_factor;
    const uint64_t frame = (t + L - 1) / L;
    return {frame, frame * L - t};
}

// The sums of one output of every lane as samples: lane i's goes to
// output[i][k].
template <class V>
void long_store(int32_t *const output[], uint64_t k, typename V::doubles sums) {
    alignas(64) int32_t out[V::width];
    V::store_ints(out, sum_to_samples<V>(sums));
    for (unsigned lane = 0; lane < V::width; ++lane) output[lane][k] = out[lane];
}

// One stretch of outputs [k0, k0 + count) of a period for every lane; the
// window holds the stretch's frames, from the frame of output k0 on.
template <class V>
void long_stretch(const resampler_state &r, const double *window, int32_t *const output[],
                  uint64_t k0, uint32_t count, uint64_t first_frame) {
    constexpr unsigned W = V::width;
    const uint32_t taps = 2 * r.half_length;  // of every phase; phase 0 adds one more
    const uint32_t row = long_row(r);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const double *w[4];
        const double *h[4];
        bool on_frame[4];
        for (unsigned j = 0; j < 4; ++j) {
            const auto [frame, phase] = long_start_of(r, k0 + k + j);
            w[j] = window + W * (frame - first_frame);
            h[j] = r.phase_taps + phase * row;
            on_frame[j] = phase == 0;
        }
        typename V::doubles s0 = V::zero(), s1 = V::zero(), s2 = V::zero(), s3 = V::zero();
        for (uint32_t m = 0; m < taps; ++m) {
            const size_t at = size_t{W} * m;
            s0 = V::add(s0, V::mul(V::load(w[0] + at), V::splat(h[0][m])));
            s1 = V::add(s1, V::mul(V::load(w[1] + at), V::splat(h[1][m])));
            s2 = V::add(s2, V::mul(V::load(w[2] + at), V::splat(h[2][m])));
            s3 = V::add(s3, V::mul(V::load(w[3] + at), V::splat(h[3][m])));
        }
        typename V::doubles *sums[4] = {&s0, &s1, &s2, &s3};
        for (unsigned j = 0; j < 4; ++j) {
            if (on_frame[j])
                *sums[j] = V::add(*sums[j],
                                  V::mul(V::load(w[j] + size_t{W} * taps), V::splat(h[j][taps])));
            long_store<V>(output, k0 + k + j, *sums[j]);
        }
    }
    for (; k < count; ++k) {
        const auto [frame, phase] = long_start_of(r, k0 + k);
        const double *w = window + W * (frame - first_frame);
        const double *h = r.phase_taps + phase * row;
        const uint32_t reach = phase == 0 ? taps + 1 : taps;
        typename V::doubles s = V::zero();
        for (uint32_t m = 0; m < reach; ++m)
            s = V::add(s, V::mul(V::load(w + size_t{W} * m), V::splat(h[m])));
        long_store<V>(output, k0 + k, s);
    }
}

// Outputs r0 .. r0 + R - 1 of periods q0 .. q0 + P - 1 for every lane: the
// P R outputs side by side. The outputs of one phase in P periods share
// every tap, so a tap is loaded once for P sums instead of once for each;
// the window holds the frames from the first period of the group on.
template <class V, unsigned P, unsigned R>
void long_period_outputs(const resampler_state &r, const double *window, int32_t *const output[],
                         uint64_t q0, uint32_t r0, uint64_t window_first) {
    constexpr unsigned W = V::width;
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t taps = 2 * r.half_length;  // of every phase; phase 0 adds one more
    const uint32_t row = long_row(r);
    const double *w[R][P];
    const double *h[R];
    bool on_frame[R];
    for (unsigned i = 0; i < R; ++i) {
        const auto [frame, phase] = long_start_of(r, uint64_t{r0} + i);
        h[i] = r.phase_taps + phase * row;
        on_frame[i] = phase == 0;
        for (unsigned j = 0; j < P; ++j)
            w[i][j] = window + W * ((q0 + j) * M + frame - window_first);
    }
    typename V::doubles s[R][P];
    for (unsigned i = 0; i < R; ++i)
        for (unsigned j = 0; j < P; ++j) s[i][j] = V::zero();
    for (uint32_t m = 0; m < taps; ++m) {
        const size_t at = size_t{W} * m;
        for (unsigned i = 0; i < R; ++i) {
            const typename V::doubles tap = V::splat(h[i][m]);
            for (unsigned j = 0; j < P; ++j)
                s[i][j] = V::add(s[i][j], V::mul(V::load(w[i][j] + at), tap));
        }
    }
    for (unsigned i = 0; i < R; ++i) {
        for (unsigned j = 0; j < P; ++j) {
            if (on_frame[i])
                s[i][j] = V::add(s[i][j],
                                 V::mul(V::load(w[i][j] + size_t{W} * taps), V::splat(h[i][taps])));
            long_store<V>(output, (q0 + j) * L + r0 + i, s[i][j]);
        }
    }
}

// Outputs r0 and r0 + 1 of periods q0 .. q0 + P - 1 for every lane, where
// the window of output r0 + 1 starts D frames (0 or 1) after that of r0.
// The frame tap m of output r0 + 1 reaches is then the one tap m + D of
// output r0 reaches: D = 0 shares each loaded vector between the two sums,
// D = 1 keeps it in a register for the next tap of output r0. Either way
// the two phases cost one load of the lanes' samples per tap and period,
// against two side by side; each sum keeps its own ascending order.
template <class V, unsigned P, unsigned D>
void long_pair_outputs(const resampler_state &r, const double *window, int32_t *const output[],
                       uint64_t q0, uint32_t r0, uint64_t window_first) {
    static_assert(D <= 1);
    constexpr unsigned W = V::width;
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t taps = 2 * r.half_length;  // of every phase; phase 0 adds one more
    const uint32_t row = long_row(r);
    // Named copies, not a structured binding: the lambda below captures them.
    const long_start first = long_start_of(r, r0);
    const uint64_t frame = first.frame, phase = first.phase;
    const uint64_t next_phase = long_start_of(r, uint64_t{r0} + 1).phase;
    const double *h0 = r.phase_taps + phase * row;
    const double *h1 = r.phase_taps + next_phase * row;
    const double *w[P];
    for (unsigned j = 0; j < P; ++j) w[j] = window + W * ((q0 + j) * M + frame - window_first);
    typename V::doubles s0[P], s1[P], carried[P];
    for (unsigned j = 0; j < P; ++j) {
        s0[j] = V::zero();
        s1[j] = V::zero();
        if constexpr (D == 1) carried[j] = V::load(w[j]);
    }
    for (uint32_t m = 0; m < taps; ++m) {
        const size_t at = size_t{W} * m;
        const typename V::doubles t0 = V::splat(h0[m]), t1 = V::splat(h1[m]);
        for (unsigned j = 0; j < P; ++j) {
            const typename V::doubles x = V::load(w[j] + at + W * D);
            if constexpr (D == 0) {
                s0[j] = V::add(s0[j], V::mul(x, t0));
            } else {
                s0[j] = V::add(s0[j], V::mul(carried[j], t0));
                carried[j] = x;
            }
            s1[j] = V::add(s1[j], V::mul(x, t1));
        }
    }
    const auto finish = [&](typename V::doubles(&s)[P], uint64_t start, uint64_t at_phase,
                            const double *h, uint32_t i) {
        for (unsigned j = 0; j < P; ++j) {
            if (at_phase == 0)
                s[j] = V::add(
                    s[j], V::mul(V::load(w[j] + W * (start - frame + taps)), V::splat(h[taps])));
            long_store<V>(output, (q0 + j) * L + r0 + i, s[j]);
        }
    };
    finish(s0, frame, phase, h0, 0);
    finish(s1, frame + D, next_phase, h1, 1);
}

// The frames between the windows of outputs r0 and r0 + 1.
inline uint64_t long_pair_gap(const resampler_state &r, uint32_t r0) {
    return long_start_of(r, uint64_t{r0} + 1).frame - long_start_of(r, r0).frame;
}

// Every output of periods q0 .. q0 + P - 1: R phases at a time, the phases
// left over one at a time.
template <class V, unsigned P, unsigned R>
void long_period_group(const resampler_state &r, const double *window, int32_t *const output[],
                       uint64_t q0, uint64_t window_first) {
    const uint32_t L = r.up_factor;
    uint32_t r0 = 0;
    if constexpr (R == 1 && V::pair_periods != 0 &&
                  (P % V::pair_periods == 0 || P < V::pair_periods)) {
        // Phases in pairs where their windows start 0 or 1 frame apart.
        constexpr unsigned Q = P < V::pair_periods ? P : V::pair_periods;
        while (r0 < L) {
            const uint64_t gap = r0 + 1 < L ? long_pair_gap(r, r0) : 2;
            if (gap > 1) {
                long_period_outputs<V, P, 1>(r, window, output, q0, r0, window_first);
                ++r0;
                continue;
            }
            for (unsigned j = 0; j < P; j += Q) {
                if (gap == 0)
                    long_pair_outputs<V, Q, 0>(r, window, output, q0 + j, r0, window_first);
                else
                    long_pair_outputs<V, Q, 1>(r, window, output, q0 + j, r0, window_first);
            }
            r0 += 2;
        }
        return;
    }
    for (; r0 + R <= L; r0 += R)
        long_period_outputs<V, P, R>(r, window, output, q0, r0, window_first);
    for (; r0 < L; ++r0) long_period_outputs<V, P, 1>(r, window, output, q0, r0, window_first);
}

// Calls f(std::integral_constant<unsigned, I>{}) for I = 0 .. N - 1, each a
// constant, so that the registers an index picks are known when compiled.
template <unsigned N, class F>
[[gnu::always_inline]] inline void long_each(F &&f) {
    [&]<unsigned... I>(std::integer_sequence<unsigned, I...>) {
        (f(std::integral_constant<unsigned, I>{}), ...);
    }
    (std::make_integer_sequence<unsigned, N>{});
}

// Every output of periods q0 .. q0 + P - 1 for the ratios 2:1 and 1:2
// (S = M, R = L, one of them 2 and the other 1). Then output (j, i) starts
// j S + min(i, 1) frames after output (q0, 0): all the group's outputs
// read one run of frames, N = (P - 1) S + R of them at each tap. Those N
// frames are kept in registers, each loaded once and used by every output
// that reaches it; a block of N taps is written out in full so that frame
// k + 1 of one tap is frame k of the next without a move, and each tap
// loads only the frame that comes into reach. A sum is still its own, in
// ascending tap order. Everything it calls is inlined, so that the sums
// and frames stay in registers.
template <class V, unsigned P, unsigned R, unsigned S>
[[gnu::flatten]] void long_slide_outputs(const resampler_state &r, const double *window,
                                         int32_t *const output[], uint64_t q0,
                                         uint64_t window_first) {
    static_assert((R == 1 && S == 2) || (R == 2 && S == 1));
    constexpr unsigned W = V::width;
    constexpr unsigned N = (P - 1) * S + R;
    using doubles = typename V::doubles;
    const uint32_t taps = 2 * r.half_length;  // of every phase; phase 0 adds one more
    const uint32_t row = long_row(r);
    const double *base = window + W * (q0 * S - window_first);
    const double *h[R];
    for (unsigned i = 0; i < R; ++i) h[i] = r.phase_taps + long_start_of(r, i).phase * row;
    doubles s[R][P], x[N];
    long_each<R>([&](auto i) { long_each<P>([&](auto j) { s[i][j] = V::zero(); }); });
    long_each<N>([&](auto k) { x[k] = V::load(base + W * k); });
    // Taps m0 .. m0 + N - 1; at tap m0 + I, register (k + I) mod N holds
    // frame m0 + I + k, and the one that frame m0 + I leaves takes frame
    // m0 + I + N, which the later taps of the block and the next block
    // reach (the last tap's only the next block, so only when one follows).
    const auto block = [&](uint32_t m0, bool more) {
        long_each<N>([&](auto I) {
            doubles t[R];
            long_each<R>([&](auto i) { t[i] = V::splat(h[i][m0 + I]); });
            long_each<R>([&](auto i) {
                long_each<P>([&](auto j) {
                    constexpr unsigned k = (j * S + (i > 0 ? 1 : 0) + I) % N;
                    s[i][j] = V::add(s[i][j], V::mul(x[k], t[i]));
                });
            });
            if (I + 1 < N || more) x[I] = V::load(base + W * (m0 + I + N));
        });
    };
    uint32_t m0 = 0;
    for (; m0 + 2 * N <= taps; m0 += N) block(m0, true);
    if (m0 + N <= taps) {
        block(m0, false);
        m0 += N;
    }
    for (; m0 < taps; ++m0)
        long_each<R>([&](auto i) {
            const doubles t = V::splat(h[i][m0]);
            long_each<P>([&](auto j) {
                const doubles y = V::load(base + W * (j * S + (i > 0 ? 1 : 0) + m0));
                s[i][j] = V::add(s[i][j], V::mul(y, t));
            });
        });
    // Output (j, 0) is on phase 0, whose one more tap comes last.
    long_each<P>([&](auto j) {
        s[0][j] = V::add(s[0][j], V::mul(V::load(base + W * (j * S + taps)), V::splat(h[0][taps])));
    });
    long_each<R>([&](auto i) {
        long_each<P>([&](auto j) { long_store<V>(output, (q0 + j) * R + i, s[i][j]); });
    });
}

// The periods of a sliding group (R, S as long_slide_outputs): the most,
// up to eight, whose R P sums, (P - 1) S + R frames and R taps fit the
// vectors the lane type may keep in registers; 0 where fewer than two fit.
template <class V, unsigned R, unsigned S>
constexpr unsigned long_slide_periods() {
    unsigned periods = 8;
    while (periods >= 2 && R * periods + (periods - 1) * S + 2 * R > V::slide_vectors) --periods;
    return periods >= 2 ? periods : 0;
}

// Every output of the window's periods q0 .. q0 + count - 1, P periods at a
// time (at 2:1 and 1:2 by the sliding loop where the lane type has it),
// the periods left over in one group of fewer.
template <class V, unsigned P>
void long_window_periods(const resampler_state &r, const double *window, int32_t *const output[],
                         uint64_t q0, uint64_t count, uint64_t first) {
    uint64_t q = q0;
    constexpr unsigned up = long_slide_periods<V, 2, 1>();
    constexpr unsigned down = long_slide_periods<V, 1, 2>();
    if constexpr (up != 0) {
        if (r.up_factor == 2 && r.down_factor == 1)
            for (; q + up <= q0 + count; q += up)
                long_slide_outputs<V, up, 2, 1>(r, window, output, q, first);
    }
    if constexpr (down != 0) {
        if (r.up_factor == 1 && r.down_factor == 2)
            for (; q + down <= q0 + count; q += down)
                long_slide_outputs<V, down, 1, 2>(r, window, output, q, first);
    }
    for (; q + P <= q0 + count; q += P) long_period_group<V, P, 1>(r, window, output, q, first);
    // The periods left over in one group: a tap loaded for each of them.
    if (q < q0 + count)
        with_count<P - 1>(static_cast<unsigned>(q0 + count - q), [&]<unsigned K>() {
            long_period_group<V, K, 1>(r, window, output, q, first);
        });
}

// The bytes of the windows of `periods` periods side by side at one phase
// (those of consecutive periods overlap where M is short against the
// filter), in lanes of `width` doubles.
inline uint64_t long_periods_footprint(const resampler_state &r, uint64_t periods, unsigned width) {
    const uint64_t filter = 2 * uint64_t{r.half_length} + 1;
    const uint64_t apart = periods * filter;
    const uint64_t spanned = (periods - 1) * r.down_factor + filter;
    return (apart < spanned ? apart : spanned) * width * sizeof(double);
}

// Frames first .. first + frames - 1 of every lane, as doubles, into the
// window (frame by frame, the lanes side by side).
template <class V>
void long_convert(const int32_t *const input[], uint64_t first, uint64_t frames, double *window) {
    const int32_t *from[V::width];
    for (unsigned lane = 0; lane < V::width; ++lane) from[lane] = input[lane] + first;
    convert_window<V>(from, static_cast<uint32_t>(frames), window);
}

// Outputs 0 .. periods L - 1 for each of the W lanes: the periods of about
// 1024 input frames converted at a time, then walked a few periods at a
// time. P periods side by side load a tap for P sums, but their windows
// must stay in the first level of cache: P is the most, up to eight, whose
// windows take at most 30 KiB (of the 32 or 48 KiB of x86 and ARM cores),
// and at least four.
template <class V>
void long_periods(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                  uint64_t periods) {
    constexpr unsigned W = V::width;
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    unsigned most = 8;  // within long_window_doubles
    while (most > 4 && long_periods_footprint(r, most, W) > 30 * 1024) --most;
    uint64_t per_window = 1024 / M / most * most;
    if (per_window < most) per_window = most;
    double *window = long_window(r);
    for (uint64_t q0 = 0; q0 < periods; q0 += per_window) {
        const uint64_t count = periods - q0 < per_window ? periods - q0 : per_window;
        const uint64_t first = q0 * M;
        // Up to the last tap of the last output of the window's last period.
        const uint64_t frames = ((count * L - 1) * M + r.tap_count - 1) / L + 1;
        long_convert<V>(input, first, frames, window);
        with_count<8>(most, [&]<unsigned P>() {
            if constexpr (P >= 4) long_window_periods<V, P>(r, window, output, q0, count, first);
        });
    }
}

// Outputs 0 .. outputs - 1 (whole periods, from phase 0 at frame 0) for
// each of the W lanes, a stretch of at most long_stretch_outputs(r) outputs
// at a time.
template <class V>
void long_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                uint64_t outputs) {
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    if (long_periods_pay(r)) return long_periods<V>(r, input, output, outputs / L);
    const uint64_t stretch = long_stretch_outputs(r);
    for (uint64_t k0 = 0; k0 < outputs; k0 += stretch) {
        const uint32_t count =
            static_cast<uint32_t>(outputs - k0 < stretch ? outputs - k0 : stretch);
        const uint64_t first = (k0 * M + L - 1) / L;
        const uint64_t last = ((k0 + count - 1) * M + L - 1) / L;
        // Up to the last tap of the stretch's last output.
        const uint64_t frames = last - first + 2 * uint64_t{r.half_length} + 1;
        double *window = long_window(r);
        long_convert<V>(input, first, frames, window);
        long_stretch<V>(r, window, output, k0, count, first);
    }
}

// Outputs 0 .. n - 1 of one channel from the phase-major copy, one at a
// time: the plain loop's sums (the taps of output k are those of its phase,
// in the same ascending order), for the part of a period a flush leaves.
inline void long_rest(const resampler_state &r, const int32_t *x, int32_t *y, uint32_t n) {
    const uint32_t row = long_row(r);
    for (uint32_t k = 0; k < n; ++k) {
        const auto [frame, phase] = long_start_of(r, k);
        const double *h = r.phase_taps + phase * row;
        const uint32_t reach = phase == 0 ? row : row - 1;
        double sum = 0.0;
        for (uint32_t m = 0; m < reach; ++m) sum = sum + static_cast<double>(x[frame + m]) * h[m];
        y[k] = sample_from_sum(sum);
    }
}

// The kernel of the presets' filters for V: `channels` planes, n outputs
// each. The whole periods of each channel go as blocks of consecutive
// periods, one lane each, so many blocks a channel that the lanes of all
// channels fill whole groups of W. Where the periods do not divide evenly,
// the blocks are rounded up and the last one starts early, so it repeats
// periods of the one before it: the same outputs, written again with the
// same bits, which costs less than a group of lanes for the periods left
// over. The part of a period at the end of a flush goes to the plain loop.
template <class V>
void long_planes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                 uint32_t channels, uint32_t n) {
    constexpr unsigned W = V::width;
    if (r.phase_taps == nullptr) {
        polyphase_planes_reference(r, input, output, channels, n);
        return;
    }
    const uint32_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t periods = n / L;
    if (periods > 0) {
        unsigned common = W;
        for (unsigned a = channels; a != 0;) {
            const unsigned b = common % a;
            common = a;
            a = b;
        }
        const uint32_t blocks = W / common;  // per channel: channels * blocks fills groups
        const uint32_t block = (periods + blocks - 1) / blocks;
        const int32_t *x[W];
        int32_t *y[W];
        unsigned count = 0;
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t b = 0; b < blocks; ++b) {
                const uint32_t first = b * block + block <= periods ? b * block : periods - block;
                x[count] = input[c] + first * M;
                y[count] = output[c] + size_t{first} * L;
                if (++count == W) {
                    long_lanes<V>(r, x, y, uint64_t{block} * L);
                    count = 0;
                }
            }
    }
    const uint32_t rest = n - periods * L;
    if (rest > 0)
        for (uint32_t c = 0; c < channels; ++c)
            long_rest(r, input[c] + periods * M, output[c] + size_t{periods} * L, rest);
}

}  // namespace
}  // namespace audioconverter
