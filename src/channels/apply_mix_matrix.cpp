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
// kernels keep the same operations in the same order per sample but mix a
// block of frames at once, one frame per vector lane, with the channel
// counts fixed at compile time so that the accumulators stay in registers;
// their results are identical bit for bit (the tests compare every kernel
// with the reference on random, full-scale and non-finite input).
// Vectorising across frames rather than across outputs keeps every load and
// store a plain contiguous run of one plane.
//
// There are two widths of the fast kernel: two frames per vector, which the
// baseline instruction set of every target runs (SSE2 on x86-64), and, on
// x86, four frames per vector compiled for AVX2 alone and chosen only when
// the processor reports AVX2. The AVX2 functions are compiled without FMA,
// so a multiply and an add stay two roundings there too. Which kernel a
// converter uses is decided once, at creation (select_mix_kernel).
#include <array>
#include <cstring>
#include <utility>

#include "channels/channels.h"
#include "formats/formats.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define AUDIOCONVERTER_MIX_AVX2 1
#include <immintrin.h>
#endif

namespace audioconverter {
namespace {

constexpr double sample_high = 2147483647.0;
constexpr double sample_low = -2147483648.0;

// One frame, the plain way.
inline void mix_one_frame(const double matrix[64], int32_t *const planes[8], uint32_t f,
                          unsigned ci, unsigned co) {
    double mixed[8];
    for (unsigned j = 0; j < co; ++j) {
        double a = 0.0;
        for (unsigned i = 0; i < ci; ++i) a = a + static_cast<double>(planes[i][f]) * matrix[8 * i + j];
        mixed[j] = a;
    }
    for (unsigned j = 0; j < co; ++j) planes[j][f] = saturated_sample(mixed[j]);
}

// Counts beyond 8 are read as 8: never a plane outside the eight.
void mix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned ci, unsigned co) {
    ci = ci <= 8 ? ci : 8;
    co = co <= 8 ? co : 8;
    for (uint32_t f = 0; f < n; ++f) mix_one_frame(matrix, planes, f, ci, co);
}

// Two frames of one plane side by side.
typedef double frames_double __attribute__((vector_size(2 * sizeof(double))));
typedef int32_t frames_int __attribute__((vector_size(2 * sizeof(int32_t))));

// The baseline fast kernel, two frames per vector. Clamping to the limits
// before truncating gives the saturated value, since every double between a
// limit and the next integer beyond it truncates to the limit. The channel
// counts are part of each kernel; the arguments are ignored.
template <unsigned CI, unsigned CO>
void mix_baseline(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned, unsigned) {
    // Weights copied into both lanes once per batch (copied, not added to
    // 0.0, which would turn -0.0 into +0.0).
    frames_double weights[CI][CO];
    for (unsigned i = 0; i < CI; ++i)
        for (unsigned j = 0; j < CO; ++j) weights[i][j] = frames_double{matrix[8 * i + j], matrix[8 * i + j]};
    const frames_double high = {sample_high, sample_high};
    const frames_double low = {sample_low, sample_low};
    const frames_double zero = {};

    uint32_t f = 0;
    for (; n - f >= 2; f += 2) {
        // Input i is added into every output before input i + 1: each
        // output still sums its products in increasing input order.
        frames_double mixed[CO];
        for (unsigned j = 0; j < CO; ++j) mixed[j] = zero;
        for (unsigned i = 0; i < CI; ++i) {
            frames_int v;
            std::memcpy(&v, planes[i] + f, sizeof v);
            const frames_double x = __builtin_convertvector(v, frames_double);
            for (unsigned j = 0; j < CO; ++j) mixed[j] = mixed[j] + x * weights[i][j];
        }
        for (unsigned j = 0; j < CO; ++j) {
            frames_double a = mixed[j];
            a = a > high ? high : a;
            a = a < low ? low : a;
            a = a == a ? a : zero;
            const frames_int v = __builtin_convertvector(a, frames_int);
            std::memcpy(planes[j] + f, &v, sizeof v);
        }
    }
    for (; f < n; ++f) mix_one_frame(matrix, planes, f, CI, CO);
}

#if defined(AUDIOCONVERTER_MIX_AVX2)
// The same steps, four frames per vector, written with AVX2 intrinsics (a
// multiply, then an add: never fused). A value that is not a number is
// masked to +0.0 first; then min against the upper limit and max against
// the lower one saturate exactly as the comparisons above do.
template <unsigned CI, unsigned CO>
__attribute__((target("avx2"))) void mix_avx2(const double matrix[64], int32_t *const planes[8], uint32_t n,
                                               unsigned, unsigned) {
    __m256d weights[CI][CO];
    for (unsigned i = 0; i < CI; ++i)
        for (unsigned j = 0; j < CO; ++j) weights[i][j] = _mm256_set1_pd(matrix[8 * i + j]);
    const __m256d high = _mm256_set1_pd(sample_high);
    const __m256d low = _mm256_set1_pd(sample_low);

    uint32_t f = 0;
    for (; n - f >= 4; f += 4) {
        __m256d mixed[CO];
        for (unsigned j = 0; j < CO; ++j) mixed[j] = _mm256_setzero_pd();
        for (unsigned i = 0; i < CI; ++i) {
            const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(planes[i] + f)));
            for (unsigned j = 0; j < CO; ++j) mixed[j] = _mm256_add_pd(mixed[j], _mm256_mul_pd(x, weights[i][j]));
        }
        for (unsigned j = 0; j < CO; ++j) {
            __m256d a = mixed[j];
            a = _mm256_and_pd(a, _mm256_cmp_pd(a, a, _CMP_ORD_Q));
            a = _mm256_min_pd(a, high);
            a = _mm256_max_pd(a, low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[j] + f), _mm256_cvttpd_epi32(a));
        }
    }
    for (; f < n; ++f) mix_one_frame(matrix, planes, f, CI, CO);
}
#endif

using kernel_table = std::array<mix_kernel_fn, 64>;

// Entry 8 * (ci - 1) + (co - 1).
template <unsigned... K>
constexpr kernel_table baseline_table(std::integer_sequence<unsigned, K...>) {
    return {&mix_baseline<K / 8 + 1, K % 8 + 1>...};
}
constexpr kernel_table baseline_kernels = baseline_table(std::make_integer_sequence<unsigned, 64>{});

#if defined(AUDIOCONVERTER_MIX_AVX2)
template <unsigned... K>
constexpr kernel_table avx2_table(std::integer_sequence<unsigned, K...>) {
    return {&mix_avx2<K / 8 + 1, K % 8 + 1>...};
}
constexpr kernel_table avx2_kernels = avx2_table(std::make_integer_sequence<unsigned, 64>{});
#endif

template <unsigned... K>
constexpr kernel_table reference_table(std::integer_sequence<unsigned, K...>) {
    return {(static_cast<void>(K), &mix_reference)...};
}
constexpr kernel_table reference_kernels = reference_table(std::make_integer_sequence<unsigned, 64>{});

}  // namespace

unsigned available_mix_kernels(mix_kernel_family families[max_mix_kernel_families]) {
    unsigned count = 0;
    families[count++] = {"reference", reference_kernels.data()};
#if defined(AUDIOCONVERTER_MIX_AVX2)
    families[count++] = {"sse2", baseline_kernels.data()};
    if (__builtin_cpu_supports("avx2")) families[count++] = {"avx2", avx2_kernels.data()};
#else
    families[count++] = {"vector", baseline_kernels.data()};
#endif
    return count;
}

mix_kernel_fn select_mix_kernel(uint8_t in_channels, uint8_t out_channels) {
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    static_cast<void>(in_channels);
    static_cast<void>(out_channels);
    return mix_reference;
#else
    if (in_channels < 1 || in_channels > 8 || out_channels < 1 || out_channels > 8) return mix_reference;
    mix_kernel_family families[max_mix_kernel_families];
    const unsigned count = available_mix_kernels(families);
    return families[count - 1].kernels[8 * (in_channels - 1) + (out_channels - 1)];
#endif
}

void apply_mix_matrix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n,
                                uint8_t in_channels, uint8_t out_channels) {
    mix_reference(matrix, planes, n, in_channels, out_channels);
}

void apply_mix_matrix(const double matrix[64], int32_t *const planes[8], uint32_t n,
                      uint8_t in_channels, uint8_t out_channels) {
    select_mix_kernel(in_channels, out_channels)(matrix, planes, n, in_channels, out_channels);
}

}  // namespace audioconverter
