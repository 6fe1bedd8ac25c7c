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
// Where the lane type can pick the channels of interleaved frames apart in
// registers (V::frame_words), a second set of kernels reads 32-bit PCM input
// as it lies, interleaved, and mixes it in the same pass: the same sums,
// without first moving the words into planes and reading them back.
//
// Included only by lane files, after their target switch; everything here is
// in the including file's own (anonymous) namespace.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

template <class V>
constexpr bool converts_numbers = requires(typename V::doubles a) {
    V::finite_to_samples(a);
};

// The sums as samples: by the conversion for numbers where the weights
// make every sum one and the lane type has it.
template <class V, mix_weights W>
typename V::ints to_samples(typename V::doubles sums) {
    if constexpr (W == mix_weights::bounded && converts_numbers<V>)
        return V::finite_to_samples(sums);
    else
        return V::to_samples(sums);
}

// G vectors of frames, frames f .. f + G * width - 1, from load(i, g) (the
// samples of input i for vector g) into planes 0 .. CO - 1 from frame f.
// Input i is added into every output of every vector before input i + 1,
// so each output still sums its products in increasing input order, while
// G x CO independent sums keep the adder busy (one sum's chain of CI
// additions is longer than its share of the work). The reference starts
// each sum at 0.0; starting it at the first product instead can change only
// the sign of a zero sum, and the truncation to a sample gives 0 for both
// signs, so the bits are the same. Every load comes before the first store.
// With bounded weights every sum is a number, and the lane type's
// conversion for numbers (where it has one) leaves out the test for NaN.
template <class V, mix_weights W, unsigned CI, unsigned CO, unsigned G, class Load>
void mix_vectors(const typename V::doubles (&weights)[CI][CO], const Load &load,
                 int32_t *const planes[8], uint32_t f) {
    typename V::doubles mixed[G][CO];
#pragma GCC unroll 8
    for (unsigned i = 0; i < CI; ++i)
#pragma GCC unroll 8
        for (unsigned g = 0; g < G; ++g) {
            const typename V::doubles x = V::to_doubles(load(i, g));
#pragma GCC unroll 8
            for (unsigned j = 0; j < CO; ++j)
                mixed[g][j] = i == 0 ? V::mul(x, weights[0][j])
                                     : V::add(mixed[g][j], V::mul(x, weights[i][j]));
        }
#pragma GCC unroll 8
    for (unsigned g = 0; g < G; ++g)
#pragma GCC unroll 8
        for (unsigned j = 0; j < CO; ++j)
            V::store_ints(planes[j] + f + g * V::width, to_samples<V, W>(mixed[g][j]));
}

// Vectors mixed at once: enough sums in flight for few outputs, without
// running out of registers for many.
constexpr unsigned vectors_per_pass(unsigned co) { return co <= 2 ? 4 : co <= 4 ? 2 : 1; }

template <class V, unsigned CI, unsigned CO>
void splat_weights(const double matrix[64], typename V::doubles (&weights)[CI][CO]) {
    for (unsigned i = 0; i < CI; ++i)
        for (unsigned j = 0; j < CO; ++j) weights[i][j] = V::splat(matrix[8 * i + j]);
}

// ci channels into co, vectors of frames at a time, the frames left over one
// at a time as the reference mixes them. The counts are part of each kernel;
// the arguments are ignored.
template <class V, mix_weights W, unsigned CI, unsigned CO>
void mix_lanes(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned, unsigned) {
    constexpr unsigned G = vectors_per_pass(CO);
    typename V::doubles weights[CI][CO];
    splat_weights<V>(matrix, weights);
    uint32_t f = 0;
    const auto from_planes = [&](unsigned i, unsigned g) {
        return V::load_ints(planes[i] + f + g * V::width);
    };
    for (; n - f >= G * V::width; f += G * V::width)
        mix_vectors<V, W, CI, CO, G>(weights, from_planes, planes, f);
    for (; n - f >= V::width; f += V::width)
        mix_vectors<V, W, CI, CO, 1>(weights, from_planes, planes, f);
    for (; f < n; ++f) mix_one_frame(matrix, planes, f, CI, CO);
}

// Bytes ahead of a pass that the words kernels ask the cache for: the
// processor's own prefetching does not look far enough ahead while the
// arithmetic of a pass keeps it busy.
constexpr uint32_t words_read_ahead = 2048;

// Vectors the words kernels mix at once. All CI channels of a vector's
// frames come out of the interleaved words together and stay in registers
// until mixed, beside the weights and the sums, so that many channels leave
// room for fewer vectors: with more than four, two per pass, or one on
// eight-lane vectors (measured: more spill to the stack and run slower).
template <class V>
constexpr unsigned words_vectors_per_pass(unsigned ci, unsigned co) {
    if (ci <= 4) return vectors_per_pass(co);
    return V::width >= 8 ? 1 : 2;
}

// The same from n interleaved frames of CI 32-bit little-endian words at
// `source`; the frames left over are copied into a frame of planes of
// their own and mixed as the reference mixes them.
template <class V, mix_weights W, unsigned CI, unsigned CO>
void mix_word_lanes(const double matrix[64], const uint8_t *source, int32_t *const planes[8],
                    uint32_t n, unsigned, unsigned) {
    constexpr unsigned G = words_vectors_per_pass<V>(CI, CO);
    constexpr uint32_t frame_bytes = 4 * CI;
    typename V::doubles weights[CI][CO];
    splat_weights<V>(matrix, weights);
    uint32_t f = 0;
    typename V::ints x[G][CI];
    const auto from_words = [&](unsigned i, unsigned g) { return x[g][i]; };
    constexpr uint32_t pass_bytes = G * V::width * frame_bytes;
    const size_t bytes = size_t{n} * frame_bytes;
    for (; n - f >= G * V::width; f += G * V::width) {
        const uint8_t *pass = source + size_t{f} * frame_bytes;
        // Only within the frames given.
        if (size_t{f} * frame_bytes + words_read_ahead + pass_bytes <= bytes)
            for (uint32_t b = 0; b < pass_bytes; b += 64)
                __builtin_prefetch(pass + words_read_ahead + b);
        for (unsigned g = 0; g < G; ++g)
            V::template frame_words<CI>(pass + g * V::width * frame_bytes, x[g]);
        mix_vectors<V, W, CI, CO, G>(weights, from_words, planes, f);
    }
    for (; n - f >= V::width; f += V::width) {
        V::template frame_words<CI>(source + size_t{f} * frame_bytes, x[0]);
        mix_vectors<V, W, CI, CO, 1>(weights, from_words, planes, f);
    }
    for (; f < n; ++f) {
        int32_t frame[8][1];
        int32_t *one[8];
        for (unsigned i = 0; i < 8; ++i) one[i] = frame[i];
        for (unsigned i = 0; i < CI; ++i)
            std::memcpy(frame[i], source + size_t{f} * frame_bytes + 4 * i, 4);
        mix_one_frame(matrix, one, 0, CI, CO);
        for (unsigned j = 0; j < CO; ++j) planes[j][f] = frame[j][0];
    }
}

// A table of 64 kernels, entry 8 * (ci - 1) + (co - 1) being
// Maker::of<ci, co>().
template <class Fn, class Maker, unsigned... K>
constexpr const Fn count_table_of[64] = {Maker::template of<K / 8 + 1, K % 8 + 1>()...};

template <class Fn, class Maker, unsigned... K>
constexpr const Fn *count_table(std::integer_sequence<unsigned, K...>) {
    return count_table_of<Fn, Maker, K...>;
}

template <class Fn, class Maker>
constexpr const Fn *table_by_counts() {
    return count_table<Fn, Maker>(std::make_integer_sequence<unsigned, 64>{});
}

// The weights V's kernels are built for: those for any weights where
// bounded ones would change nothing.
template <class V>
constexpr mix_weights own_weights(mix_weights w) {
    return converts_numbers<V> ? w : mix_weights::any;
}

template <class V>
constexpr bool picks_frame_words(unsigned ci) {
    if constexpr (requires { V::has_frame_words(ci); })
        return V::has_frame_words(ci);
    else
        return false;
}

template <class V, mix_weights W>
struct plane_mixers {
    template <unsigned CI, unsigned CO>
    static constexpr mix_kernel_fn of() {
        return &mix_lanes<V, W, CI, CO>;
    }
};

template <class V, mix_weights W>
struct word_mixers {
    template <unsigned CI, unsigned CO>
    static constexpr mix_words_kernel_fn of() {
        if constexpr (picks_frame_words<V>(CI))
            return &mix_word_lanes<V, W, CI, CO>;
        else
            return nullptr;
    }
};

// The 64 kernels of V for weights W.
template <class V, mix_weights W>
constexpr const mix_kernel_fn *mix_lane_kernels() {
    return table_by_counts<mix_kernel_fn, plane_mixers<V, own_weights<V>(W)>>();
}

// The 64 entries of V's words kernels for weights W (null where V has
// none), or null when V has none at all.
template <class V, mix_weights W>
constexpr const mix_words_kernel_fn *mix_word_lane_kernels() {
    if constexpr (requires { V::has_frame_words(1u); })
        return table_by_counts<mix_words_kernel_fn, word_mixers<V, own_weights<V>(W)>>();
    else
        return nullptr;
}

}  // namespace
}  // namespace audioconverter
