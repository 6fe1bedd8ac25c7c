// The tables of formats. One table of facts, a row per format code: its size
// rules, what validation admits for it and its largest payload; validation,
// the size functions, the input path and the output stage read these
// instead of testing format codes. Then one table of codecs per codec set
// (formats.h); the converter looks its input and output codecs up once, at
// creation, in the set its kernel family's row names, and both the input
// path and the output stage call through what it found. A new format
// is one codec file, one row in each table here and its code in the public
// header.
//
// AES3 is the one packet format: its decoder reads a byte stream with its
// own packet reader instead of a frame count, and each write carries a
// 4-byte header on top of its frames and at most 65535 payload bytes (the
// header's size field is 16 bits).
#include <initializer_list>

#include "audio_converter.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

constexpr uint64_t depths(std::initializer_list<unsigned> bits) {
    uint64_t mask = 0;
    for (unsigned b : bits) mask |= uint64_t{1} << b;
    return mask;
}

// Sizes of formats whose frames are packed bit after bit.
constexpr size_rules packed = {0, 1, 0, 0, 0};

constexpr admitted_settings pcm_admits = {1,
                                          0,
                                          depths({8, 16, 24, 32}),
                                          settings_fault::pcm_input_bits,
                                          settings_fault::pcm_input_bits,
                                          settings_fault::pcm_output_bits,
                                          settings_fault::pcm_output_bits};
constexpr admitted_settings big_endian_admits = {3,
                                                 0,
                                                 depths({16, 20, 24}),
                                                 settings_fault::big_endian_input_bits,
                                                 settings_fault::big_endian_input_bits,
                                                 settings_fault::big_endian_output_bits,
                                                 settings_fault::big_endian_output_bits};
constexpr admitted_settings aes3_admits = {0,
                                           uint16_t(1u << 2 | 1u << 4 | 1u << 6 | 1u << 8),
                                           depths({16, 20, 24}),
                                           settings_fault::aes3_input_channels,
                                           settings_fault::aes3_input_bits,
                                           settings_fault::aes3_output_channels,
                                           settings_fault::aes3_output_bits};
constexpr admitted_settings float_admits = {2,
                                            0,
                                            depths({32}),
                                            settings_fault::float_input_bits,
                                            settings_fault::float_input_bits,
                                            settings_fault::float_output_bits,
                                            settings_fault::float_output_bits};

static_assert(FORMAT_PCM == 1 && FORMAT_PCM_GROUPED == 2 && FORMAT_PCM_BE == 3 &&
              FORMAT_AES3 == 4 && FORMAT_FLOAT == 5);
constexpr unsigned format_codes = 6;  // code 0 has no codec

// Indexed by format code.
constexpr format_facts facts[format_codes] = {
    {packed, {}, 0},
    /* FORMAT_PCM */ {packed, pcm_admits, 0},
    /* FORMAT_PCM_GROUPED */ {{0, 2, 0, 0, 0}, big_endian_admits, 0},
    /* FORMAT_PCM_BE: 20-bit samples in 3 bytes */ {{0, 2, 20, 3, 0}, big_endian_admits, 0},
    /* FORMAT_AES3: 4 auxiliary bits per sample, a 4-byte header */
    {{4, 1, 0, 0, 4}, aes3_admits, 65535},
    /* FORMAT_FLOAT */ {packed, float_admits, 0},
};

constexpr const format_facts *pcm = &facts[FORMAT_PCM];
constexpr const format_facts *grouped = &facts[FORMAT_PCM_GROUPED];
constexpr const format_facts *big_endian = &facts[FORMAT_PCM_BE];
constexpr const format_facts *aes3 = &facts[FORMAT_AES3];
constexpr const format_facts *floats = &facts[FORMAT_FLOAT];

using codec_row = format_codec[format_codes];

constexpr codec_row reference_codecs = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {decode_pcm_reference, nullptr, encode_pcm_reference, pcm, nullptr},
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, grouped, nullptr},
    {decode_pcm_be_reference, nullptr, encode_pcm_be_reference, big_endian, nullptr},
    {nullptr, decode_aes3_reference, encode_aes3, aes3, walk_aes3},
    {decode_float_reference, nullptr, encode_float_reference, floats, nullptr},
};

constexpr codec_row word_codecs = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {decode_pcm, nullptr, encode_pcm, pcm, nullptr},
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, grouped, nullptr},
    {decode_pcm_be, nullptr, encode_pcm_be, big_endian, nullptr},
    {nullptr, decode_aes3, encode_aes3, aes3, walk_aes3},
    {decode_float, nullptr, encode_float, floats, nullptr},
};

#if defined(AUDIOCONVERTER_X86)
constexpr codec_row avx2_codecs = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {decode_pcm_avx2, nullptr, encode_pcm_avx2, pcm, nullptr},
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, grouped, nullptr},
    {decode_pcm_be, nullptr, encode_pcm_be, big_endian, nullptr},
    {nullptr, decode_aes3_avx2, encode_aes3, aes3, walk_aes3},
    {decode_float_avx2, nullptr, encode_float_avx2, floats, nullptr},
};

constexpr codec_row avx512_codecs = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {decode_pcm_avx512, nullptr, encode_pcm_avx512, pcm, nullptr},
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, grouped, nullptr},
    {decode_pcm_be, nullptr, encode_pcm_be, big_endian, nullptr},
    {nullptr, decode_aes3_avx2, encode_aes3, aes3, walk_aes3},
    {decode_float_avx512, nullptr, encode_float_avx512, floats, nullptr},
};

// The same with the AES3 decoder of byte permutes.
constexpr codec_row avx512_vbmi_codecs = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {decode_pcm_avx512, nullptr, encode_pcm_avx512, pcm, nullptr},
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, grouped, nullptr},
    {decode_pcm_be, nullptr, encode_pcm_be, big_endian, nullptr},
    {nullptr, decode_aes3_avx512, encode_aes3, aes3, walk_aes3},
    {decode_float_avx512, nullptr, encode_float_avx512, floats, nullptr},
};
#endif

const codec_row &row_of(codec_set set) {
    switch (set) {
        case codec_set::reference:
            return reference_codecs;
#if defined(AUDIOCONVERTER_X86)
        case codec_set::avx2:
            return avx2_codecs;
        case codec_set::avx512:
            return avx512_codecs;
        case codec_set::avx512_vbmi:
            return avx512_vbmi_codecs;
#endif
        default:
            return word_codecs;
    }
}

}  // namespace

const format_codec *format_codec_for(uint8_t format, codec_set set) {
    if (format == 0 || format >= format_codes) return nullptr;
    return &row_of(set)[format];
}

const format_facts *format_facts_for(uint8_t format) {
    if (format == 0 || format >= format_codes) return nullptr;
    return &facts[format];
}

const size_rules &size_rules_for(uint8_t format) {
    const format_facts *found = format_facts_for(format);
    return found != nullptr ? found->sizes : packed;
}

}  // namespace audioconverter
