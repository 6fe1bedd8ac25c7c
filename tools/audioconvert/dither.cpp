/*
 * Reduces a byte stream of 32-bit samples to 8, 16 or 24 bits, with dither drawn from each
 * sample's position in the stream. The writer rejoins samples cut by write boundaries and passes
 * them in blocks through dither_samples, which splits them into runs under one key; the packed
 * result goes to the inner writer. The position carries on from block to block, so the same seed
 * and input give the same output however the writes are cut.
 */
#include "dither.h"

#include <cstring>
#include <vector>

namespace audioconvert {
namespace {

// The seed's key for samples n with n >> 32 == high (a new key every 2^32
// samples, so the counter never repeats).
uint32_t key_for(uint64_t seed, uint64_t high) {
    uint64_t z = seed + (high + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t(z ^ (z >> 31));
}

template <unsigned bits>
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void dither_run(const uint8_t *in, size_t count, uint32_t key, uint32_t counter, uint8_t *out) {
    constexpr unsigned shift = 32 - bits;
    constexpr int32_t fraction = (int32_t(1) << shift) - 1;
    constexpr int32_t half = int32_t(1) << (shift - 1);
    constexpr int32_t highest = (int32_t(1) << (bits - 1)) - 1;
    for (size_t i = 0; i < count; ++i) {
        int32_t s;
        std::memcpy(&s, in + 4 * i, 4);  // little-endian, as the machines this runs on
        const uint32_t r = dither_mix((counter + uint32_t(i)) ^ key);
        int32_t u1, u2;
        // Each value needs 32 - bits random bits. At 16 bits the hash splits into two 16-bit
        // halves, and at 24 each half is cut to 8 bits. At 8 bits each value takes 24, more than
        // one hash holds for both, so a second is made from the first.
        if constexpr (bits >= 16) {
            u1 = int32_t((r & 0xFFFFu) >> (bits - 16));
            u2 = int32_t((r >> 16) >> (bits - 16));
        } else {
            u1 = int32_t(r >> bits);
            u2 = int32_t(dither_mix(r + 0x9E3779B9u) >> bits);
        }
        // floor(s / 2^shift + u1 + u2 - 1 + 1/2), without leaving 32 bits.
        int32_t level = (s >> shift) - 1 + (((s & fraction) + u1 + u2 + half) >> shift);
        // At 16 bits, s = 98304 (1.5 steps) with u1 = u2 = 32768 gives 1 - 1 + (4 * 32768 >> 16) =
        // 2. Near full scale the sum can reach 32769 or -32769, and without the clamp a peak would
        // wrap to the opposite sign.
        level = level > highest ? highest : level;
        level = level < -highest - 1 ? -highest - 1 : level;
        if constexpr (bits == 8) {
            out[i] = uint8_t(uint32_t(level) ^ 0x80u);  // unsigned, its zero at 128
        } else if constexpr (bits == 16) {
            const uint16_t v = uint16_t(level);
            std::memcpy(out + 2 * i, &v, 2);
        } else {
            out[3 * i] = uint8_t(level);
            out[3 * i + 1] = uint8_t(level >> 8);
            out[3 * i + 2] = uint8_t(level >> 16);
        }
    }
}

}  // namespace

void dither_samples(const uint8_t *in, size_t count, unsigned bits, uint64_t seed, uint64_t first,
                    uint8_t *out) {
    const size_t sample_bytes = bits / 8;
    // With first = 2^32 - 10 and count = 100, one pass takes 10 samples under the key for high 0,
    // the next takes 90 from counter 0 under the key for high 1.
    while (count > 0) {
        // A run ends where the counter's high half changes.
        const uint64_t room = (uint64_t(1) << 32) - (first & 0xFFFFFFFFu);
        const size_t n = count < room ? count : size_t(room);
        const uint32_t key = key_for(seed, first >> 32);
        const uint32_t counter = uint32_t(first);
        if (bits == 8)
            dither_run<8>(in, n, key, counter, out);
        else if (bits == 16)
            dither_run<16>(in, n, key, counter, out);
        else
            dither_run<24>(in, n, key, counter, out);
        in += 4 * n;
        out += sample_bytes * n;
        first += n;
        count -= n;
    }
}

namespace {

class dithering_writer final : public audio_writer {
public:
    dithering_writer(audio_writer &inner, unsigned bits, uint64_t seed)
        : inner_(inner), bits_(bits), seed_(seed) {
        kind_ = inner.kind();
        // Three bytes a sample fits the widest output, so convert() must not be given more than
        // block_samples samples.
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
        // By now either no partial sample is held or no bytes are left, so whole samples start at
        // data and the tail fills partial_ from index 0.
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
        dither_samples(in, count, bits_, seed_, samples_done_, packed_.data());
        // Restarting the numbering would repeat the same dither in every block.
        samples_done_ += count;
        inner_.write(packed_.data(), count * (bits_ / 8));
    }

    // Held by reference, so it must outlive this writer.
    audio_writer &inner_;
    unsigned bits_;
    uint64_t seed_;
    uint64_t samples_done_ = 0;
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
