// The tool as the library's host: the lookup that hands the library its
// memory functions and error printer, and the bufstream through which the
// converter writes into an audio_writer.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "audio_converter.h"
#include "audio_io.h"

namespace audioconvert {

class progress_bar;

// The lookup to pass to the library. Its error printer writes each message
// to standard error, prefixed with the program name.
resource_lookup library_lookup();
// How many messages the library has printed so far.
unsigned library_messages();
// The bar to clear before a message is printed (nullptr for none).
void set_active_progress_bar(progress_bar *bar);

// A bufstream over a fixed buffer: every write the converter makes is
// handed to the writer at its commit. A writer that fails keeps its
// exception here and refuses further buffers, so the converter stops.
struct output_stream {
    // What the converter is given: a plain record that starts with the
    // bufstream and leads back here.
    struct stream_record {
        bufstream base;
        output_stream *owner;
    } handle{};
    audio_writer *writer = nullptr;
    std::vector<uint8_t> buffer;
    std::exception_ptr failure;
    // What the converter has committed: bytes, and writes (for AES3 output
    // each write is one packet, its 4-byte header included).
    uint64_t bytes_committed = 0;
    uint64_t commits = 0;

    // frame_size: the settings' out_frame_size; the room also fits the
    // 4-byte header of an AES3 packet.
    output_stream(audio_writer *target, uint32_t frame_size);
    output_stream(const output_stream &) = delete;
    output_stream &operator=(const output_stream &) = delete;

    bufstream *stream() { return &handle.base; }

    // Rethrows the writer's failure, if any.
    void check() const;
};

}  // namespace audioconvert
