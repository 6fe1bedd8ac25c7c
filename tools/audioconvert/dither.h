// Requantising with triangular (TPDF) dither: the library writes 32-bit
// samples and this writer reduces them to the output depth, adding the sum
// of two uniform values of ±1/2 LSB each (±1 LSB in all) and rounding to
// the nearest step. The error then carries no trace of the signal and no
// offset, where truncation leaves both. The generator is seeded, so a run
// is reproducible.
//
// All in integers: one 64-bit draw gives both uniform values (its two
// halves, each a fraction of an LSB in 32 bits), so a sample costs a few
// multiplies and adds; the samples go from the library's bytes to the
// output's bytes in one loop.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_io.h"

namespace audioconvert {

// A small, fast generator (splitmix64) whose sequence is fixed by its seed.
class dither_noise {
public:
    explicit dither_noise(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

// One left-justified 32-bit sample to `bits` bits (8 to 31) with dither,
// rounded and saturated, returned as the output's signed integer
// (-2^(bits-1) .. 2^(bits-1) - 1).
inline int32_t dither_sample(int32_t sample, unsigned bits, dither_noise &noise) {
    const unsigned shift = 32 - bits;
    const uint64_t r = noise.next();
    // Two uniform values in [0, 1) LSB with `shift` fraction bits; their sum
    // less 1 LSB is the triangular dither, and half an LSB rounds.
    const int64_t u = int64_t((r & 0xFFFFFFFFu) >> bits) + int64_t((r >> 32) >> bits);
    const int64_t x = int64_t(sample) + u - (int64_t(1) << shift) + (int64_t(1) << (shift - 1));
    int64_t level = x >> shift;  // floor
    const int64_t highest = (int64_t(1) << (bits - 1)) - 1;
    if (level > highest) level = highest;
    if (level < -highest - 1) level = -highest - 1;
    return int32_t(level);
}

// Takes the library's 32-bit little-endian PCM and hands `bits`-bit
// little-endian PCM (8, 16 or 24) to `inner` (which keeps being owned by
// the caller).
std::unique_ptr<audio_writer> open_dithering_writer(audio_writer &inner, unsigned bits,
                                                    uint64_t seed);

}  // namespace audioconvert
