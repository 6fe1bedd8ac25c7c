#include "kernels_chosen.h"

#include "channels/channels.h"
#include "formats/formats.h"
#include "resample/polyphase.h"

namespace bench {

std::string chosen_resample_kernel() {
    using namespace audioconverter;
    polyphase_kernel_entry entries[max_polyphase_kernels];
    const unsigned count = available_polyphase_kernels(entries);
    const polyphase_kernel chosen = select_polyphase_kernel();
    for (unsigned i = 0; i < count; ++i)
        if (entries[i].kernel == chosen) return entries[i].name;
    return "unnamed";
}

std::string chosen_mix_kernel() {
    using namespace audioconverter;
    mix_kernel_family families[max_mix_kernel_families];
    const unsigned count = available_mix_kernels(families);
    const mix_kernel_fn chosen = select_mix_kernel(6, 2);
    for (unsigned i = 0; i < count; ++i)
        if (families[i].kernels[8 * 5 + 1] == chosen) return families[i].name;
    return "unnamed";
}

std::string chosen_codecs() {
    using namespace audioconverter;
    const format_codec *pcm = format_codec_for(1), *aes3 = format_codec_for(4), *fl = format_codec_for(5);
    std::string pcm_name = pcm->encode == encode_pcm_reference ? "reference" : "word loops";
    std::string aes3_name = aes3->decode_packets == decode_aes3_reference ? "reference" : "blocks";
    std::string float_name = fl->encode == encode_float_reference ? "reference" : "word loops";
#if defined(AUDIOCONVERTER_X86_CODECS)
    if (pcm->encode == encode_pcm_avx2) pcm_name = "AVX2 (24-bit shuffles)";
    if (pcm->encode == encode_pcm_avx512) pcm_name = "AVX-512 (24-bit shuffles, 6 and 8 channels by permutes)";
    if (aes3->decode_packets == decode_aes3_avx2) aes3_name = "AVX2";
    if (fl->encode == encode_float_avx2) float_name = "AVX2";
    if (fl->encode == encode_float_avx512) float_name = "AVX-512";
#endif
    return "PCM " + pcm_name + ", AES3 decoding " + aes3_name + ", float " + float_name;
}

}  // namespace bench
