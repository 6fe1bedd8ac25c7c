// The mixing kernels, written once over a lane type V (see kernels/lanes.h)
// and compiled in each lane file for its instruction set.
//
// They keep the reference's operations in the same order per sample but mix
// V::width frames at once, one frame per vector lane, with the channel counts
// fixed at compile time so that the accumulators stay in registers: output j
// is 0.0, then + x_i * T(i, j) for every input plane i in increasing order,
// each product and each sum rounded on its own. Vectorising across frames
// rather than across outputs keeps every load and store a plain contiguous
// run of one plane. A whole group of frames is mixed before any of it is
// written, so the planes can be read and written in place.
//
// Included only by lane files, after their target switch; everything here is
// in the including file's own (anonymous) namespace.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

// ci channels into co, a vector of frames at a time, the frames left over one at a
// time as the reference mixes them. The counts are part of each kernel; the
// arguments are ignored.
template <class V, unsigned CI, unsigned CO>
void mix_lanes(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned, unsigned) {
    typename V::doubles weights[CI][CO];
    for (unsigned i = 0; i < CI; ++i)
        for (unsigned j = 0; j < CO; ++j) weights[i][j] = V::splat(matrix[8 * i + j]);
    uint32_t f = 0;
    for (; n - f >= V::width; f += V::width) {
        // Input i is added into every output before input i + 1: each
        // output still sums its products in increasing input order.
        typename V::doubles mixed[CO];
        for (unsigned j = 0; j < CO; ++j) mixed[j] = V::zero();
        for (unsigned i = 0; i < CI; ++i) {
            const typename V::doubles x = V::to_doubles(V::load_ints(planes[i] + f));
            for (unsigned j = 0; j < CO; ++j) mixed[j] = V::add(mixed[j], V::mul(x, weights[i][j]));
        }
        for (unsigned j = 0; j < CO; ++j) V::store_ints(planes[j] + f, V::to_samples(mixed[j]));
    }
    for (; f < n; ++f) mix_one_frame(matrix, planes, f, CI, CO);
}

// Entry 8 * (ci - 1) + (co - 1).
template <class V, unsigned... K>
constexpr const mix_kernel_fn mix_lane_kernels_of[64] = {&mix_lanes<V, K / 8 + 1, K % 8 + 1>...};

template <class V, unsigned... K>
constexpr const mix_kernel_fn *mix_lane_table(std::integer_sequence<unsigned, K...>) {
    return mix_lane_kernels_of<V, K...>;
}

// The 64 kernels of V.
template <class V>
constexpr const mix_kernel_fn *mix_lane_kernels() {
    return mix_lane_table<V>(std::make_integer_sequence<unsigned, 64>{});
}

}  // namespace
}  // namespace audioconverter
