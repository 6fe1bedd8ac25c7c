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
// The reference kernel here does exactly that, one frame at a time. The
// vector kernels (mix_lanes.h, compiled for each family of the kernel
// registry) give the same bits; which one a converter uses is decided once,
// at creation, from the mixing kernels it is handed.
#include <cmath>

#include "channels/channels.h"

namespace audioconverter {

void mix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned ci,
                   unsigned co) {
    ci = ci <= 8 ? ci : 8;
    co = co <= 8 ? co : 8;
    for (uint32_t f = 0; f < n; ++f) mix_one_frame(matrix, planes, f, ci, co);
}

void apply_mix_matrix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n,
                                uint8_t in_channels, uint8_t out_channels) {
    mix_reference(matrix, planes, n, in_channels, out_channels);
}

mix_weights mix_weights_of(const double matrix[64], unsigned ci, unsigned co) {
    // |sample| <= 2^31, so a product is at most 2^931 and a sum of eight at
    // most 2^934: far from overflow. The test is false for NaN.
    constexpr double largest = 0x1p900;
    for (unsigned i = 0; i < ci && i < 8; ++i)
        for (unsigned j = 0; j < co && j < 8; ++j)
            if (!(std::fabs(matrix[8 * i + j]) <= largest)) return mix_weights::any;
    return mix_weights::bounded;
}

mix_kernel_fn mix_kernel_of(const mix_kernels &kernels, unsigned ci, unsigned co,
                            mix_weights weights) {
    if (ci < 1 || ci > 8 || co < 1 || co > 8) return mix_reference;
    return (weights == mix_weights::bounded ? kernels.mix_bounded
                                            : kernels.mix)[8 * (ci - 1) + (co - 1)];
}

mix_words_kernel_fn mix_words_kernel_of(const mix_kernels &kernels, unsigned ci, unsigned co,
                                        mix_weights weights) {
    const mix_words_kernel_fn *table =
        weights == mix_weights::bounded ? kernels.mix_words_bounded : kernels.mix_words;
    if (ci < 1 || ci > 8 || co < 1 || co > 8 || table == nullptr) return nullptr;
    return table[8 * (ci - 1) + (co - 1)];
}

}  // namespace audioconverter
