// The tables that map a format code to its codec, one per codec set of the
// kernel registry; the converter looks its input and output codecs up once,
// at creation, in the set of the family chosen then, and both the input
// path and the output stage call through what it found.
//
// AES3 is the one packet format: its decoder reads a byte stream with its
// own packet counter instead of a frame count, and each write carries a
// 4-byte header on top of its frames and at most 65535 payload bytes (the
// header's size field is 16 bits).
#include "audio_converter.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

constexpr uint32_t aes3_header_bytes = 4;
constexpr uint32_t aes3_max_payload_bytes = 65535;

static_assert(FORMAT_PCM == 1 && FORMAT_PCM_GROUPED == 2 && FORMAT_PCM_BE == 3 && FORMAT_AES3 == 4 &&
              FORMAT_FLOAT == 5);
constexpr unsigned format_codes = 6;  // code 0 has no codec

using codec_row = format_codec[format_codes];

constexpr codec_row reference_codecs = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm_reference, nullptr, encode_pcm_reference, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be_reference, nullptr, encode_pcm_be_reference, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3_reference, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float_reference, nullptr, encode_float_reference, 0, 0},
};

constexpr codec_row word_codecs = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm, nullptr, encode_pcm, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be, nullptr, encode_pcm_be, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float, nullptr, encode_float, 0, 0},
};

#if defined(AUDIOCONVERTER_X86_CODECS)
constexpr codec_row avx2_codecs = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm_avx2, nullptr, encode_pcm_avx2, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be, nullptr, encode_pcm_be, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3_avx2, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float_avx2, nullptr, encode_float_avx2, 0, 0},
};

constexpr codec_row avx512_codecs = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm_avx512, nullptr, encode_pcm_avx512, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be, nullptr, encode_pcm_be, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3_avx2, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float_avx512, nullptr, encode_float_avx512, 0, 0},
};
#endif

const codec_row &row_of(codec_set set) {
    switch (set) {
        case codec_set::reference: return reference_codecs;
#if defined(AUDIOCONVERTER_X86_CODECS)
        case codec_set::avx2: return avx2_codecs;
        case codec_set::avx512: return avx512_codecs;
#endif
        default: return word_codecs;
    }
}

}  // namespace

const format_codec *format_codec_for(uint8_t format, codec_set set) {
    if (format == 0 || format >= format_codes) return nullptr;
    return &row_of(set)[format];
}

const format_codec *format_codec_for(uint8_t format) {
    return format_codec_for(format, choose_kernel_family().codecs);
}

}  // namespace audioconverter
