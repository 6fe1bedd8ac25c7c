#include "dither.h"

#include <cstring>
#include <vector>

namespace audioconvert {
namespace {

// `count` samples of 32-bit little-endian PCM to `bits`-bit output bytes.
template <unsigned bits>
void dither_block(const uint8_t *in, size_t count, uint8_t *out, dither_noise &noise) {
    for (size_t i = 0; i < count; ++i, in += 4) {
        int32_t s;
        std::memcpy(&s, in, 4);  // little-endian, as the machines this runs on
        const uint32_t v = uint32_t(dither_sample(s, bits, noise));
        if constexpr (bits == 8) {
            *out++ = uint8_t(v ^ 0x80u);  // unsigned, its zero at 128
        } else {
            for (unsigned b = 0; b < bits / 8; ++b) *out++ = uint8_t(v >> (8 * b));
        }
    }
}

class dithering_writer final : public audio_writer {
public:
    dithering_writer(audio_writer &inner, unsigned bits, uint64_t seed)
        : inner_(inner), bits_(bits), noise_(seed) {
        kind_ = inner.kind();
        packed_.resize(block_samples * 3);
    }

    void write(const uint8_t *data, size_t bytes) override {
        // Writes may end inside a sample: its bytes wait for the rest.
        while (partial_bytes_ != 0 && bytes != 0) {
            partial_[partial_bytes_++ & 3u] = *data++;
            --bytes;
            if (partial_bytes_ == 4) {
                convert(partial_, 1);
                partial_bytes_ = 0;
            }
        }
        const size_t whole = bytes / 4;
        for (size_t done = 0; done < whole;) {
            const size_t n = whole - done < block_samples ? whole - done : block_samples;
            convert(data + done * 4, n);
            done += n;
        }
        for (size_t i = whole * 4; i < bytes; ++i) partial_[partial_bytes_++ & 3u] = data[i];
    }

    void flush() override { inner_.flush(); }
    void finish() override { inner_.finish(); }
    void commit() override { inner_.commit(); }

private:
    static constexpr size_t block_samples = 4096;

    void convert(const uint8_t *in, size_t count) {
        switch (bits_) {
            case 8:
                dither_block<8>(in, count, packed_.data(), noise_);
                break;
            case 16:
                dither_block<16>(in, count, packed_.data(), noise_);
                break;
            default:
                dither_block<24>(in, count, packed_.data(), noise_);
                break;
        }
        inner_.write(packed_.data(), count * (bits_ / 8));
    }

    audio_writer &inner_;
    unsigned bits_;
    dither_noise noise_;
    std::vector<uint8_t> packed_;
    uint8_t partial_[4] = {};
    unsigned partial_bytes_ = 0;
};

}  // namespace

std::unique_ptr<audio_writer> open_dithering_writer(audio_writer &inner, unsigned bits,
                                                    uint64_t seed) {
    return std::make_unique<dithering_writer>(inner, bits, seed);
}

}  // namespace audioconvert
