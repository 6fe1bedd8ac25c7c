// Mixing frames in place through the matrix in plane order.
//
// Output j of a frame is a = 0.0, then a += x_i * T(i, j) for every input
// plane i in increasing order, each product and each sum rounded to double on
// its own, and a is stored truncated toward zero. Every frame is mixed whole
// before any of its samples is written, so the planes can be read and written
// in place. A value beyond the 32-bit range (only a custom matrix can give
// one) saturates to the nearest limit, and a value that is not a number (a
// custom matrix holding infinities or NaN) gives 0.
//
// The reference kernel does exactly that, one frame at a time. The fast
// kernel keeps the same operations in the same order per sample but mixes
// a block of frames at once, one frame per vector lane, with the channel
// counts fixed at compile time so that the accumulators stay in registers;
// its results are identical bit for bit (the tests compare the two on random
// and full-scale input). Vectorising across frames rather than across
// outputs keeps every load and store a plain contiguous run of one plane.
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "channels/channels.h"

namespace audioconverter {
namespace {

constexpr double sample_high = 2147483647.0;
constexpr double sample_low = -2147483648.0;

// The stored value of one mixed sample.
inline int32_t mixed_sample(double a) {
    if (a >= sample_high) return std::numeric_limits<int32_t>::max();
    if (a <= sample_low) return std::numeric_limits<int32_t>::min();
    if (a != a) return 0;
    return static_cast<int32_t>(a);
}

// One frame, the plain way.
inline void mix_one_frame(const double matrix[64], int32_t *const planes[8], uint32_t f,
                          unsigned ci, unsigned co) {
    double mixed[8];
    for (unsigned j = 0; j < co; ++j) {
        double a = 0.0;
        for (unsigned i = 0; i < ci; ++i) a = a + static_cast<double>(planes[i][f]) * matrix[8 * i + j];
        mixed[j] = a;
    }
    for (unsigned j = 0; j < co; ++j) planes[j][f] = mixed_sample(mixed[j]);
}

#if !defined(AUDIOCONVERTER_REFERENCE_KERNELS)

// Frames per block: the machine's width of a vector of doubles.
#if defined(__AVX__)
constexpr unsigned lanes = 4;
#else
constexpr unsigned lanes = 2;
#endif
typedef double frames_double __attribute__((vector_size(lanes * sizeof(double))));
typedef int32_t frames_int __attribute__((vector_size(lanes * sizeof(int32_t))));

// The same steps as mixed_sample, per lane: clamping to the limits before
// truncating gives the saturated value, since every double between a limit
// and the next integer beyond it truncates to the limit.
inline frames_int mixed_samples(frames_double a) {
    const frames_double high = frames_double{} + sample_high;
    const frames_double low = frames_double{} + sample_low;
    const frames_double zero = {};
    a = a > high ? high : a;
    a = a < low ? low : a;
    a = a == a ? a : zero;
    return __builtin_convertvector(a, frames_int);
}

template <unsigned CI, unsigned CO>
void mix_blocks(const double matrix[64], int32_t *const planes[8], uint32_t n) {
    // Weights spread over the lanes once per batch.
    frames_double weights[CI][CO];
    for (unsigned i = 0; i < CI; ++i)
        for (unsigned j = 0; j < CO; ++j) {
            const double w = matrix[8 * i + j];
            weights[i][j] = frames_double{} + w;
        }

    uint32_t f = 0;
    for (; n - f >= lanes; f += lanes) {
        // Input i is added into every output before input i + 1: each
        // output still sums its products in increasing input order.
        frames_double mixed[CO];
        for (unsigned j = 0; j < CO; ++j) mixed[j] = frames_double{};
        for (unsigned i = 0; i < CI; ++i) {
            frames_int v;
            std::memcpy(&v, planes[i] + f, sizeof v);
            const frames_double x = __builtin_convertvector(v, frames_double);
            for (unsigned j = 0; j < CO; ++j) mixed[j] = mixed[j] + x * weights[i][j];
        }
        for (unsigned j = 0; j < CO; ++j) {
            const frames_int v = mixed_samples(mixed[j]);
            std::memcpy(planes[j] + f, &v, sizeof v);
        }
    }
    for (; f < n; ++f) mix_one_frame(matrix, planes, f, CI, CO);
}

using mix_kernel = void (*)(const double[64], int32_t *const[8], uint32_t);

template <unsigned... K>
constexpr std::array<mix_kernel, 64> kernel_table(std::integer_sequence<unsigned, K...>) {
    return {&mix_blocks<K / 8 + 1, K % 8 + 1>...};
}

// Entry 8 * (ci - 1) + (co - 1).
constexpr std::array<mix_kernel, 64> kernels = kernel_table(std::make_integer_sequence<unsigned, 64>{});

#endif

}  // namespace

int apply_mix_matrix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n,
                               uint8_t in_channels, uint8_t out_channels) {
    const unsigned ci = in_channels <= 8 ? in_channels : 8;
    const unsigned co = out_channels <= 8 ? out_channels : 8;
    for (uint32_t f = 0; f < n; ++f) mix_one_frame(matrix, planes, f, ci, co);
    return 0;
}

int apply_mix_matrix(const double matrix[64], int32_t *const planes[8], uint32_t n,
                     uint8_t in_channels, uint8_t out_channels) {
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    return apply_mix_matrix_reference(matrix, planes, n, in_channels, out_channels);
#else
    if (in_channels < 1 || in_channels > 8 || out_channels < 1 || out_channels > 8)
        return apply_mix_matrix_reference(matrix, planes, n, in_channels, out_channels);
    kernels[8 * (in_channels - 1) + (out_channels - 1)](matrix, planes, n);
    return 0;
#endif
}

}  // namespace audioconverter
