// The filter design's sines, sin(i * step) for i = 1, 2, ..., without a call
// into the C library for most of them.
//
// Each sine must be the C library's own bits. The C library's sine is not
// always correctly rounded, but it is close: glibc's is within 0.548 units in
// the last place (ulp) of the true value, which leaves it no choice when the
// true value lies less than 0.452 ulp from a double. So a sine known to 60
// bits or so gives the C library's result whenever it falls less than 0.45
// ulp from its nearest double: that double is then the only one within
// 0.548 ulp. The others, about one in ten, go to the C library.
//
// The angles are i * step in exact arithmetic, rounded once to a double x_i,
// whose rounding error e_i = i * step - x_i is found exactly (Dekker's
// product). The sine and cosine of the exact angles come from the angle-sum
// formulas in double-double arithmetic: a table of the first 64 multiples of
// step, and one base per block of 64 taps that moves on by 64 steps at a
// time. Then sin(x_i) = sin(i * step) - e_i * cos(i * step), the next term,
// e_i^2 / 2, being below 2^-90.
//
// The errors, in absolute terms: the sine and cosine of step come from
// their series to about 2^-100; the table entry for j steps, formed in
// log2(j) rounds of rotations, carries j times that plus 2^-104 or so per
// round; a base moves at most 2^18 times by the entry for 64 steps, to
// below 2^-75 in all. A decision is taken only on sines of at least 2^-10,
// whose ulp is 2^-62 or more, so the error costs less than 2^-13 ulp, far
// inside the margin between 0.45 and 0.452. Taps past 2^24 or at angles
// beyond 256, and every tap of a step beyond 4, go to the C library: there
// the bounds above are not shown.
//
// The sums are formed with plain additions and multiplications in a fixed
// order (no fused multiply-add is needed: the exact products split their
// factors in halves), so any vector width finds the same sines.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace audioconverter::tap_sines {

// Taps per block; every lane width divides it.
inline constexpr int32_t block = 64;

// Whether this C library's sine is known to keep within 0.548 ulp.
#if defined(__GLIBC__)
inline constexpr bool library_sine_is_close = true;
#else
inline constexpr bool library_sine_is_close = false;
#endif

// A double-double value: hi + lo with |lo| at most half an ulp of hi.
template <class V>
struct pair {
    V hi, lo;
};

// hi + lo = a, each half with 26 bits or fewer.
template <class V>
[[gnu::always_inline]] inline void split(V a, V &hi, V &lo) {
    const V t = a * 134217729.0;  // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

// The exact error of the rounded product p = a * b, from the halves of both.
template <class V>
[[gnu::always_inline]] inline V product_error(V p, V a_hi, V a_lo, V b_hi, V b_lo) {
    return (((a_hi * b_hi - p) + a_hi * b_lo) + a_lo * b_hi) + a_lo * b_lo;
}

template <class V>
[[gnu::always_inline]] inline pair<V> fast_two_sum(V a, V b) {
    const V s = a + b;
    return {s, b - (s - a)};
}

template <class V>
[[gnu::always_inline]] inline pair<V> two_sum(V a, V b) {
    const V s = a + b;
    const V bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

template <class V>
[[gnu::always_inline]] inline pair<V> multiply(pair<V> a, pair<V> b) {
    V ah, al, bh, bl;
    split(a.hi, ah, al);
    split(b.hi, bh, bl);
    const V p = a.hi * b.hi;
    const V e = product_error(p, ah, al, bh, bl) + (a.hi * b.lo + a.lo * b.hi);
    return fast_two_sum(p, e);
}

template <class V>
[[gnu::always_inline]] inline pair<V> add(pair<V> a, pair<V> b) {
    const pair<V> s = two_sum(a.hi, b.hi);
    return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

template <class V>
[[gnu::always_inline]] inline pair<V> negate(pair<V> a) {
    return {-a.hi, -a.lo};
}

// A pair divided by a small integer held exactly in a double.
inline pair<double> divide(pair<double> a, double n) {
    const double q = a.hi / n;
    double qh, ql, nh, nl;
    split(q, qh, ql);
    split(n, nh, nl);
    const double p = q * n;
    const double remainder = ((a.hi - p) - product_error(p, qh, ql, nh, nl)) + a.lo;
    return fast_two_sum(q, remainder / n);
}

// An angle's sine and cosine.
struct turn {
    pair<double> sine, cosine;
};

// The angle sum: a rotated by b.
inline turn rotate(const turn &a, const turn &b) {
    return {add(multiply(a.sine, b.cosine), multiply(a.cosine, b.sine)),
            add(multiply(a.cosine, b.cosine), negate(multiply(a.sine, b.sine)))};
}

// sin and cos of a double of at most 4, by their series.
inline turn turn_of(double angle) {
    const pair<double> square = [&] {
        double h, l;
        split(angle, h, l);
        const double p = angle * angle;
        return fast_two_sum(p, product_error(p, h, l, h, l));
    }();
    turn t{{angle, 0.0}, {1.0, 0.0}};
    pair<double> sine_term = t.sine;
    pair<double> cosine_term = t.cosine;
    for (int k = 1; k <= 40; ++k) {
        const double n = 2.0 * k;
        sine_term = negate(divide(multiply(sine_term, square), n * (n + 1.0)));
        cosine_term = negate(divide(multiply(cosine_term, square), (n - 1.0) * n));
        t.sine = add(t.sine, sine_term);
        t.cosine = add(t.cosine, cosine_term);
        if (std::fabs(cosine_term.hi) < 1e-40 && std::fabs(sine_term.hi) < 1e-40) break;
    }
    return t;
}

// The table of j * step for j = 0 .. block - 1, laid out for vector loads,
// with the halves of the leading parts that the products need.
struct multiples {
    double sine_hi[block], sine_lo[block], sine_hi_hi[block], sine_hi_lo[block];
    double cosine_hi[block], cosine_lo[block], cosine_hi_hi[block], cosine_hi_lo[block];
};

// Makes sines of i * step for consecutive blocks of taps, the first block
// starting at tap 1, up to tap `last`. `fast` is false where the bounds
// above hold for no whole block; the lane loops then call the C library for
// every tap, as they do for the taps after the last whole block.
struct sine_blocks {
    multiples table;
    turn base;  // of the current block's first tap
    turn stride;
    double step, step_hi, step_lo;
    int32_t last;  // the blocks end at or before this tap
    bool fast;
};

// Sets up the blocks for taps 1 .. last, as far as the bounds above hold.
inline void start_sine_blocks(sine_blocks &b, double step, int32_t last) {
    b.step = step;
    b.last = last < (int32_t{1} << 24) ? last : int32_t{1} << 24;
    if (step > 0.0 && static_cast<double>(b.last) * step > 256.0)
        b.last = static_cast<int32_t>(256.0 / step);
    b.fast = library_sine_is_close && b.last >= block && step > 0.0 && step <= 4.0;
    if (!b.fast) return;
    split(step, b.step_hi, b.step_lo);
    // The multiples by doubling: j in [h, 2h) is h rotated by j - h, so each
    // round's rotations are independent of one another.
    turn t[block + 1];
    t[0] = {{0.0, 0.0}, {1.0, 0.0}};
    t[1] = turn_of(step);
    for (int32_t h = 1; h < block; h += h)
        for (int32_t j = h + 1; j <= h + h; ++j) t[j] = rotate(t[h], t[j - h]);
    for (int32_t j = 0; j < block; ++j) {
        b.table.sine_hi[j] = t[j].sine.hi;
        b.table.sine_lo[j] = t[j].sine.lo;
        split(t[j].sine.hi, b.table.sine_hi_hi[j], b.table.sine_hi_lo[j]);
        b.table.cosine_hi[j] = t[j].cosine.hi;
        b.table.cosine_lo[j] = t[j].cosine.lo;
        split(t[j].cosine.hi, b.table.cosine_hi_hi[j], b.table.cosine_hi_lo[j]);
    }
    b.stride = t[block];
    b.base = t[1];
}

// Whether the double nearest to hi + lo is the C library's sine: it is at
// least 2^-10, not a power of two, and lo is less than 0.45 of its ulp.
inline bool settled(double hi, double lo) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, hi);
    const double ulp = __builtin_bit_cast(double, bits & 0x7FF0000000000000) * 0x1p-52;
    return std::fabs(hi) >= 0x1p-10 && std::fabs(lo) < 0.45 * ulp &&
           (bits & 0x000FFFFFFFFFFFFF) != 0;
}

// Loads `W` doubles into a vector of W lanes.
template <class V>
[[gnu::always_inline]] inline V load(const double *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sines of the taps first + j .. first + j + W - 1 of the current block
// (first being 1 + a multiple of block), W = sizeof(V) / 8, as pairs whose
// leading parts are the nearest doubles. Only a block whose sines are
// settled (below) may use them.
template <class V>
[[gnu::always_inline]] inline pair<V> estimate_sines(const sine_blocks &b, int32_t first,
                                                     int32_t j) {
    const double s_hi = b.base.sine.hi, s_lo = b.base.sine.lo;
    const double c_hi = b.base.cosine.hi, c_lo = b.base.cosine.lo;
    double s_hh, s_hl, c_hh, c_hl;
    split(s_hi, s_hh, s_hl);
    split(c_hi, c_hh, c_hl);
    const V st_hi = load<V>(b.table.sine_hi + j), st_lo = load<V>(b.table.sine_lo + j);
    const V ct_hi = load<V>(b.table.cosine_hi + j), ct_lo = load<V>(b.table.cosine_lo + j);
    const V st_hh = load<V>(b.table.sine_hi_hi + j), st_hl = load<V>(b.table.sine_hi_lo + j);
    const V ct_hh = load<V>(b.table.cosine_hi_hi + j);
    const V ct_hl = load<V>(b.table.cosine_hi_lo + j);
    // sin(base + t) = sin base cos t + cos base sin t.
    const V p1 = s_hi * ct_hi;
    const V e1 =
        product_error(p1, V{} + s_hh, V{} + s_hl, ct_hh, ct_hl) + (s_hi * ct_lo + s_lo * ct_hi);
    const V p2 = c_hi * st_hi;
    const V e2 =
        product_error(p2, V{} + c_hh, V{} + c_hl, st_hh, st_hl) + (c_hi * st_lo + c_lo * st_hi);
    const pair<V> sum = two_sum(p1, p2);
    const V cosine = c_hi * ct_hi - s_hi * st_hi;
    // The angle as the design rounds it, and what the rounding took off. An
    // index of at most 2^24 is its own upper half, so the exact product
    // needs only the halves of step.
    V lane{};
    for (unsigned k = 0; k < sizeof(V) / sizeof(double); ++k) lane[k] = static_cast<double>(k);
    const V index = lane + static_cast<double>(first + j);
    const V x = index * b.step;
    const V e = (index * b.step_hi - x) + index * b.step_lo;
    return fast_two_sum(sum.hi, (sum.lo + (e1 + e2)) - e * cosine);
}

// Replaces the estimates of a block that are not settled, given the leading
// parts in `sines` and the trailing ones in `low`, by the C library's sines.
inline void settle_sines(const sine_blocks &b, int32_t first, double *sines, const double *low) {
    for (int32_t j = 0; j < block; ++j)
        if (!settled(sines[j], low[j]))
            sines[j] = std::sin(static_cast<double>(first + j) * b.step);
}

// Moves the base on to the next block.
inline void advance_sine_block(sine_blocks &b) { b.base = rotate(b.base, b.stride); }

// Writes the sines of the block starting at tap `first` into out, and moves
// on to the next block.
template <class V>
[[gnu::always_inline]] inline void next_sine_block(sine_blocks &b, int32_t first, double *out) {
    double low[block];
    for (int32_t j = 0; j < block; j += static_cast<int32_t>(sizeof(V) / sizeof(double))) {
        const pair<V> sine = estimate_sines<V>(b, first, j);
        std::memcpy(out + j, &sine.hi, sizeof(V));
        std::memcpy(low + j, &sine.lo, sizeof(V));
    }
    settle_sines(b, first, out, low);
    advance_sine_block(b);
}

}  // namespace audioconverter::tap_sines
