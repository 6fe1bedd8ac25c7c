// The hostile host the fuzz targets drive the library with: an allocator
// that tracks every block (and can refuse a chosen attempt), streams that
// guard their buffers and check the order of the calls the converter makes,
// and a printer that formats what it is given. Any broken promise aborts,
// so that the fuzzer keeps the input that showed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "audio_converter.h"

namespace fuzz_host {

// Stops the run with a message when a promise of the library is broken.
[[noreturn]] void fail(const char *what);
inline void check(bool condition, const char *what) {
    if (!condition) fail(what);
}

// The allocator and printers seen through the lookup. One is current at a
// time (lookup callbacks carry no context); each run makes its own.
struct allocator {
    allocator();
    ~allocator();
    allocator(const allocator &) = delete;
    allocator &operator=(const allocator &) = delete;

    static resource_lookup lookup();

    long attempts = 0;               // calls of the allocation function
    long fail_attempt = 0;           // refuse this 1-based attempt (0: never)
    bool failed = false;             // the refusal has happened
    uint64_t max_block = 64u << 20;  // refuse larger blocks, as a host with a limit would
    std::map<void *, size_t> live;   // blocks handed out and not yet released
    long messages = 0;

    static allocator *current();
};

// An output stream whose room follows a script (cycling), whose
// acquire_buffer can refuse, and which checks every write: the order
// acquire, room, commit, information; a commit of 1 .. room bytes within
// the bounds the header promises; guard bytes around the buffer intact.
struct guarded_stream {
    bufstream base;  // first member: the converter sees a bufstream*

    std::vector<uint32_t> rooms;      // the room of successive acquires; empty: what was asked
    uint32_t refuse_every = 0;        // every n-th acquire returns NULL (0: never)
    uint32_t max_write = UINT32_MAX;  // most bytes one write may hold
    bool packets = false;             // AES3: every write is one packet

    std::vector<uint8_t> data;  // committed bytes, in order

    guarded_stream();
    bufstream *stream() { return &base; }

    // Internal state of the call protocol.
    enum class state { idle, acquired, room_told, committed } at = state::idle;
    std::vector<uint8_t> buffer;  // guard, room bytes, guard
    uint32_t room = 0;
    uint32_t asked = 0;
    uint32_t committed_bytes = 0;
    uint64_t acquires = 0;
};

// Reads what the fuzzer's bytes ask for, with defaults once they run out.
class reader {
public:
    reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    uint8_t byte() { return size_ > 0 ? (--size_, *data_++) : 0; }
    uint32_t u32() {
        return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 |
               uint32_t(byte()) << 24;
    }
    uint32_t below(uint32_t n) { return n <= 256 ? byte() % n : u32() % n; }
    template <typename T, size_t N>
    T pick(const T (&choices)[N]) {
        return choices[below(N)];
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (n > size_) n = size_;
        std::vector<uint8_t> out(data_, data_ + n);
        data_ += n;
        size_ -= n;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
};

}  // namespace fuzz_host
