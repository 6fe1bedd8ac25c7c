#include "clip_counter.h"

#include <cstring>

#include "audio_converter.h"

namespace audioconvert {

clip_counter::clip_counter(audio_writer &inner, uint8_t format, unsigned bits)
    : inner_(inner), format_(format), bits_(bits) {
    kind_ = inner.kind();
    if (format == FORMAT_FLOAT)
        sample_bytes_ = 4;
    else if ((format == FORMAT_PCM || format == FORMAT_PCM_BE) && bits >= 8 && bits <= 32)
        sample_bytes_ = (bits + 7) / 8;  // a 20-bit sample takes 3 bytes
    highest_ = (uint32_t(1) << (bits_ - 1)) - 1;
}

void clip_counter::count_sample(const uint8_t *s) {
    if (format_ == FORMAT_FLOAT) {
        float v = 0;
        std::memcpy(&v, s, 4);
        count_ += v >= 1.0f || v <= -1.0f;
        return;
    }
    // The sample's bits as an integer, most significant byte first in
    // pcm-be; a right-justified 20-bit sample ignores its top nibble.
    const unsigned n = sample_bytes_;
    uint32_t word = 0;
    for (unsigned i = 0; i < n; ++i)
        word = word << 8 | (format_ == FORMAT_PCM ? s[n - 1 - i] : s[i]);
    if (n == 1) word ^= 0x80u;  // 8-bit PCM is unsigned
    const uint32_t value_bits = bits_ < 32 ? word & ((uint32_t(1) << bits_) - 1) : word;
    count_ += value_bits == highest_ || value_bits == highest_ + 1;  // +max or -max - 1
}

void clip_counter::write(const uint8_t *data, size_t bytes) {
    if (sample_bytes_ != 0) {
        size_t i = 0;
        // With 24-bit samples, a write of 4 bytes counts one sample and keeps 1 byte; the next
        // write's first 2 bytes complete it.
        while (partial_bytes_ != 0 && i < bytes) {
            partial_[partial_bytes_++ & 3u] = data[i++];
            if (partial_bytes_ == sample_bytes_) {
                count_sample(partial_);
                partial_bytes_ = 0;
            }
        }
        for (; i + sample_bytes_ <= bytes; i += sample_bytes_) count_sample(data + i);
        for (; i < bytes; ++i) partial_[partial_bytes_++ & 3u] = data[i];
    }
    inner_.write(data, bytes);
}

}  // namespace audioconvert
