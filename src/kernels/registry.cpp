// The registry's table and the choice of a family. The processor tests are
// here and nowhere else.
#include <array>
#include <utility>

#include "channels/channels.h"
#include "kernels/families.h"
#include "kernels/kernels.h"
#include "resample/polyphase.h"

namespace audioconverter {
namespace {

// The comma operator discards each K and yields &mix_reference, so the pack of 64 indices becomes
// 64 equal entries. The reference can then be indexed by channel counts like any other family.
template <unsigned... K>
constexpr std::array<mix_kernel_fn, 64> reference_mix_table(std::integer_sequence<unsigned, K...>) {
    return {(static_cast<void>(K), &mix_reference)...};
}
constexpr std::array<mix_kernel_fn, 64> reference_mix =
    reference_mix_table(std::make_integer_sequence<unsigned, 64>{});

// Both weight classes share one table, as the reference loop takes no advantage of bounded
// weights. The null word tables make mix_words_kernel_of return null for this family.
const stage_kernels reference_kernels = {
    .mix = reference_mix.data(),
    .mix_bounded = reference_mix.data(),
    .resample = polyphase_planes_reference,
    .resample_lanes = {0, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    .mix_words = nullptr,
    .mix_words_bounded = nullptr,
};

bool every_processor() { return true; }
#if defined(AUDIOCONVERTER_X86_LANES)
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
bool has_avx512() { return __builtin_cpu_supports("avx512f"); }
// All three tests are needed: the row pairs the AVX-512 F kernels with codecs that use BW and VBMI
// permutes.
bool has_avx512_vbmi() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
#endif

// The reference first, then from the slowest to the fastest: the fastest
// row a processor runs is the last one whose test it passes.
constexpr kernel_family families[] = {
    {"reference", every_processor, &reference_kernels, codec_set::reference},
    {"portable", every_processor, &portable_kernels, codec_set::words},
#if defined(AUDIOCONVERTER_X86_LANES)
    {"sse2", every_processor, &sse2_kernels, codec_set::words},
    {"avx2", has_avx2, &avx2_kernels, codec_set::avx2},
    {"avx512", has_avx512, &avx512_kernels, codec_set::avx512},
    // The same kernels, with codecs that also use the byte permutes.
    {"avx512vbmi", has_avx512_vbmi, &avx512_kernels, codec_set::avx512_vbmi},
#endif
#if defined(AUDIOCONVERTER_NEON_LANES)
    {"neon", every_processor, &neon_kernels, codec_set::words},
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
    // Must come before the indexing: the counts are unsigned, so a ci of 0 would wrap around.
    // mix_reference reads the counts at run time.
    if (ci < 1 || ci > 8 || co < 1 || co > 8) return mix_reference;
    const stage_kernels &k = *family.kernels;
    // For 2 channels into 6 the index is 8 * 1 + 5 = 13; for 8 into 8 it is 63, the last. That the
    // weights really are bounded is the caller's promise, not tested here.
    return (weights == mix_weights::bounded ? k.mix_bounded : k.mix)[8 * (ci - 1) + (co - 1)];
}

mix_words_kernel_fn mix_words_kernel_of(const kernel_family &family, unsigned ci, unsigned co,
                                        mix_weights weights) {
    const stage_kernels &k = *family.kernels;
    const mix_words_kernel_fn *table =
        weights == mix_weights::bounded ? k.mix_words_bounded : k.mix_words;
    // Unlike mix_kernel_of there is no fallback. Null can also come from an empty table entry
    // below, so callers must test the result before calling it.
    if (ci < 1 || ci > 8 || co < 1 || co > 8 || table == nullptr) return nullptr;
    return table[8 * (ci - 1) + (co - 1)];
}

}  // namespace audioconverter
