/*
 * Collects what the library writes to one stream in a single heap block, through callbacks placed
 * in the record. Each write is a pair of calls: acquire_buffer gives the address just past the
 * committed bytes, and commit_bytes then moves size_ forward. The owner reserves room before
 * feeding and calls take afterwards.
 */
#include "output_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "test_support.h"

namespace audioconverter_python {

output_buffer::output_buffer() {
    record_ = bufstream{};
    record_.writable_bytes = writable_bytes;
    record_.acquire_buffer = acquire_buffer;
    record_.commit_bytes = commit_bytes;
    record_.signal_info = signal_info;
}

output_buffer::~output_buffer() { std::free(data_); }

output_buffer &output_buffer::self(bufstream *stream) {
    // record_ is the first member of a standard-layout class.
    return *reinterpret_cast<output_buffer *>(stream);
}

bool output_buffer::reserve(size_t bytes) {
    if (capacity_ - size_ >= bytes) return true;
    // Growth is at least by half: with capacity 1000, size 900 and 200 more bytes, 1100 is raised
    // to 1500.
    size_t wanted = size_ + bytes;
    if (wanted < capacity_ + capacity_ / 2) wanted = capacity_ + capacity_ / 2;
    auto *grown = static_cast<uint8_t *>(std::realloc(data_, wanted));
    // A failed realloc leaves data_ valid, so committed bytes can still be taken.
    if (grown == nullptr) {
        allocation_failed_ = true;
        return false;
    }
    data_ = grown;
    capacity_ = wanted;
    return true;
}

uint8_t *output_buffer::take(size_t *size) {
    uint8_t *block = data_;
    *size = size_;
    // Give back what the bound reserved beyond the bytes written.
    if (block != nullptr && size_ > 0 && capacity_ - size_ > 4096) {
        if (auto *shrunk = static_cast<uint8_t *>(std::realloc(block, size_))) block = shrunk;
    }
    // frames_committed_ is kept, because reserve_output subtracts the whole stream's count.
    data_ = nullptr;
    size_ = capacity_ = 0;
    allocation_failed_ = false;
    return block;
}

uint32_t output_buffer::writable_bytes(bufstream *stream) {
    callback_probe();
    const output_buffer &b = self(stream);
    const size_t room = b.capacity_ - b.size_;
    // Without the cap, a room of exactly 2^32 bytes would be reported as 0.
    return room > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(room);
}

uint8_t *output_buffer::acquire_buffer(bufstream *stream, uint32_t bytes) {
    callback_probe();
    output_buffer &b = self(stream);
    size_t room = bytes;
    // With 8 sharing, 1000 bytes asked and a frame size of 4096, room is 8 * min(1000, 512) =
    // 4096.
    if (b.sharing_ > 1)
        room = size_t(b.sharing_) * std::min<size_t>(bytes, b.frame_size_ / b.sharing_);
    if (!b.reserve(room)) return nullptr;
    return b.data_ + b.size_;
}

int output_buffer::commit_bytes(bufstream *stream, uint32_t bytes) {
    callback_probe();
    output_buffer &b = self(stream);
    b.size_ += bytes;
    // An AES3 write is one packet: its 4 header bytes carry no frame.
    const uint32_t payload = b.shape_.format == FORMAT_AES3 && bytes >= 4 ? bytes - 4 : bytes;
    b.frames_committed_ +=
        audioConverterBytesToSamples(payload, b.shape_.format, b.shape_.channels, b.shape_.bits);
    return 0;
}

int output_buffer::signal_info(bufstream *, uint32_t, uint32_t, void *, uint32_t) {
    callback_probe();
    return 0;
}

}  // namespace audioconverter_python
