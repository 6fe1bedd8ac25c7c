// Byte counts and frame counts of every format, from the size rules of its
// table row.
//
// The exported functions use unsigned 32-bit arithmetic throughout, wrapping
// as hosts of the C interface expect; the converter itself uses the 64-bit
// forms, which give the same values wherever the 32-bit ones do not wrap.
// Formats grouped in pairs are counted in whole pairs of frames; a packet
// format counts no header when turning bytes into frames and one header when
// turning frames into bytes.
#include "audio_converter.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

template <typename Count>
Count frames_in(Count bytes, uint8_t format, uint8_t channels, uint8_t bits) {
    const size_rules &r = size_rules_for(format);
    const Count width = Count{bits} + r.aux_bits;  // bits of one sample
    if (channels == 0 || width == 0) return 0;
    // Whole groups of frames: floor(floor(a / b) / c) = floor(a / (b c)), so
    // one division does (a call of the converter makes several).
    const Count group = Count{r.frame_group} * channels;
    if (r.padded_depth != 0 && bits == r.padded_depth)
        return (bytes / (Count{r.padded_bytes} * group)) * r.frame_group;
    return (Count(bytes * 8) / (width * group)) * r.frame_group;
}

template <typename Count>
Count bytes_of(Count frames, uint8_t format, uint8_t channels, uint8_t bits) {
    const size_rules &r = size_rules_for(format);
    const Count width = Count{bits} + r.aux_bits;
    if (channels == 0 || width == 0) return 0;
    const Count ch = channels;
    if (r.padded_depth != 0 && bits == r.padded_depth) return Count(ch * frames * r.padded_bytes);
    return Count(Count(width * ch * frames) >> 3) + r.header_bytes;
}

}  // namespace

uint64_t frames_in_bytes(uint64_t bytes, uint8_t format, uint8_t channels, uint8_t bits) {
    return frames_in<uint64_t>(bytes, format, channels, bits);
}

uint64_t bytes_of_frames(uint64_t frames, uint8_t format, uint8_t channels, uint8_t bits) {
    return bytes_of<uint64_t>(frames, format, channels, bits);
}

uint32_t plain_frame_bytes(uint8_t format, uint8_t channels, uint8_t bits) {
    const size_rules &r = size_rules_for(format);
    const uint32_t width = uint32_t{bits} + r.aux_bits;
    if (channels == 0 || width == 0 || r.frame_group != 1 || r.header_bytes != 0) return 0;
    if (r.padded_depth != 0 && bits == r.padded_depth) return uint32_t{r.padded_bytes} * channels;
    const uint32_t frame_bits = width * channels;
    return frame_bits % 8 == 0 ? frame_bits / 8 : 0;
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API uint32_t audioConverterBytesToSamples(uint32_t bytes, uint8_t format,
                                                                    uint8_t channels,
                                                                    uint8_t bits) {
    return audioconverter::frames_in<uint32_t>(bytes, format, channels, bits);
}

extern "C" AUDIOCONVERTER_API uint32_t audioConverterSamplesToBytes(uint32_t frames, uint8_t format,
                                                                    uint8_t channels,
                                                                    uint8_t bits) {
    return audioconverter::bytes_of<uint32_t>(frames, format, channels, bits);
}
