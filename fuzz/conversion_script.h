// A whole conversion read from the fuzzer's bytes: a settings record (mostly
// one the library accepts), how the output streams are attached and how
// they behave, and a script of calls. The same script can be run more than
// once, with and without a refused allocation, and gives its output.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_converter.h"
#include "fuzz_host.h"

namespace fuzz_host {

struct call {
    enum kind : uint8_t { put, put_null, put_channel, no_more_data, done, attach } what;
    int32_t index = 0;  // channel position, or stream slot
    int32_t discard = 0;
    std::vector<uint8_t> data;
};

struct conversion_script {
    audio_converter_settings settings;
    std::vector<int32_t> slots;   // separate output: the slots attached, in order
    std::vector<uint32_t> rooms;  // the streams' room, cycling (empty: ample)
    uint32_t refuse_every = 0;    // streams refuse every n-th acquire (0: never)
    std::vector<call> calls;
};

// Reads a script. With `calm_streams` the streams always give what is asked
// and never refuse, so that every frame is written.
conversion_script read_script(reader &in, bool calm_streams);

struct conversion_result {
    bool created = false;
    std::vector<int> statuses;                 // one per call of the script
    std::vector<std::vector<uint8_t>> output;  // per stream slot
};

// Runs the script against the current allocator. With `retry_refused`, a
// call that returns non-zero while the allocator refused an attempt during
// it is sent once more (audioConverterNew too). Checks that every block is
// released by audioConverterFree.
conversion_result run_script(const conversion_script &script, bool retry_refused);

}  // namespace fuzz_host
