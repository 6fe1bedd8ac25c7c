// The library driven for one stream: see library_converter.h.
#include "library_converter.h"

#include "channel_positions.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace audioconverter_gst {

namespace {

// The messages of the library call running on this thread.
thread_local std::string *caught_messages = nullptr;

// Stands in for the library's printf-style error output. With no catch active on this thread the
// text is dropped; otherwise it is cut to 511 characters and added to the current string, after ";
// " if something is already there.
int catch_message(const char *format, ...) {
    if (caught_messages == nullptr) return 0;
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!caught_messages->empty()) caught_messages->append("; ");
    caught_messages->append(text);
    return n;
}

// Answers the library's requests for functions by name. Just err_printf is supplied, and every
// other name gets a null pointer.
audio_converter_function lookup(const char *name) {
    if (std::strcmp(name, "err_printf") == 0) {
        return reinterpret_cast<audio_converter_function>(catch_message);
    }
    return nullptr;
}

// Catches the messages of one call into `message`.
class message_catch {
public:
    // Clearing first means the string ends up with the messages of this call alone. Keeping the
    // previous target lets catches nest, with the destructor putting the outer one back.
    explicit message_catch(std::string &message) : previous_(caught_messages) {
        message.clear();
        caught_messages = &message;
    }
    ~message_catch() { caught_messages = previous_; }
    message_catch(const message_catch &) = delete;
    message_catch &operator=(const message_catch &) = delete;

private:
    std::string *previous_;
};

// The cast from the stream to its collector holds only while `stream` is the first member of
// output_collector. The same goes for the callbacks below.
uint32_t stream_writable(bufstream *stream) {
    auto *c = reinterpret_cast<output_collector *>(stream);
    size_t room = c->capacity - c->used;
    return room > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(room);
}

// Asked for every byte still to be written: grows to hold them all.
uint8_t *stream_acquire(bufstream *stream, uint32_t bytes) {
    auto *c = reinterpret_cast<output_collector *>(stream);
    if (c->capacity - c->used < bytes) {
        // Doubling keeps reallocations few. From an empty collector, a request for 10000 bytes
        // goes 4096, 8192, 16384. If realloc fails, the old block and its capacity stay as they
        // were.
        size_t capacity = c->capacity > 0 ? c->capacity : 4096;
        while (capacity - c->used < bytes) capacity *= 2;
        auto *grown = static_cast<uint8_t *>(std::realloc(c->data, capacity));
        if (grown == nullptr) return nullptr;  // the library then ends the call with 1
        c->data = grown;
        c->capacity = capacity;
    }
    // The pointer is good until the next growth, since realloc may move the block.
    return c->data + c->used;
}

int stream_commit(bufstream *stream, uint32_t bytes) {
    auto *c = reinterpret_cast<output_collector *>(stream);
    c->used += bytes;
    // The size of each write is kept because hand_over cuts AES3 output back into packets along
    // these boundaries.
    c->writes.push_back(bytes);
    return 0;
}

int stream_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

// The most bytes of one raw write; the collector takes any number of them.
constexpr uint32_t raw_write_bytes = 1u << 24;

}  // namespace

audio_converter_settings settings_for(const stream_format &in, const stream_format &out,
                                      const std::vector<std::vector<double>> &rows) {
    audio_converter_settings s;
    // Fields not assigned below, such as the custom matrix when `rows` is empty, reach the library
    // as zero.
    std::memset(&s, 0, sizeof s);
    s.in_channels = in.channels;
    s.in_bits = in.bits;
    s.in_format = in.format;
    s.in_channel_mask = in.mask;
    s.in_sample_rate = in.rate;
    s.out_channels = out.channels;
    s.out_bits = out.bits;
    s.out_format = out.format;
    s.out_channel_mask = out.mask;
    s.out_sample_rate = out.rate;
    s.out_frame_size = out.aes3 ? aes3_output_packet_frames * out.frame_bytes() : raw_write_bytes;
    if (!rows.empty()) {
        s.use_custom_matrix = 1;
        double matrix[64];
        place_mix_matrix(rows, in.mask, out.mask, matrix);
        // Copied as bytes, so the field needs no particular alignment; it has to hold all 64
        // doubles, 512 bytes.
        std::memcpy(
            reinterpret_cast<uint8_t *>(&s) + offsetof(audio_converter_settings, custom_matrix),
            matrix, sizeof matrix);
        // The library mixes through a matrix only between layouts that
        // differ; a bit above the eight positions makes equal ones differ
        // without changing what they name.
        if ((s.in_channel_mask & 0xFF) == (s.out_channel_mask & 0xFF)) {
            // For example, 0x3 in and 0x3 out become 0x3 and 0x103: unequal as numbers, with the
            // same low eight bits. This comes after place_mix_matrix, which gets the unmarked
            // mask.
            s.out_channel_mask |= 0x100;
        }
    }
    return s;
}

// An empty result means the check passed and printed nothing. A refusal without a message gets a
// general text, so that it can't be taken for a pass.
std::string check_settings(const audio_converter_settings &settings) {
    std::string message;
    message_catch caught(message);
    if (audioConverterCheckSettings(lookup, &settings, 0, 0) != 0 && message.empty()) {
        message = "The converter refuses these settings";
    }
    return message;
}

std::unique_ptr<library_converter> library_converter::create(
    const audio_converter_settings &settings, const stream_format &out, uint32_t quality,
    std::string &message) {
    std::unique_ptr<library_converter> converter(new library_converter());
    converter->out_ = out;
    // The callbacks are set before audioConverterInit receives the stream. The collector lives
    // inside the heap object, so its address stays the same when the unique_ptr is moved.
    converter->collector_.stream.writable_bytes = stream_writable;
    converter->collector_.stream.acquire_buffer = stream_acquire;
    converter->collector_.stream.commit_bytes = stream_commit;
    converter->collector_.stream.signal_info = stream_signal;
    {
        message_catch caught(message);
        audio_converter_options options;
        std::memset(&options, 0, sizeof options);
        options.size = sizeof options;
        options.quality = quality;
        converter->converter_ = audioConverterNewWithOptions(lookup, &settings, &options);
        if (converter->converter_ != nullptr &&
            audioConverterInit(converter->converter_, &converter->collector_.stream) != 0) {
            // A failed init is turned into a null converter, so both kinds of failure share the
            // exit below and the destructor can't free this one a second time.
            audioConverterFree(converter->converter_);
            converter->converter_ = nullptr;
        }
    }
    if (converter->converter_ == nullptr) {
        if (message.empty()) message = "The converter could not be created (out of memory)";
        return nullptr;
    }
    return converter;
}

library_converter::~library_converter() {
    audioConverterFree(converter_);
    std::free(collector_.data);
}

int library_converter::put(const uint8_t *data, size_t size, std::vector<GstBuffer *> &out,
                           std::vector<uint64_t> &frames, std::string &message) {
    int status = 0;
    {
        message_catch caught(message);
        // The library takes up to 4 GiB a call; a GStreamer buffer may hold more.
        constexpr size_t most = size_t{1} << 30;
        // The body runs at least once, so an empty input still makes one call with zero bytes. An
        // input of 2.5 GiB goes in as 1, 1 and 0.5 GiB, stopping at the first non-zero status.
        do {
            size_t portion = size < most ? size : most;
            status = audioConverterPutBytes(converter_, data, static_cast<uint32_t>(portion));
            data += portion;
            size -= portion;
        } while (status == 0 && size > 0);
    }
    // Runs on failure too: whatever was written before the error still reaches the caller, along
    // with the status.
    hand_over(out, frames);
    return status;
}

// Ends the stream and hands over what the library writes while finishing, in the same way as put.
int library_converter::done(std::vector<GstBuffer *> &out, std::vector<uint64_t> &frames,
                            std::string &message) {
    int status = 0;
    {
        message_catch caught(message);
        status = audioConverterDone(converter_, 0);
    }
    hand_over(out, frames);
    return status;
}

// Appends the collected bytes to `out`, with a matching frame count in `frames` for each buffer,
// and leaves the collector empty for the next call.
void library_converter::hand_over(std::vector<GstBuffer *> &out, std::vector<uint64_t> &frames) {
    output_collector &c = collector_;
    if (c.used == 0) {
        c.writes.clear();
        return;
    }
    // The block leaves with the buffer, cut to what it holds.
    if (c.capacity > c.used + c.used / 4) {
        // Trimmed when more than a quarter of the used size is spare: 8000 bytes used in a block
        // of 16384 are cut, 14000 are not. If realloc fails, the larger block is still valid and
        // goes out as it is.
        if (auto *fitted = static_cast<uint8_t *>(std::realloc(c.data, c.used))) {
            c.data = fitted;
            c.capacity = c.used;
        }
    }
    GstBuffer *all = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), c.data, c.capacity,
                                                 0, c.used, c.data, std::free);
    // The buffer now owns the block and frees it with std::free. Keeping the pointer here would
    // let the next realloc or the destructor touch memory that belongs downstream.
    c.data = nullptr;
    c.capacity = 0;
    if (!out_.aes3) {
        out.push_back(all);
        frames.push_back(c.used / out_.frame_bytes());
    } else {
        // One buffer per packet, as a demuxer hands them out.
        size_t at = 0;
        for (uint32_t bytes : c.writes) {
            // Each packet refers to its region of the shared block instead of a copy, so the block
            // lives until the last packet is released, even after `all` is unreferenced below.
            out.push_back(gst_buffer_copy_region(all, GST_BUFFER_COPY_MEMORY, at, bytes));
            // The four header bytes of a packet hold no audio. At 5 bytes a frame, a packet of 964
            // bytes counts (964 - 4) / 5 = 192 frames.
            frames.push_back((bytes - 4) / out_.frame_bytes());
            at += bytes;
        }
        gst_buffer_unref(all);
    }
    c.used = 0;
    c.writes.clear();
}

}  // namespace audioconverter_gst
