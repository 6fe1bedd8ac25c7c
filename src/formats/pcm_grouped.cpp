// Big-endian PCM in groups of two frames (format 2) at 16, 20 and 24 bits.
//
// A group holds the 2 x channels samples of two frames in frame-major order
// (all channels of the first frame, then of the second). Each sample has a
// big-endian 16-bit word at its position: at 16 bits the whole value, at 20
// and 24 bits its lower 16 bits. The upper bits of every sample of the group
// follow the words: at 24 bits one byte per sample, at 20 bits one nibble per
// sample, two samples to a byte (the earlier position in the lower nibble).
//
// Both codecs work in whole groups; the converter always hands them even
// frame counts, and an odd last frame would be left alone rather than read
// or written past the end. The loop is picked once per call by bit depth and
// channel count, so the group body is straight-line code.
#include <cstddef>

#include "formats/formats.h"

namespace audioconverter {
namespace {

template <unsigned Bits>
constexpr size_t group_bytes(unsigned channels) {
    return Bits == 16 ? 4 * channels : Bits == 20 ? 5 * channels : 6 * channels;
}

template <unsigned Bits, unsigned Channels>
void decode_groups(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c];
    const uint8_t *extra = source + 4 * Channels;
    for (uint32_t i = 0; i + 1 < frames; i += 2) {
        for (unsigned j = 0; j < 2 * Channels; ++j) {
            const uint32_t word = uint32_t(source[2 * j]) << 8 | uint32_t(source[2 * j + 1]);
            uint32_t s;
            if constexpr (Bits == 16) {
                s = word << 16;
            } else if constexpr (Bits == 24) {
                s = uint32_t(extra[j]) << 24 | word << 8;
            } else {
                const uint32_t top = (j % 2 == 0 ? extra[j / 2] : extra[j / 2] >> 4) & 0x0Fu;
                s = top << 28 | word << 12;
            }
            out[j % Channels][i + j / Channels] = int32_t(s);
        }
        source += group_bytes<Bits>(Channels);
        extra += group_bytes<Bits>(Channels);
    }
}

// Not inlined: GCC would otherwise merge all 24 variants into
// encode_pcm_grouped, each with its own spill slots, into a 43 KB frame.
template <unsigned Bits, unsigned Channels>
[[gnu::noinline]] void encode_groups(const int32_t *const planes[8], uint8_t *destination,
                                     uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    constexpr unsigned word_shift = Bits == 16 ? 16 : Bits == 20 ? 12 : 8;
    for (uint32_t i = 0; i + 1 < frames; i += 2) {
        uint8_t *extra = destination + 4 * Channels;
        for (unsigned j = 0; j < 2 * Channels; ++j) {
            const uint32_t s = uint32_t(in[j % Channels][i + j / Channels]);
            destination[2 * j] = uint8_t(s >> (word_shift + 8));
            destination[2 * j + 1] = uint8_t(s >> word_shift);
            if constexpr (Bits == 24) extra[j] = uint8_t(s >> 24);
        }
        if constexpr (Bits == 20) {
            for (unsigned k = 0; k < Channels; ++k) {
                const uint32_t low = uint32_t(in[(2 * k) % Channels][i + (2 * k) / Channels]) >> 28;
                const uint32_t high =
                    uint32_t(in[(2 * k + 1) % Channels][i + (2 * k + 1) / Channels]) >> 28;
                extra[k] = uint8_t(high << 4 | low);
            }
        }
        destination += group_bytes<Bits>(Channels);
    }
}

template <unsigned Bits>
void decode_at_depth(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                     uint8_t channels) {
    switch (channels) {
        case 1:
            return decode_groups<Bits, 1>(planes, source, frames);
        case 2:
            return decode_groups<Bits, 2>(planes, source, frames);
        case 3:
            return decode_groups<Bits, 3>(planes, source, frames);
        case 4:
            return decode_groups<Bits, 4>(planes, source, frames);
        case 5:
            return decode_groups<Bits, 5>(planes, source, frames);
        case 6:
            return decode_groups<Bits, 6>(planes, source, frames);
        case 7:
            return decode_groups<Bits, 7>(planes, source, frames);
        case 8:
            return decode_groups<Bits, 8>(planes, source, frames);
        default:
            return;
    }
}

template <unsigned Bits>
void encode_at_depth(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                     uint8_t channels) {
    switch (channels) {
        case 1:
            return encode_groups<Bits, 1>(planes, destination, frames);
        case 2:
            return encode_groups<Bits, 2>(planes, destination, frames);
        case 3:
            return encode_groups<Bits, 3>(planes, destination, frames);
        case 4:
            return encode_groups<Bits, 4>(planes, destination, frames);
        case 5:
            return encode_groups<Bits, 5>(planes, destination, frames);
        case 6:
            return encode_groups<Bits, 6>(planes, destination, frames);
        case 7:
            return encode_groups<Bits, 7>(planes, destination, frames);
        case 8:
            return encode_groups<Bits, 8>(planes, destination, frames);
        default:
            return;
    }
}

}  // namespace

void decode_pcm_grouped(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return decode_at_depth<16>(planes, source, frames, channels);
        case 20:
            return decode_at_depth<20>(planes, source, frames, channels);
        case 24:
            return decode_at_depth<24>(planes, source, frames, channels);
        default:
            return;
    }
}

void encode_pcm_grouped(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                        uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return encode_at_depth<16>(planes, destination, frames, channels);
        case 20:
            return encode_at_depth<20>(planes, destination, frames, channels);
        case 24:
            return encode_at_depth<24>(planes, destination, frames, channels);
        default:
            return;
    }
}

}  // namespace audioconverter
