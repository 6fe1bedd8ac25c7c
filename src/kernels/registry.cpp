// The registry's table and the choice of a family. The processor is asked
// here and nowhere else.
//
// The rows are filled as a DSP table is: the portable row holds a kernel
// for every stage, and each instruction set's row starts from the row below
// it and replaces the kernels it runs faster, so a row names every kernel it
// runs and a stage never looks further.
#include <array>
#include <utility>

#include "channels/channels.h"
#include "kernels/families.h"
#include "kernels/kernels.h"
#include "resample/filter_design.h"
#include "resample/polyphase.h"

namespace audioconverter {
namespace {

template <unsigned... K>
constexpr std::array<mix_kernel_fn, 64> reference_mix_table(std::integer_sequence<unsigned, K...>) {
    return {(static_cast<void>(K), &mix_reference)...};
}
constexpr std::array<mix_kernel_fn, 64> reference_mix_kernels =
    reference_mix_table(std::make_integer_sequence<unsigned, 64>{});

constexpr mix_kernels reference_mix = {
    .mix = reference_mix_kernels.data(),
    .mix_bounded = reference_mix_kernels.data(),
    .mix_words = nullptr,
    .mix_words_bounded = nullptr,
};

constexpr resample_kernels reference_resample = {
    .filter = polyphase_planes_reference,
    .lanes = {0, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

bool every_processor() { return true; }
#if defined(AUDIOCONVERTER_X86)
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
bool has_avx512() { return __builtin_cpu_supports("avx512f"); }
bool has_avx512_vbmi() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
#endif

// A row made from the row below it: its own name and processor test, and
// what `replace` puts in place of the kernels it runs faster.
template <class Replace>
constexpr kernel_family row_from(kernel_family below, const char *name, bool (*runs_here)(),
                                 Replace replace) {
    below.name = name;
    below.runs_here = runs_here;
    replace(below);
    return below;
}

constexpr kernel_family reference_row = {
    .name = "reference",
    .runs_here = every_processor,
    .mix = &reference_mix,
    .resample = &reference_resample,
    .design = design_kaiser_sinc_reference,
    .codecs = codec_set::reference,
};

// Every kernel of some processor: the plain C++ lanes, the two-lane filter
// design and the codecs' word loops.
constexpr kernel_family portable_row = {
    .name = "portable",
    .runs_here = every_processor,
    .mix = &portable_mix,
    .resample = &portable_resample,
    .design = design_kaiser_sinc_lanes2,
    .codecs = codec_set::words,
};

#if defined(AUDIOCONVERTER_X86)
// SSE2 is part of every x86-64 processor: its lanes, the rest portable.
constexpr kernel_family sse2_row =
    row_from(portable_row, "sse2", every_processor, [](kernel_family &row) {
        row.mix = &sse2_mix;
        row.resample = &sse2_resample;
    });
constexpr kernel_family avx2_row = row_from(sse2_row, "avx2", has_avx2, [](kernel_family &row) {
    row.mix = &avx2_mix;
    row.resample = &avx2_resample;
    row.design = design_kaiser_sinc_avx2;
    row.codecs = codec_set::avx2;
});
constexpr kernel_family avx512_row =
    row_from(avx2_row, "avx512", has_avx512, [](kernel_family &row) {
        row.mix = &avx512_mix;
        row.resample = &avx512_resample;
        row.design = design_kaiser_sinc_avx512;
        row.codecs = codec_set::avx512;
    });
// The same kernels, with codecs that also use the byte permutes.
constexpr kernel_family avx512_vbmi_row =
    row_from(avx512_row, "avx512vbmi", has_avx512_vbmi,
             [](kernel_family &row) { row.codecs = codec_set::avx512_vbmi; });
#endif

#if defined(AUDIOCONVERTER_ARM64)
// Every 64-bit ARM processor has NEON: its lanes; the two-lane design is
// NEON's already.
constexpr kernel_family neon_row =
    row_from(portable_row, "neon", every_processor, [](kernel_family &row) {
        row.mix = &neon_mix;
        row.resample = &neon_resample;
    });
#endif

// The reference first, then from the slowest to the fastest: the fastest
// row a processor runs is the last one whose test it passes.
constexpr kernel_family families[] = {
    reference_row, portable_row,
#if defined(AUDIOCONVERTER_X86)
    sse2_row,      avx2_row,     avx512_row, avx512_vbmi_row,
#endif
#if defined(AUDIOCONVERTER_ARM64)
    neon_row,
#endif
};

}  // namespace

std::span<const kernel_family> kernel_families() { return families; }

const kernel_family &choose_kernel_family() {
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    return families[0];
#else
    // The test i-- > 1 lets the body see the last index down to 1, never 0. With the six x86 rows,
    // a processor with AVX2 but no AVX-512 fails rows 5 and 4 and gets row 3. The order of the
    // table therefore decides the choice.
    for (size_t i = std::size(families); i-- > 1;)
        if (families[i].runs_here()) return families[i];
    // The portable row at index 1 passes on any processor, so the loop returns before this line
    // while that row stays.
    return families[0];
#endif
}

mix_kernel_fn mix_kernel_of(const kernel_family &family, unsigned ci, unsigned co,
                            mix_weights weights) {
    return mix_kernel_of(*family.mix, ci, co, weights);
}

mix_words_kernel_fn mix_words_kernel_of(const kernel_family &family, unsigned ci, unsigned co,
                                        mix_weights weights) {
    return mix_words_kernel_of(*family.mix, ci, co, weights);
}

}  // namespace audioconverter
