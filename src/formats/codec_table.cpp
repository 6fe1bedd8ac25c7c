// The one table of formats: each row holds a format's codec, its size rules
// and what validation admits for it. The converter looks its input and
// output rows up once, at creation; validation, the size functions, the
// input path and the output stage all read the row instead of testing
// format codes. A new format is one codec file, one row here and its code in
// the public header.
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

// Indexed by format code; code 0 has no codec.
constexpr format_codec codecs[] = {
    {nullptr, nullptr, nullptr, packed, {}, 0},
    /* FORMAT_PCM */ {decode_pcm, nullptr, encode_pcm, packed, pcm_admits, 0},
    /* FORMAT_PCM_GROUPED */
    {decode_pcm_grouped, nullptr, encode_pcm_grouped, {0, 2, 0, 0, 0}, big_endian_admits, 0},
    /* FORMAT_PCM_BE: 20-bit samples in 3 bytes */
    {decode_pcm_be, nullptr, encode_pcm_be, {0, 2, 20, 3, 0}, big_endian_admits, 0},
    /* FORMAT_AES3: 4 auxiliary bits per sample, a 4-byte header */
    {nullptr, decode_aes3, encode_aes3, {4, 1, 0, 0, 4}, aes3_admits, 65535},
    /* FORMAT_FLOAT */ {decode_float, nullptr, encode_float, packed, float_admits, 0},
};
static_assert(FORMAT_PCM == 1 && FORMAT_PCM_GROUPED == 2 && FORMAT_PCM_BE == 3 &&
              FORMAT_AES3 == 4 && FORMAT_FLOAT == 5);

}  // namespace

const format_codec *format_codec_for(uint8_t format) {
    if (format == 0 || format >= sizeof codecs / sizeof codecs[0]) return nullptr;
    return &codecs[format];
}

const size_rules &size_rules_for(uint8_t format) {
    const format_codec *codec = format_codec_for(format);
    return codec != nullptr ? codec->sizes : packed;
}

}  // namespace audioconverter
