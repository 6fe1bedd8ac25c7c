// 32-bit IEEE-754 float (format 5), little-endian, interleaved.
//
// Both directions scale by 2147483646.0 (one less than the largest internal
// sample) in double precision, in the default rounding mode: decoding widens
// the float exactly, multiplies and truncates toward zero; encoding widens
// the sample exactly, divides and rounds to the nearest float. With this
// scale the largest magnitudes encode as exactly +1.0 and -1.0, so the output
// never leaves the nominal range.
//
// Decoding an input whose product does not fit an internal sample (values
// beyond +-1.0 by more than rounding, infinities) saturates to the internal
// range; NaN decodes as 0. Within the range the conversion is the plain
// truncation, so the clamp changes nothing there. The bit depth argument is
// unused: float samples are always 32 bits.
#include <bit>
#include <cstddef>

#include "formats/formats.h"
#include "formats/interleave.h"

namespace audioconverter {
namespace {

constexpr double float_scale = 2147483646.0;

struct float32 {
    static constexpr size_t bytes = 4;
    static int32_t read(const uint8_t *p) {
        const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return saturated_sample(double(std::bit_cast<float>(u)) * float_scale);
    }
    static void write(uint8_t *p, int32_t s) {
        const auto u = std::bit_cast<uint32_t>(float(double(s) / float_scale));
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
        p[3] = uint8_t(u >> 24);
    }
};

}  // namespace

void decode_float(int32_t *const planes[8], const uint8_t *source, uint32_t frames, uint8_t channels,
                  uint8_t /*bits*/) {
    decode_interleaved_samples<float32>(planes, source, frames, channels);
}

void encode_float(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                  uint8_t channels, uint8_t /*bits*/) {
    encode_interleaved_samples<float32>(planes, destination, frames, channels);
}

}  // namespace audioconverter
