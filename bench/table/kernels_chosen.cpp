/*
 * Names, for the benchmark's report, the kernels in use: finds the registry row of the family in
 * force, forced or picked by the library, then tells its codecs apart by comparing their function
 * pointers with the known implementations.
 */
#include "kernels_chosen.h"

#include <cstring>

#include "formats/formats.h"
#include "kernels/kernels.h"
#include "library_run.h"

namespace bench {
namespace {

const audioconverter::kernel_family &family_in_use() {
    // kernel_family_in_use gives only a name, so the row is looked up again by it; the library's
    // own choice is the fallback when no name matches.
    for (const auto &family : audioconverter::kernel_families())
        if (std::strcmp(family.name, kernel_family_in_use()) == 0) return family;
    return audioconverter::choose_kernel_family();
}

}  // namespace

std::string chosen_kernel_family() { return family_in_use().name; }

std::string chosen_codecs() {
    using namespace audioconverter;
    const codec_set set = family_in_use().codecs;
    const format_codec *pcm = format_codec_for(1, set), *aes3 = format_codec_for(4, set),
                       *fl = format_codec_for(5, set);
    // A pointer other than the reference gets the generic name first; the x86 checks below replace
    // it on an exact match, so they have to come later.
    std::string pcm_name = pcm->encode == encode_pcm_reference ? "reference" : "word loops";
    std::string aes3_name = aes3->decode_packets == decode_aes3_reference ? "reference" : "blocks";
    std::string float_name = fl->encode == encode_float_reference ? "reference" : "word loops";
#if defined(AUDIOCONVERTER_X86)
    if (pcm->encode == encode_pcm_avx2) pcm_name = "AVX2 (24-bit shuffles)";
    if (pcm->encode == encode_pcm_avx512)
        pcm_name = "AVX-512 (24-bit shuffles, 6 and 8 channels by permutes)";
    if (aes3->decode_packets == decode_aes3_avx2) aes3_name = "AVX2";
    if (aes3->decode_packets == decode_aes3_avx512) aes3_name = "AVX-512 (VBMI byte permutes)";
    if (fl->encode == encode_float_avx2) float_name = "AVX2";
    if (fl->encode == encode_float_avx512) float_name = "AVX-512";
#endif
    return "PCM " + pcm_name + ", AES3 decoding " + aes3_name + ", float " + float_name;
}

}  // namespace bench
