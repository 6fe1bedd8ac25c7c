// An output stream over one growable block. The converter is always offered
// room for everything it asks to write, so a call never leaves frames
// waiting in the converter; the block is then handed over whole to the
// array the caller receives (no copy).
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_converter.h"

namespace audioconverter_python {

// How one stream's bytes are laid out: format, channels per frame and bits.
struct stream_shape {
    uint8_t format = FORMAT_PCM;
    uint8_t channels = 1;
    uint8_t bits = 16;
};

class output_buffer {
public:
    output_buffer();
    ~output_buffer();
    output_buffer(const output_buffer &) = delete;
    output_buffer &operator=(const output_buffer &) = delete;

    bufstream *stream() { return &record_; }
    void set_shape(const stream_shape &shape) { shape_ = shape; }
    // With one stream per output channel the library writes at most
    // room / out_channels and out_frame_size / out_channels bytes a pass;
    // the stream then offers `sharing` times the room a write needs, and
    // never more than out_frame_size beyond it.
    void share_room(uint32_t sharing, uint32_t frame_size) {
        sharing_ = sharing;
        frame_size_ = frame_size;
    }

    // Makes room for `bytes` more bytes; false when memory cannot be had.
    bool reserve(size_t bytes);
    // Hands the block over (it is released with std::free) and starts empty,
    // with no failure recorded.
    // A block that has not been grown gives null with a size of 0.
    uint8_t *take(size_t *size);

    size_t size() const { return size_; }
    uint64_t frames_committed() const { return frames_committed_; }
    bool allocation_failed() const { return allocation_failed_; }

private:
    static output_buffer &self(bufstream *stream);
    static uint32_t writable_bytes(bufstream *stream);
    static uint8_t *acquire_buffer(bufstream *stream, uint32_t bytes);
    static int commit_bytes(bufstream *stream, uint32_t bytes);
    static int signal_info(bufstream *stream, uint32_t bytes, uint32_t id, void *data,
                           uint32_t size);

    bufstream record_;  // first member: the library hands its address back
    stream_shape shape_;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint32_t sharing_ = 1;
    uint32_t frame_size_ = 0;
    uint64_t frames_committed_ = 0;
    bool allocation_failed_ = false;
};

}  // namespace audioconverter_python
