// Requantising with triangular (TPDF) dither: the library writes 32-bit
// samples and this writer reduces them to the output depth, adding the sum
// of two uniform values of ±1/2 LSB each (±1 LSB in all) and rounding to
// the nearest step. The error then carries no trace of the signal and no
// offset, where truncation leaves both. The generator is seeded, so a run
// is reproducible.
//
// All in 32-bit integers, a few multiplies and adds a sample, from the
// library's bytes to the output's bytes in one loop.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_io.h"

namespace audioconvert {

// The generator: a counter hashed by a 32-bit integer mixer (xorshift and
// multiply, full avalanche), keyed by the seed. Sample n draws the hash of
// n, so the sequence is fixed by the seed, and a block of samples has no
// chain from one to the next: the loop runs in vector lanes.
inline uint32_t dither_mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Requantises `count` samples of 32-bit little-endian PCM, numbered from
// `first` in the stream, to `bits`-bit little-endian PCM (8, 16 or 24 bits;
// 8 unsigned): each gets two uniform values of [0, 1) LSB, whose sum less
// 1 LSB is the triangular dither, and half an LSB, and is floored and
// saturated. For 16 and 24 bits the two values are the halves of one hash.
void dither_samples(const uint8_t *in, size_t count, unsigned bits, uint64_t seed, uint64_t first,
                    uint8_t *out);

// Takes the library's 32-bit little-endian PCM and hands `bits`-bit
// little-endian PCM (8, 16 or 24) to `inner` (which keeps being owned by
// the caller).
std::unique_ptr<audio_writer> open_dithering_writer(audio_writer &inner, unsigned bits,
                                                    uint64_t seed);

}  // namespace audioconvert
