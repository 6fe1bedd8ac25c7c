/*
 * Reduces 32-bit samples to a smaller depth by adding seeded noise before rounding. The writer
 * gathers bytes into whole samples, passes each through dither_sample and packs the results for
 * the inner writer. One noise state advances twice per sample, so the output depends on the seed
 * and sample order, not on how the writes are cut.
 */
#include "dither.h"

#include <cmath>

#include "sample_bytes.h"

namespace audioconvert {

double dither_noise::next_uniform() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The upper 53 bits fit a double exactly, so no rounding can reach 1.0.
    return double(z >> 11) * 0x1.0p-53;  // [0, 1)
}

double dither_noise::next_tpdf() { return next_uniform() + next_uniform() - 1.0; }

int32_t dither_sample(int32_t sample, unsigned bits, dither_noise &noise) {
    const double step = std::ldexp(1.0, 32 - int(bits));
    const double highest = std::ldexp(1.0, int(bits) - 1) - 1.0;
    // At 16 bits a step is 65536: sample 98304 is level 1.5, and noise of 0.25 makes it
    // floor(2.25) = 2, returned as 131072.
    double level = std::floor(double(sample) / step + noise.next_tpdf() + 0.5);
    // Noise can lift a sample near the top to 32768 at 16 bits, which the shift below would turn
    // into the most negative value.
    if (level > highest) level = highest;
    if (level < -highest - 1.0) level = -highest - 1.0;
    return int32_t(uint32_t(int32_t(level)) << (32 - bits));
}

namespace {

class dithering_writer final : public audio_writer {
public:
    dithering_writer(audio_writer &inner, unsigned bits, uint64_t seed)
        : inner_(inner), bits_(bits), noise_(seed) {
        kind_ = inner.kind();
    }

    void write(const uint8_t *data, size_t bytes) override {
        // Writes may end inside a sample: its bytes wait for the rest.
        pending_.insert(pending_.end(), data, data + bytes);
        const size_t count = pending_.size() / 4;
        samples_.resize(count);
        unpack_pcm(pending_.data(), count, 32, samples_.data());
        for (int32_t &s : samples_) s = dither_sample(s, bits_, noise_);
        packed_.resize(count * (bits_ / 8));
        pack_pcm(samples_.data(), count, bits_, packed_.data());
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count * 4));
        inner_.write(packed_.data(), packed_.size());
    }

    void flush() override { inner_.flush(); }
    void finish() override { inner_.finish(); }

private:
    audio_writer &inner_;
    unsigned bits_;
    dither_noise noise_;
    std::vector<uint8_t> pending_, packed_;
    std::vector<int32_t> samples_;
};

}  // namespace

std::unique_ptr<audio_writer> open_dithering_writer(audio_writer &inner, unsigned bits,
                                                    uint64_t seed) {
    return std::make_unique<dithering_writer>(inner, bits, seed);
}

}  // namespace audioconvert
