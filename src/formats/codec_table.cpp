// The one table that maps a format code to its codec; the converter looks
// its input and output codecs up once, at creation, and both the input path
// and the output stage call through what it found.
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

// Indexed by format code; code 0 has no codec. A build that asks for the
// reference kernels gets the byte-by-byte codecs as well.
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
constexpr format_codec codecs[] = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm_reference, nullptr, encode_pcm_reference, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be_reference, nullptr, encode_pcm_be_reference, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3_reference, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float_reference, nullptr, encode_float_reference, 0, 0},
};
#else
constexpr format_codec codecs[] = {
    {nullptr, nullptr, nullptr, 0, 0},
    /* FORMAT_PCM */ {decode_pcm, nullptr, encode_pcm, 0, 0},
    /* FORMAT_PCM_GROUPED */ {decode_pcm_grouped, nullptr, encode_pcm_grouped, 0, 0},
    /* FORMAT_PCM_BE */ {decode_pcm_be, nullptr, encode_pcm_be, 0, 0},
    /* FORMAT_AES3 */ {nullptr, decode_aes3, encode_aes3, aes3_header_bytes, aes3_max_payload_bytes},
    /* FORMAT_FLOAT */ {decode_float, nullptr, encode_float, 0, 0},
};
#if defined(AUDIOCONVERTER_X86_CODECS)
constexpr format_codec pcm_avx2_codec = {decode_pcm_avx2, nullptr, encode_pcm_avx2, 0, 0};
constexpr format_codec pcm_avx512_codec = {decode_pcm_avx512, nullptr, encode_pcm_avx512, 0, 0};
constexpr format_codec aes3_avx2_codec = {nullptr, decode_aes3_avx2, encode_aes3, aes3_header_bytes,
                                          aes3_max_payload_bytes};
constexpr format_codec float_avx2_codec = {decode_float_avx2, nullptr, encode_float_avx2, 0, 0};
constexpr format_codec float_avx512_codec = {decode_float_avx512, nullptr, encode_float_avx512, 0, 0};
#endif
#endif
static_assert(FORMAT_PCM == 1 && FORMAT_PCM_GROUPED == 2 && FORMAT_PCM_BE == 3 && FORMAT_AES3 == 4 &&
              FORMAT_FLOAT == 5);

}  // namespace

const format_codec *format_codec_for(uint8_t format) {
    if (format == 0 || format >= sizeof codecs / sizeof codecs[0]) return nullptr;
#if defined(AUDIOCONVERTER_X86_CODECS) && !defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    if (__builtin_cpu_supports("avx512f")) {
        if (format == FORMAT_PCM) return &pcm_avx512_codec;
        if (format == FORMAT_FLOAT) return &float_avx512_codec;
    }
    if (__builtin_cpu_supports("avx2")) {
        if (format == FORMAT_PCM) return &pcm_avx2_codec;
        if (format == FORMAT_AES3) return &aes3_avx2_codec;
        if (format == FORMAT_FLOAT) return &float_avx2_codec;
    }
#endif
    return &codecs[format];
}

}  // namespace audioconverter
