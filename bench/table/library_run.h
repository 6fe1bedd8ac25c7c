// Runs of this library through its C interface: a settings shape, an output
// sink that writes into one large buffer (so that the output streams through
// memory as a host's would), and a host allocator that counts bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_converter.h"
#include "counting_allocator.h"

namespace bench {

// Input bytes, not owned.
struct byte_view {
    const uint8_t *data;
    uint64_t size;
};
inline byte_view view_of(const std::vector<uint8_t> &v) { return {v.data(), v.size()}; }

// Converters of the benchmark use the kernel family named here (a row of
// the registry this processor runs) instead of the one the library picks;
// false (and nothing changed) when there is no such row. The codecs follow
// the family, as in a converter of that family.
bool use_kernel_family(const char *name);

// The family converters of the benchmark use.
const char *kernel_family_in_use();

struct stream_shape {
    uint32_t in_rate;
    uint32_t out_rate;
    uint8_t in_channels;
    uint8_t out_channels;
    uint8_t in_format = FORMAT_PCM;
    uint8_t in_bits = 32;
    uint8_t out_format = FORMAT_PCM;
    uint8_t out_bits = 32;
    uint32_t out_mask = 0;  // 0: the input's layout (or the default of out_channels)
    uint32_t out_frame_size = 1u << 24;
    uint32_t quality = AUDIO_CONVERTER_QUALITY_FIXED;  // the resampling filter
};

audio_converter_settings settings_of(const stream_shape &shape);

// Bytes per frame of the shape's input and output (AES3 without headers).
uint32_t input_frame_bytes(const stream_shape &shape);
uint32_t output_frame_bytes(const stream_shape &shape);

// Where a converter's output goes: one buffer written front to back, started
// again from the front when full. A cache line of its own, so that sinks side
// by side in a vector, written by converters on different threads at every
// output block, do not share one.
struct alignas(64) output_sink {
    bufstream base;
    std::vector<uint8_t> buffer;
    uint64_t position = 0;
    uint32_t room = 0;
    uint64_t written = 0;
    explicit output_sink(uint64_t capacity);
    void rewind() {
        position = 0;
        written = 0;
    }
};

// Feeds `input` in calls of `call_bytes` to a new converter of `shape`
// attached to `sink`; returns the CPU seconds of the feeding calls (creation,
// the end of the stream and freeing are not timed). A negative result: the
// converter refused the settings or a call failed.
double time_conversion(const stream_shape &shape, const byte_view &input, uint32_t call_bytes,
                       output_sink &sink, resource_lookup lookup = nullptr);

// time_conversion of one stream made of `passes` copies of `input` one after
// the other, the same bytes read again each time (so that a short input
// stays in the processor's cache); the sink wraps around.
double time_repeated_conversion(const stream_shape &shape, const byte_view &input,
                                uint32_t call_bytes, output_sink &sink, unsigned passes);

// The whole output of a stream, ended with audioConverterDone (to make input
// in one format from another).
std::vector<uint8_t> convert_whole(const stream_shape &shape, const byte_view &input);

// CPU seconds of one audioConverterNew (best of `runs`), the converter freed
// untimed.
double time_creation(const stream_shape &shape, unsigned runs);

// CPU seconds per call of audioConverterPutBytes with no bytes, on a
// converter of `shape` that has already taken a little input.
double time_empty_call(const stream_shape &shape, unsigned calls);

// Interleaved 32-bit samples seen as little-endian PCM bytes.
byte_view bytes_of(const std::vector<int32_t> &samples);

}  // namespace bench
