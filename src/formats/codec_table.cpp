// The one table that maps a format code to its codec; the converter looks
// its input and output codecs up once, at creation.
#include "audio_converter.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

constexpr format_codec pcm_codec{decode_pcm, nullptr, encode_pcm, 0, 0};

}  // namespace

const format_codec *format_codec_for(uint8_t format) {
    switch (format) {
        case FORMAT_PCM: return &pcm_codec;
        default: return nullptr;
    }
}

}  // namespace audioconverter
