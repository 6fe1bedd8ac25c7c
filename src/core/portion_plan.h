// A portion's plan: the way it goes through the converter and everything
// it needs, decided before anything is obtained, and the one step that
// obtains it all before anything is taken.
//
// Every way a portion can go asks for its memory through reserve_needs, in
// the same order (the carry, the decoded planes, the resampler's output,
// the carry of the leftover, a channel buffer), so that a call that fails
// for memory takes nothing and may be sent again.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "core/input_side.h"

struct audio_converter;

namespace audioconverter {

// What one step of a call needs before it takes anything.
struct portion_needs {
    uint32_t joined_bytes = 0;     // the carry holds the carried bytes and this many more (0: none)
    uint32_t decoded_frames = 0;   // room behind the fill of the decoded planes
    uint32_t incoming_frames = 0;  // frames that come into the decoded planes, for the
                                   // resampler's output
    uint32_t portion_bytes = 0;    // the carry takes what a portion of this many bytes ...
    uint32_t consumed_bytes = 0;   // ... leaves after its first consumed_bytes
    int channel = -1;              // separate input: the buffer of this position ...
    uint32_t channel_frames = 0;   // ... holds this many more frames
};

// Obtains what `needs` asks for. Returns ok, or out_of_memory: then what was
// obtained only makes blocks larger, and nothing is taken.
status reserve_needs(audio_converter *converter, const portion_needs &needs);

// The ways a portion of interleaved input goes.
enum class portion_route : uint8_t {
    direct,   // input bytes to output bytes (core/direct_path.h)
    chunked,  // decoded and filtered a chunk at a time as its writes need (filter_chunks.cpp)
    general,  // decoded whole, then the channel stage, the filter and the writes
};

// A portion of interleaved input: the carried bytes followed by the call's.
struct portion_plan {
    portion_route route;
    uint32_t length;  // bytes: the carried ones and the call's
    // The call's bytes are copied behind the carried ones (else they are read
    // where they lie, behind the carried ones completed in `head`).
    bool joined;
    input_runs runs;  // the bytes as the route reads them
    input_count count;
    uint8_t head[2 * carry_head_room];
};

// Plans the call's `byte_count` bytes at `data` behind what the converter
// carries, then obtains everything the portion needs (joining the bytes
// when the plan says so). Returns ok, or out_of_memory with nothing taken.
// The plan points into itself: it is made and used in place.
status plan_portion(audio_converter *converter, const uint8_t *data, uint32_t byte_count,
                    portion_plan *plan);

}  // namespace audioconverter
