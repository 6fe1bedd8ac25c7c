// Planar sample storage for codec tests: built from frame-major samples
// (all channels of frame 0, then of frame 1, ...) and read back the same way,
// with the plane pointer arrays the codecs take.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace test_host {

class sample_planes {
public:
    sample_planes(uint8_t channels, uint32_t frames) : channels_(channels), frames_(frames) {
        for (unsigned c = 0; c < 8; ++c) {
            if (c < channels) store_[c].assign(frames, int32_t(0x5A5A5A5A));
        }
    }
    // From frame-major samples; the frame count follows from their number.
    static sample_planes of(uint8_t channels, const std::vector<int32_t> &interleaved) {
        sample_planes p(channels, uint32_t(interleaved.size() / channels));
        for (size_t k = 0; k < interleaved.size(); ++k)
            p.store_[k % channels][k / channels] = interleaved[k];
        return p;
    }
    // Random full-scale samples.
    static sample_planes random(uint8_t channels, uint32_t frames, uint32_t seed) {
        sample_planes p(channels, frames);
        std::mt19937 generator(seed);
        for (unsigned c = 0; c < channels; ++c)
            for (auto &s : p.store_[c]) s = int32_t(generator());
        return p;
    }

    // Plane pointers for a decoder (null beyond the channel count).
    int32_t *const *write() {
        for (unsigned c = 0; c < 8; ++c) write_[c] = c < channels_ ? store_[c].data() : nullptr;
        return write_.data();
    }
    // Plane pointers for an encoder.
    const int32_t *const *read() {
        for (unsigned c = 0; c < 8; ++c) read_[c] = c < channels_ ? store_[c].data() : nullptr;
        return read_.data();
    }
    uint32_t frames() const { return frames_; }
    uint8_t channels() const { return channels_; }

    std::vector<int32_t> interleaved() const {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < frames_; ++i)
            for (unsigned c = 0; c < channels_; ++c) out.push_back(store_[c][i]);
        return out;
    }
    // The samples with the bits below the top `bits` cleared.
    std::vector<int32_t> interleaved_top(unsigned bits) const {
        std::vector<int32_t> out = interleaved();
        const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
        for (auto &s : out) s = int32_t(uint32_t(s) & mask);
        return out;
    }

private:
    uint8_t channels_;
    uint32_t frames_;
    std::array<std::vector<int32_t>, 8> store_;
    std::array<int32_t *, 8> write_{};
    std::array<const int32_t *, 8> read_{};
};

}  // namespace test_host
