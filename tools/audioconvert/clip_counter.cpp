/*
 * Sits in front of another writer, counts the samples at full scale and passes the bytes on
 * unchanged. write() cuts the stream into samples whatever the block sizes, keeping an incomplete
 * one in partial_ for the next call, and count_sample judges each whole sample.
 */
#include "clip_counter.h"

#include <cstring>

#include "audio_converter.h"

namespace audioconvert {

clip_counter::clip_counter(audio_writer &inner, uint8_t format, unsigned bits)
    : inner_(inner), format_(format), sample_bytes_(format == FORMAT_FLOAT ? 4 : bits / 8) {
    kind_ = inner.kind();
    const bool counted = format == FORMAT_PCM || format == FORMAT_PCM_BE || format == FORMAT_FLOAT;
    // Zero marks a stream that is passed on uncounted; the upper limit is what partial_ can hold.
    if (!counted || sample_bytes_ == 0 || sample_bytes_ > 4) sample_bytes_ = 0;
}

void clip_counter::count_sample(const uint8_t *s) {
    if (format_ == FORMAT_FLOAT) {
        float v = 0;
        std::memcpy(&v, s, 4);
        count_ += v >= 1.0f || v <= -1.0f;
        return;
    }
    // The most significant byte, then the rest: full scale is 0x7F FF.. or
    // 0x80 00.. (8-bit PCM is unsigned: 0xFF or 0x00).
    const unsigned n = sample_bytes_;
    auto byte = [&](unsigned significance) {  // 0 = most significant
        return format_ == FORMAT_PCM ? s[n - 1 - significance] : s[significance];
    };
    uint8_t top = byte(0);
    if (n == 1) top ^= 0x80;
    bool highest = top == 0x7F, lowest = top == 0x80;
    for (unsigned i = 1; i < n; ++i) {
        highest = highest && byte(i) == 0xFF;
        lowest = lowest && byte(i) == 0x00;
    }
    count_ += highest || lowest;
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
