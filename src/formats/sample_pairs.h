// Fused sample converters: interleaved bytes of one format straight to
// interleaved bytes of another, for the pairs whose samples convert one by
// one (no packets, no groups of frames), without internal samples in
// between. Each gives exactly the bytes of the input codec's decoding
// followed by the output codec's encoding.
#pragma once

#include <cstdint>

#include "formats/formats.h"

namespace audioconverter {

// Converts `samples` samples (frames times channels) from `source` into
// `destination`.
using sample_pair_fn = void (*)(const uint8_t *source, uint8_t *destination, uint32_t samples);

// The fused converter of a pair of formats and depths in codec set `set`,
// or null when the pair has none (and always for the reference set):
// little-endian PCM of 16, 24 or 32 bits to any of those depths (and any
// depth to itself), 16- or 24-bit little-endian PCM to float, and AES3 to
// little-endian PCM of 16, 24 or 32 bits (samples of whole frames).
sample_pair_fn sample_pair_for(uint8_t in_format, uint8_t in_bits, uint8_t out_format,
                               uint8_t out_bits, codec_set set);

// AES3 payload bytes of whole frames (no headers) to little-endian PCM of
// 16, 24 or 32 bits with the same channels, for a packet walk's runs; null
// for the reference set and where no pair has a converter.
sample_pair_fn aes3_pair_converter(uint8_t in_bits, uint8_t out_bits, codec_set set);

}  // namespace audioconverter
