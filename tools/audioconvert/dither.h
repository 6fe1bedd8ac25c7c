// Requantising with triangular (TPDF) dither: the library writes 32-bit
// samples and this writer reduces them to the output depth, adding the sum
// of two uniform values of ±1/2 LSB each (±1 LSB in all) and rounding to
// the nearest step. The error then carries no trace of the signal and no
// offset, where truncation leaves both. The generator is seeded, so a run
// is reproducible.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio_io.h"

namespace audioconvert {

// A small, fast generator (splitmix64) whose sequence is fixed by its seed.
class dither_noise {
public:
    explicit dither_noise(uint64_t seed) : state_(seed) {}
    // Triangular noise in (-1, 1), in steps of the output depth.
    double next_tpdf();

private:
    double next_uniform();
    uint64_t state_;
};

// One left-justified 32-bit sample to `bits` bits with dither, saturated,
// returned left-justified again.
int32_t dither_sample(int32_t sample, unsigned bits, dither_noise &noise);

// Takes the library's 32-bit little-endian PCM and hands `bits`-bit PCM to
// `inner` (which keeps being owned by the caller).
std::unique_ptr<audio_writer> open_dithering_writer(audio_writer &inner, unsigned bits,
                                                    uint64_t seed);

}  // namespace audioconvert
