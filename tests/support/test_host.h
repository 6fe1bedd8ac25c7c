// Test doubles for the host side of the C interface: a lookup whose printer
// captures messages and whose allocator counts (and can refuse) blocks, and
// a bufstream that records every call the converter makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio_converter.h"

namespace test_host {

// The host seen through the lookup. Lookup callbacks carry no context, so
// one host is current at a time; each test makes its own (RAII).
class host {
public:
    host();
    ~host();
    host(const host &) = delete;
    host &operator=(const host &) = delete;

    // The lookup to pass to the library.
    static resource_lookup lookup();
    // A lookup that supplies only the printer, not the memory functions.
    static resource_lookup printer_only_lookup();

    std::vector<std::string> messages;  // every err_printf call, formatted
    std::vector<std::string> formats;   // the format strings themselves
    std::vector<std::string> names_asked;
    long attempts = 0;                  // calls of the allocation function
    std::vector<uint64_t> sizes_asked;  // the bytes of each call, in order
    long allocations = 0;               // blocks handed out
    long releases = 0;                  // blocks given back
    long live_blocks() const { return allocations - releases; }
    // Bytes: handed out in all, held now, and the most held at once.
    uint64_t bytes_handed_out = 0;
    uint64_t live_bytes = 0;
    uint64_t peak_bytes = 0;
    std::map<void *, size_t> block_sizes;
    // Refuse the allocation attempt with this 1-based index (0: never), and
    // every attempt after it too when fail_from_then_on is set.
    long fail_allocation = 0;
    bool fail_from_then_on = false;
    // Refuse any single block larger than this many bytes (0: no limit).
    uint64_t max_block_bytes = 0;

    static host *current();
};

// A stream that records acquire sizes, commits and information calls, keeps
// the committed bytes, and can limit its room or refuse to give a buffer.
struct recording_stream {
    bufstream base;  // first member: the converter sees a bufstream*

    std::vector<uint8_t> data;       // committed bytes, in order
    std::vector<uint32_t> acquires;  // sizes asked of acquire_buffer
    std::vector<uint32_t> commits;   // byte counts committed
    struct signal {
        uint32_t bytes, id;
        void *data;
        uint32_t size;
    };
    std::vector<signal> signals;
    std::vector<char> events;  // 'a'cquire, 'w'ritable, 'c'ommit, 's'ignal

    int64_t room = -1;  // room to report; -1: exactly what was asked
    // When not empty, the room of the k-th acquire (from 0) is
    // rooms[k % rooms.size()] instead (-1: what was asked).
    std::vector<int64_t> rooms;
    bool overrun = false;        // a commit claimed more than the room
    bool refuse_buffer = false;  // acquire_buffer returns null
    size_t refuse_acquire = 0;   // the acquire with this 1-based index returns null (0: none)
    int callback_result = 0;     // what commit_bytes and signal_info return

    recording_stream();
    ~recording_stream();
    recording_stream(const recording_stream &) = delete;
    recording_stream &operator=(const recording_stream &) = delete;

    bufstream *stream() { return &base; }

    // Internal: the buffer of the last acquire, sized to exactly its room so
    // that any write beyond it is caught by the address sanitizer.
    uint8_t *buffer = nullptr;
    uint32_t buffer_size = 0;
};

// A settings record of zeros with the fields most tests set.
audio_converter_settings make_settings(uint8_t channels, uint8_t bits, uint8_t format,
                                       uint32_t rate, uint32_t frame_size = 4096);

// Byte strings, and joining them.
using bytes = std::vector<uint8_t>;
bytes operator+(bytes a, const bytes &b);

// Little-endian helpers for building inputs.
std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t> &samples);
// 32-bit little-endian samples to bytes and back.
std::vector<uint8_t> pcm32_bytes(const std::vector<int32_t> &samples);
std::vector<int32_t> pcm32_samples(const std::vector<uint8_t> &in);
// Pseudo-random bytes, the same for the same seed.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed);

}  // namespace test_host
