// 16-bit little-endian PCM moved in pairs of channels, for the channel
// counts where that measured faster than the sample loops (6 and 8, on
// x86); other counts go sample by sample.
#pragma once

#include <cstdint>

#include "base/architecture.h"

namespace audioconverter {

void decode_pcm16_pairs(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        unsigned channels);
void encode_pcm16_pairs(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                        unsigned channels);

}  // namespace audioconverter
