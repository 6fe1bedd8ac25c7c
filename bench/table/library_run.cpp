/*
 * Builds converters for the benchmark, feeds them and times the feeding, creation or empty calls.
 * A stream_shape becomes settings, new_converter picks the way of creation, and attached_converter
 * ties the result to an output_sink, whose callbacks hand out stretches of one buffer. A stream is
 * then fed, ended and freed in that order, with the clock read only around the measured part.
 * forced_family is shared by all creations and has no lock, so it is to be set before converters
 * start on other threads.
 */
#include "library_run.h"

#include <cstring>

#include "core/converter.h"
#include "kernels/kernels.h"
#include "measure.h"

namespace bench {
namespace {

// Null: the family the library picks.
const audioconverter::kernel_family *forced_family = nullptr;

audio_converter *new_converter(resource_lookup lookup, const audio_converter_settings &s,
                               uint32_t quality = AUDIO_CONVERTER_QUALITY_FIXED) {
    // Without a forced family the public C calls are used, and fixed quality takes plain
    // audioConverterNew, so time_creation measures that very call. A forced family goes through
    // the internal converter_new instead.
    if (forced_family == nullptr) {
        if (quality == AUDIO_CONVERTER_QUALITY_FIXED) return audioConverterNew(lookup, &s);
        audio_converter_options options;
        std::memset(&options, 0, sizeof options);
        options.size = sizeof options;
        options.quality = quality;
        return audioConverterNewWithOptions(lookup, &s, &options);
    }
    audioconverter::converter_options options;
    options.family = forced_family;
    options.preset = quality == AUDIO_CONVERTER_QUALITY_HIGH ? audioconverter::filter_preset::high
                     : quality == AUDIO_CONVERTER_QUALITY_VERY_HIGH
                         ? audioconverter::filter_preset::very_high
                         : audioconverter::filter_preset::fixed;
    return audioconverter::converter_new(lookup, &s, options);
}

// base is the first member of output_sink, so the bufstream pointer is also the sink's address.
// The casts in these callbacks depend on that order.
uint32_t sink_writable(bufstream *s) { return reinterpret_cast<output_sink *>(s)->room; }

uint8_t *sink_acquire(bufstream *s, uint32_t bytes) {
    auto *sink = reinterpret_cast<output_sink *>(s);
    const uint64_t capacity = sink->buffer.size();
    // A request that would run past the end starts again at the front, and room is cut to what is
    // left. With 1000 bytes and position 900, a request for 200 gets offset 0 and room 200; one
    // for 1200 gets offset 0 and room 1000.
    if (sink->position + bytes > capacity) sink->position = 0;
    const uint64_t left = capacity - sink->position;
    sink->room = uint32_t(bytes < left ? bytes : left);
    return sink->buffer.data() + sink->position;
}

int sink_commit(bufstream *s, uint32_t bytes) {
    auto *sink = reinterpret_cast<output_sink *>(s);
    // Advances by the bytes committed, not those acquired, so a short commit leaves no gap. Unlike
    // position, written keeps counting across wraps.
    sink->position += bytes;
    sink->written += bytes;
    return 0;
}

int sink_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

// Bytes for two samples, each carrying 4 extra bits: 2 * (16 + 4) / 8 = 5, and likewise 6 for 20
// bits. Other depths count as 24 bits, giving 7.
uint32_t aes3_pair_bytes(uint8_t bits) { return bits == 16 ? 5 : bits == 20 ? 6 : 7; }

audio_converter *attached_converter(const stream_shape &shape, output_sink &sink,
                                    resource_lookup lookup) {
    const audio_converter_settings s = settings_of(shape);
    audio_converter *c = new_converter(lookup, s, shape.quality);
    // The converter is given the address of the sink's base, so the sink must not move or die
    // before the converter is freed.
    if (c != nullptr) audioConverterInit(c, &sink.base);
    return c;
}

// Returns the seconds spent in the put calls, or -1 on failure; the first nonzero status ends both
// loops. The last call of a pass takes the remainder: 10000 bytes in calls of 4096 go as 4096,
// 4096 and 1808. call_bytes must be above zero, or left would not shrink.
template <typename Clock>
double timed_feed(const stream_shape &shape, const byte_view &input, uint32_t call_bytes,
                  output_sink &sink, resource_lookup lookup, Clock clock, unsigned passes = 1) {
    audio_converter *c = attached_converter(shape, sink, lookup);
    if (c == nullptr) return -1.0;
    sink.rewind();
    int status = 0;
    const double start = clock();
    for (unsigned pass = 0; pass < passes && status == 0; ++pass) {
        const uint8_t *data = input.data;
        uint64_t left = input.size;
        while (left > 0 && status == 0) {
            const uint32_t bytes = left < call_bytes ? uint32_t(left) : call_bytes;
            status = audioConverterPutBytes(c, data, bytes);
            data += bytes;
            left -= bytes;
        }
    }
    const double seconds = clock() - start;
    if (status == 0) status = audioConverterDone(c, 0);
    audioConverterFree(c);
    return status == 0 ? seconds : -1.0;
}

}  // namespace

bool use_kernel_family(const char *name) {
    for (const auto &family : audioconverter::kernel_families())
        if (std::strcmp(family.name, name) == 0 && family.runs_here()) {
            // Keeps a pointer to the registry row, not a copy, so the row has to stay in place
            // while converters are created.
            forced_family = &family;
            return true;
        }
    return false;
}

const char *kernel_family_in_use() {
    return (forced_family != nullptr ? *forced_family : audioconverter::choose_kernel_family())
        .name;
}

audio_converter_settings settings_of(const stream_shape &shape) {
    audio_converter_settings s;
    // Fields not assigned below reach the library as zero.
    std::memset(&s, 0, sizeof s);
    s.in_channels = shape.in_channels;
    s.in_bits = shape.in_bits;
    s.in_format = shape.in_format;
    s.in_sample_rate = shape.in_rate;
    s.out_channels = shape.out_channels;
    s.out_bits = shape.out_bits;
    s.out_format = shape.out_format;
    s.out_sample_rate = shape.out_rate;
    s.out_channel_mask = shape.out_mask;
    s.out_frame_size = shape.out_frame_size;
    return s;
}

uint32_t input_frame_bytes(const stream_shape &shape) {
    // The byte count is per channel pair, hence the halving: six channels of 24 bits take 7 * 6 /
    // 2 = 21 bytes.
    if (shape.in_format == FORMAT_AES3)
        return aes3_pair_bytes(shape.in_bits) * shape.in_channels / 2;
    return uint32_t(
        audioConverterSamplesToBytes(2, shape.in_format, shape.in_channels, shape.in_bits) / 2);
}

uint32_t output_frame_bytes(const stream_shape &shape) {
    if (shape.out_format == FORMAT_AES3)
        return aes3_pair_bytes(shape.out_bits) * shape.out_channels / 2;
    return uint32_t(
        audioConverterSamplesToBytes(2, shape.out_format, shape.out_channels, shape.out_bits) / 2);
}

// The extra byte keeps the buffer from being empty even at capacity 0.
output_sink::output_sink(uint64_t capacity) : base{}, buffer(capacity + 1, 0) {
    base.writable_bytes = sink_writable;
    base.acquire_buffer = sink_acquire;
    base.commit_bytes = sink_commit;
    base.signal_info = sink_signal;
}

double time_conversion(const stream_shape &shape, const byte_view &input, uint32_t call_bytes,
                       output_sink &sink, resource_lookup lookup) {
    return timed_feed(shape, input, call_bytes, sink, lookup, thread_cpu_seconds);
}

double time_repeated_conversion(const stream_shape &shape, const byte_view &input,
                                uint32_t call_bytes, output_sink &sink, unsigned passes) {
    return timed_feed(shape, input, call_bytes, sink, nullptr, thread_cpu_seconds, passes);
}

std::vector<uint8_t> convert_whole(const stream_shape &shape, const byte_view &input) {
    const uint64_t frames = input.size / input_frame_bytes(shape);
    // Twice the expected output plus 1 MiB, so that the sink does not wrap: a wrap would overwrite
    // the start of the result, and written would no longer be its length.
    output_sink sink(frames * shape.out_rate / shape.in_rate * output_frame_bytes(shape) * 2 +
                     (1u << 20));
    audio_converter *c = attached_converter(shape, sink, nullptr);
    if (c == nullptr) return {};
    int status = audioConverterPutBytes(c, input.data, uint32_t(input.size));
    if (status == 0) status = audioConverterDone(c, 0);
    audioConverterFree(c);
    if (status != 0) return {};
    sink.buffer.resize(sink.written);
    // A member is not moved on return by itself; without the move the whole output would be
    // copied.
    return std::move(sink.buffer);
}

double time_creation(const stream_shape &shape, unsigned runs) {
    const audio_converter_settings s = settings_of(shape);
    return best_of(runs, [&] {
        const double start = thread_cpu_seconds();
        audio_converter *c = new_converter(nullptr, s, shape.quality);
        const double seconds = thread_cpu_seconds() - start;
        audioConverterFree(c);
        // A refused creation counts as 1e300 seconds, so it cannot pass for the best run.
        return c != nullptr ? seconds : 1e300;
    });
}

double time_empty_call(const stream_shape &shape, unsigned calls) {
    output_sink sink(1u << 20);
    audio_converter *c = attached_converter(shape, sink, nullptr);
    if (c == nullptr) return -1.0;
    // A hundred frames of zeros go in untimed, so the empty calls meet a converter already in
    // mid-stream.
    const std::vector<uint8_t> some(size_t{input_frame_bytes(shape)} * 100, 0);
    audioConverterPutBytes(c, some.data(), uint32_t(some.size()));
    const uint8_t byte = 0;
    const double start = thread_cpu_seconds();
    for (unsigned i = 0; i < calls; ++i) audioConverterPutBytes(c, &byte, 0);
    const double seconds = thread_cpu_seconds() - start;
    audioConverterFree(c);
    return seconds / calls;
}

// The view borrows the vector's memory, so the samples must outlive it and not be resized
// meanwhile.
byte_view bytes_of(const std::vector<int32_t> &samples) {
    // The builds are little-endian (x86, aarch64).
    return {reinterpret_cast<const uint8_t *>(samples.data()), samples.size() * sizeof(int32_t)};
}

}  // namespace bench
