// Byte counts and frame counts of every format.
//
// The exported functions use unsigned 32-bit arithmetic throughout, wrapping
// as hosts of the C interface expect; the converter itself uses the 64-bit
// forms, which give the same values wherever the 32-bit ones do not wrap.
// Formats 2 and 3 are counted in whole pairs of frames; AES3 (format 4)
// counts no header when turning bytes into frames and one header when
// turning frames into bytes.
#include "audio_converter.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

template <typename Count>
Count frames_in(Count bytes, uint8_t format, uint8_t channels, uint8_t bits) {
    if (channels == 0 || (bits == 0 && format != FORMAT_AES3)) return 0;
    const Count ch = channels;
    const Count b = bits;
    if (format == FORMAT_AES3) return Count(bytes * 8) / ((b + 4) * ch);
    if (format == FORMAT_PCM_BE && bits == 20) return ((bytes / 3) / (2 * ch)) * 2;
    if (format == FORMAT_PCM_GROUPED || format == FORMAT_PCM_BE)
        return ((Count(bytes * 8) / b) / (2 * ch)) * 2;
    return (Count(bytes * 8) / b) / ch;
}

template <typename Count>
Count bytes_of(Count frames, uint8_t format, uint8_t channels, uint8_t bits) {
    if (channels == 0 || (bits == 0 && format != FORMAT_AES3)) return 0;
    const Count ch = channels;
    const Count b = bits;
    if (format == FORMAT_PCM_BE && bits == 20) return Count(ch * frames * 3);
    if (format == FORMAT_AES3) return Count(Count((b + 4) * ch * frames) >> 3) + 4;
    return Count(ch * b * frames) >> 3;
}

}  // namespace

uint64_t frames_in_bytes(uint64_t bytes, uint8_t format, uint8_t channels, uint8_t bits) {
    return frames_in<uint64_t>(bytes, format, channels, bits);
}

uint64_t bytes_of_frames(uint64_t frames, uint8_t format, uint8_t channels, uint8_t bits) {
    return bytes_of<uint64_t>(frames, format, channels, bits);
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API uint32_t audioConverterBytesToSamples(uint32_t bytes, uint8_t format,
                                                                    uint8_t channels, uint8_t bits) {
    return audioconverter::frames_in<uint32_t>(bytes, format, channels, bits);
}

extern "C" AUDIOCONVERTER_API uint32_t audioConverterSamplesToBytes(uint32_t frames, uint8_t format,
                                                                    uint8_t channels, uint8_t bits) {
    return audioconverter::bytes_of<uint32_t>(frames, format, channels, bits);
}
