// The resampler's spread loops: single periods cut into stretches of
// consecutive outputs, a lane each, with the stretches' taps from the spread
// table (resample/spread_table.h).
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

}  // namespace
}  // namespace audioconverter
