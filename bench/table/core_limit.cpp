/*
 * Measures how many pairs of one double multiply and one double add a core completes per second,
 * by timing chains of them in the widest vectors the processor supports. A kernel is chosen at run
 * time together with its pairs per iteration, and the caller's pair count is turned into
 * iterations from that. A second function gives the pairs a polyphase filter spends per input
 * frame, so dividing the first figure by the second bounds the input frames per second. The
 * processor's name is read separately, to label results.
 */
#include "core_limit.h"

#include <fstream>
#include <numeric>

#include "measure.h"

namespace bench {
namespace {

// The kernels are written in assembly so that the compiler can neither
// merge nor drop their operations: each iteration does two rounds of one
// multiply and one add per chain, every chain independent of the others,
// the products kept bounded (times c, then times 1 / c) and the sums too (+ d,
// then - d). Enough chains run side by side to cover the latency of both
// units on current cores.
#define AC_STR(x) #x
// One multiply of chain p by constant k and one add (or subtract) of
// constant d to chain s, in registers named `reg` plus a number.
#define AC_VEX_PAIR(reg, p, s, k, add, d)                                                          \
    "vmulpd %%" reg AC_STR(k) ", %%" reg AC_STR(p) ", %%" reg AC_STR(p) "\n" add " %%" reg AC_STR( \
        d) ", %%" reg                                                                              \
    AC_STR(s) ", %%" reg                                                                           \
    AC_STR(s) "\n"
// The SSE forms have two operands and overwrite the last one, so p and s are each both source and
// destination. In this operand order the constant comes first.
#define AC_SSE_PAIR(p, s, k, add, d) \
    "mulpd %%xmm" AC_STR(k) ", %%xmm" AC_STR(p) "\n" add " %%xmm" AC_STR(d) ", %%xmm" AC_STR(s) "\n"

#if defined(__x86_64__)
// The assembly loads these by byte offset (0, 8, 16, 24), so the order matters: the factor, its
// inverse, the amount added and subtracted, and the start value of every chain. A sum goes 1 to
// 1.25 and back to exactly 1, while a product goes 1 to 1.0000001 and back to about 1, so neither
// drifts towards overflow or slow denormal values.
constexpr double constants[4] = {1.0000001, 1.0 / 1.0000001, 0.25, 1.0};

// 8 chains of each kind in zmm0-15; constants in zmm16-18.
__attribute__((target("avx512f"))) void pairs_avx512(uint64_t iterations) {
    // The count is tested at the bottom of the loop, so iterations must be at least 1; a 0 would
    // wrap and run 2^64 times. Naming an xmm register as clobbered covers the whole zmm register.
    // The closing vzeroupper clears the upper halves so that later SSE code does not pay for them.
    asm volatile(
        "vbroadcastsd 0(%[c]), %%zmm16\n vbroadcastsd 8(%[c]), %%zmm17\n vbroadcastsd 16(%[c]), "
        "%%zmm18\n"
        "vbroadcastsd 24(%[c]), %%zmm0\n vmovapd %%zmm0, %%zmm1\n vmovapd %%zmm0, %%zmm2\n"
        "vmovapd %%zmm0, %%zmm3\n vmovapd %%zmm0, %%zmm4\n vmovapd %%zmm0, %%zmm5\n"
        "vmovapd %%zmm0, %%zmm6\n vmovapd %%zmm0, %%zmm7\n vmovapd %%zmm0, %%zmm8\n"
        "vmovapd %%zmm0, %%zmm9\n vmovapd %%zmm0, %%zmm10\n vmovapd %%zmm0, %%zmm11\n"
        "vmovapd %%zmm0, %%zmm12\n vmovapd %%zmm0, %%zmm13\n vmovapd %%zmm0, %%zmm14\n"
        "vmovapd %%zmm0, %%zmm15\n"
        "1:\n" AC_VEX_PAIR("zmm", 0, 8, 16, "vaddpd", 18) AC_VEX_PAIR("zmm", 1, 9, 16, "vaddpd", 18)
            AC_VEX_PAIR("zmm", 2, 10, 16, "vaddpd", 18) AC_VEX_PAIR("zmm", 3, 11, 16, "vaddpd", 18)
                AC_VEX_PAIR("zmm", 4, 12, 16, "vaddpd", 18) AC_VEX_PAIR(
                    "zmm", 5, 13, 16, "vaddpd", 18) AC_VEX_PAIR("zmm", 6, 14, 16, "vaddpd", 18)
                    AC_VEX_PAIR("zmm", 7, 15, 16, "vaddpd", 18) AC_VEX_PAIR(
                        "zmm", 0, 8, 17, "vsubpd", 18) AC_VEX_PAIR("zmm", 1, 9, 17, "vsubpd", 18)
                        AC_VEX_PAIR("zmm", 2, 10, 17, "vsubpd", 18)
                            AC_VEX_PAIR("zmm", 3, 11, 17, "vsubpd", 18)
                                AC_VEX_PAIR("zmm", 4, 12, 17, "vsubpd", 18)
                                    AC_VEX_PAIR("zmm", 5, 13, 17, "vsubpd", 18)
                                        AC_VEX_PAIR("zmm", 6, 14, 17, "vsubpd", 18)
                                            AC_VEX_PAIR("zmm", 7, 15, 17, "vsubpd",
                                                        18) "dec %[n]\n jnz 1b\n vzeroupper\n"
        : [n] "+r"(iterations)
        : [c] "r"(constants)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "cc", "memory");
}

// 6 chains of each kind in ymm0-11 (16 registers); constants in ymm12-14.
__attribute__((target("avx"))) void pairs_avx(uint64_t iterations) {
    // Six chains of each kind plus three constants take 15 of the 16 registers AVX has; eight of
    // each would need 19. The bottom-tested loop again needs a count of at least 1.
    asm volatile(
        "vbroadcastsd 0(%[c]), %%ymm12\n vbroadcastsd 8(%[c]), %%ymm13\n vbroadcastsd 16(%[c]), "
        "%%ymm14\n"
        "vbroadcastsd 24(%[c]), %%ymm0\n vmovapd %%ymm0, %%ymm1\n vmovapd %%ymm0, %%ymm2\n"
        "vmovapd %%ymm0, %%ymm3\n vmovapd %%ymm0, %%ymm4\n vmovapd %%ymm0, %%ymm5\n"
        "vmovapd %%ymm0, %%ymm6\n vmovapd %%ymm0, %%ymm7\n vmovapd %%ymm0, %%ymm8\n"
        "vmovapd %%ymm0, %%ymm9\n vmovapd %%ymm0, %%ymm10\n vmovapd %%ymm0, %%ymm11\n"
        "1:\n" AC_VEX_PAIR("ymm", 0, 6, 12, "vaddpd", 14) AC_VEX_PAIR("ymm", 1, 7, 12, "vaddpd", 14)
            AC_VEX_PAIR("ymm", 2, 8, 12, "vaddpd", 14) AC_VEX_PAIR("ymm", 3, 9, 12, "vaddpd", 14)
                AC_VEX_PAIR("ymm", 4, 10, 12, "vaddpd", 14) AC_VEX_PAIR(
                    "ymm", 5, 11, 12, "vaddpd", 14) AC_VEX_PAIR("ymm", 0, 6, 13, "vsubpd", 14)
                    AC_VEX_PAIR("ymm", 1, 7, 13, "vsubpd", 14) AC_VEX_PAIR(
                        "ymm", 2, 8, 13, "vsubpd", 14) AC_VEX_PAIR("ymm", 3, 9, 13, "vsubpd", 14)
                        AC_VEX_PAIR("ymm", 4, 10, 13, "vsubpd", 14) AC_VEX_PAIR(
                            "ymm", 5, 11, 13, "vsubpd", 14) "dec %[n]\n jnz 1b\n vzeroupper\n"
        : [n] "+r"(iterations)
        : [c] "r"(constants)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "cc", "memory");
}

// 6 chains of each kind in xmm0-11; constants in xmm12-14.
void pairs_sse2(uint64_t iterations) {
    // SSE2 has no broadcast, so each constant is loaded into the low lane and unpcklpd copies it
    // to the high one. SSE2 is part of every x86-64 processor, so this kernel needs no target
    // attribute and serves as the fallback.
    asm volatile(
        "movsd 0(%[c]), %%xmm12\n unpcklpd %%xmm12, %%xmm12\n movsd 8(%[c]), %%xmm13\n"
        "unpcklpd %%xmm13, %%xmm13\n movsd 16(%[c]), %%xmm14\n unpcklpd %%xmm14, %%xmm14\n"
        "movsd 24(%[c]), %%xmm0\n unpcklpd %%xmm0, %%xmm0\n movapd %%xmm0, %%xmm1\n movapd %%xmm0, "
        "%%xmm2\n"
        "movapd %%xmm0, %%xmm3\n movapd %%xmm0, %%xmm4\n movapd %%xmm0, %%xmm5\n"
        "movapd %%xmm0, %%xmm6\n movapd %%xmm0, %%xmm7\n movapd %%xmm0, %%xmm8\n"
        "movapd %%xmm0, %%xmm9\n movapd %%xmm0, %%xmm10\n movapd %%xmm0, %%xmm11\n"
        "1:\n" AC_SSE_PAIR(0, 6, 12, "addpd", 14) AC_SSE_PAIR(1, 7, 12, "addpd", 14)
            AC_SSE_PAIR(2, 8, 12, "addpd", 14) AC_SSE_PAIR(3, 9, 12, "addpd", 14)
                AC_SSE_PAIR(4, 10, 12, "addpd", 14) AC_SSE_PAIR(5, 11, 12, "addpd", 14)
                    AC_SSE_PAIR(0, 6, 13, "subpd", 14) AC_SSE_PAIR(1, 7, 13, "subpd", 14)
                        AC_SSE_PAIR(2, 8, 13, "subpd", 14) AC_SSE_PAIR(3, 9, 13, "subpd", 14)
                            AC_SSE_PAIR(4, 10, 13, "subpd", 14)
                                AC_SSE_PAIR(5, 11, 13, "subpd", 14) "dec %[n]\n jnz 1b\n"
        : [n] "+r"(iterations)
        : [c] "r"(constants)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "cc", "memory");
}
#else
// Elsewhere: vectors of two doubles in plain C++ (NEON on aarch64), eight
// chains of each kind.
void pairs_vector2(uint64_t iterations) {
    typedef double vec __attribute__((vector_size(16)));
    vec m[8], a[8];
    // Adding a scalar to a zero vector spreads it over both lanes, so every chain starts at 1.0.
    for (unsigned i = 0; i < 8; ++i) m[i] = a[i] = vec{} + 1.0;
    vec up = vec{} + 1.0000001, down = vec{} + 1.0 / 1.0000001, d = vec{} + 0.25;
    for (uint64_t k = 0; k < iterations; ++k) {
        // Each round finishes all eight chains before the second begins, so neighbouring
        // operations do not depend on each other and can overlap in the pipeline.
        for (unsigned i = 0; i < 8; ++i) {
            m[i] = m[i] * up;
            a[i] = a[i] + d;
        }
        for (unsigned i = 0; i < 8; ++i) {
            m[i] = m[i] * down;
            a[i] = a[i] - d;
        }
    }
    // Gives the results a use after the loop; without one the compiler could drop the whole
    // computation.
    for (unsigned i = 0; i < 8; ++i) keep(m[i] + a[i]);
}
#endif

// pairs_per_iteration must agree with the kernel's body, because both the iteration count and the
// reported rate are derived from it. Change the chains or the rounds and this number has to
// follow.
struct kernel_choice {
    void (*kernel)(uint64_t);
    double pairs_per_iteration;
    const char *width;
};

// The figures are rounds * chains * doubles per vector: 128 pairs for AVX-512, 48 for AVX, 24 for
// SSE2 and 32 for the two-lane version. Tests run from wide to narrow and the first match wins.
// They must precede the call, since a kernel run on a processor without its instructions would
// stop the program.
kernel_choice widest_kernel() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return {pairs_avx512, 2 * 8 * 8, "AVX-512"};
    if (__builtin_cpu_supports("avx")) return {pairs_avx, 2 * 6 * 4, "AVX"};
    return {pairs_sse2, 2 * 6 * 2, "SSE2"};
#elif defined(__aarch64__)
    return {pairs_vector2, 2 * 8 * 2, "NEON"};
#else
    return {pairs_vector2, 2 * 8 * 2, "two-lane vectors"};
#endif
}

}  // namespace

core_limit measure_core_limit(double pairs, unsigned runs) {
    const kernel_choice k = widest_kernel();
    // The + 1 makes up for the truncation and keeps the count above zero, as the assembly loops
    // require. A request for 1e9 pairs on AVX-512 becomes 7812501 iterations.
    const auto iterations = uint64_t(pairs / k.pairs_per_iteration) + 1;
    const double seconds = best_of(runs, [&] {
        const double start = thread_cpu_seconds();
        k.kernel(iterations);
        return thread_cpu_seconds() - start;
    });
    // Uses the pairs really executed, not the number asked for, so the rounding above does not
    // distort the rate.
    return {double(iterations) * k.pairs_per_iteration / seconds, k.width};
}

// A filter of 40 * L + 1 taps is shared by L phases, so one output costs about 40 pairs, and each
// input frame yields L / M outputs. From 48000 to 44100 the divisor is 300, L is 147 and M is 160:
// 5881 / 160 is about 36.8 pairs per channel, or 73.5 for stereo. The rates must not both be zero,
// as g would then be 0.
double filter_pairs_per_input_frame(uint32_t in_rate, uint32_t out_rate, unsigned channels) {
    const uint32_t g = std::gcd(in_rate, out_rate);
    const uint64_t L = out_rate / g, M = in_rate / g;
    return double(channels) * double(40 * L + 1) / double(M);
}

std::string processor_name() {
    std::ifstream info("/proc/cpuinfo");
    std::string line, name, family, model;
    // Keeps the first value found for each field, so on a machine with many cores the first entry
    // decides. If the file cannot be opened the loop does not run and the name stays empty.
    while (std::getline(info, line)) {
        // Skips the colon and the space after it.
        const auto value = [&] { return line.substr(line.find(':') + 2); };
        if (name.empty() && line.rfind("model name", 0) == 0)
            name = value();
        else if (family.empty() && line.rfind("cpu family", 0) == 0)
            family = value();
        else if (model.empty() && line.rfind("model\t", 0) == 0)
            model = value();
    }
    // Also the result where the file has no "model name" line, whatever else was found.
    if (name.empty()) return "unknown processor";
    if (!family.empty()) name += " (family " + family + ", model " + model + ")";
    return name;
}

}  // namespace bench
