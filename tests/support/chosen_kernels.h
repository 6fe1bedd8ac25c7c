// The kernels of the family a new converter takes on this processor, for
// tests that run a stage's kernels without a converter.
#pragma once

#include <cstdint>

#include "formats/formats.h"

namespace test_host {

// The codec of a format code in the chosen family's codec set, or null when
// the code has none.
const audioconverter::format_codec *chosen_codec(uint8_t format);

// Mixes n frames in place through the chosen family's kernel (planes
// 0 .. in_channels - 1 in, 0 .. out_channels - 1 out).
void chosen_mix(const double matrix[64], int32_t *const planes[8], uint32_t n, uint8_t in_channels,
                uint8_t out_channels);

}  // namespace test_host
