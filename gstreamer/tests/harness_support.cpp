// What the element's tests share: see harness_support.h. Also the tests'
// main(), which starts GStreamer.
#include "harness_support.h"

#include "lsan_suppressions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace audioconverter_gst_test {

// Gives the tests two routes to a conversion whose results they can compare. convert_directly runs
// the library against an in-memory stream, whose callbacks share one vector_stream, while the
// harness functions carry timestamped buffers into the element and collect what comes out. Buffers
// from pull_all belong to the caller: bytes_of copies their contents and leaves them alive, and
// unref_all releases them. main runs the tests between gst_init and gst_deinit, so that a leak
// reported during shutdown can still fail a run whose tests all passed.
audio_converter_settings settings_of(const conversion &c) {
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    s.in_channels = c.in_channels;
    s.in_bits = c.in_bits;
    s.in_format = c.in_format;
    s.in_channel_mask = c.in_mask;
    s.in_sample_rate = c.in_rate;
    s.out_channels = c.out_channels;
    s.out_bits = c.out_bits;
    s.out_format = c.out_format;
    s.out_channel_mask = c.out_mask;
    s.out_sample_rate = c.out_rate;
    s.out_frame_size = c.out_frame_size;
    return s;
}

namespace {

// The callbacks receive a bufstream pointer and cast it back to this type, so stream must stay the
// first member. bytes may be longer than used: the part past used has been acquired but not
// committed.
struct vector_stream {
    bufstream stream;
    std::vector<uint8_t> bytes;
    size_t used = 0;
    std::vector<uint32_t> writes;
};

uint32_t vector_writable(bufstream *s) {
    auto *v = reinterpret_cast<vector_stream *>(s);
    return static_cast<uint32_t>(v->bytes.size() - v->used);
}

// Grows the vector just enough for the request and returns the first uncommitted byte. With used
// at 100 and a size of 100, asking for 50 makes the size 150; committing 30 then leaves 20
// writable, and asking for 40 next grows the size to 170. A later resize can move the storage, so
// a pointer from an earlier call must not be kept.
uint8_t *vector_acquire(bufstream *s, uint32_t bytes) {
    auto *v = reinterpret_cast<vector_stream *>(s);
    if (v->bytes.size() - v->used < bytes) v->bytes.resize(v->used + bytes);
    return v->bytes.data() + v->used;
}

int vector_commit(bufstream *s, uint32_t bytes) {
    auto *v = reinterpret_cast<vector_stream *>(s);
    // Moves past the bytes just written, so the next acquire starts behind them.
    v->used += bytes;
    v->writes.push_back(bytes);
    return 0;
}

int vector_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

}  // namespace

// The chunk sizes must not add up to more than the input holds, as the read position advances by
// each without a check. If no converter can be made, the result is empty and writes is left as it
// was.
std::vector<uint8_t> convert_directly(const audio_converter_settings &settings,
                                      const std::vector<uint8_t> &input,
                                      const std::vector<size_t> &chunks,
                                      std::vector<uint32_t> *writes, uint32_t quality) {
    vector_stream out;
    out.stream.writable_bytes = vector_writable;
    out.stream.acquire_buffer = vector_acquire;
    out.stream.commit_bytes = vector_commit;
    out.stream.signal_info = vector_signal;
    // The element's quality property: the same filter (fixed: the converter
    // of audioConverterNew).
    audio_converter_options options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.quality = quality;
    audio_converter *c = audioConverterNewWithOptions(nullptr, &settings, &options);
    EXPECT_NE(c, nullptr);
    if (c == nullptr) return {};
    EXPECT_EQ(audioConverterInit(c, &out.stream), 0);
    size_t at = 0;
    for (size_t chunk : chunks) {
        EXPECT_EQ(audioConverterPutBytes(c, input.data() + at, static_cast<uint32_t>(chunk)), 0);
        at += chunk;
    }
    // Ending the stream comes before reading the result, so anything written by this call is
    // counted in both the bytes and the list of writes.
    EXPECT_EQ(audioConverterDone(c, 0), 0);
    audioConverterFree(c);
    // Cuts off space that was acquired but never committed; without this the result could end in
    // bytes the library did not report as output.
    out.bytes.resize(out.used);
    if (writes != nullptr) *writes = out.writes;
    return out.bytes;
}

std::vector<uint8_t> noise_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t &b : bytes) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on each run and
        // platform. The top byte is taken because the low bits of such a generator repeat after
        // short periods. Seed 0 starts from state 1, steps to 1015568748 and yields 60 as its
        // first byte.
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

GstBuffer *buffer_of(const uint8_t *data, size_t size, GstClockTime pts, GstClockTime duration) {
    // Copies the data, so the caller's memory may go away while the buffer is still queued.
    GstBuffer *buffer = gst_buffer_new_memdup(data, size);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    return buffer;
}

// chunk_frames must be above 0, since the loop advances by it. Bytes after the last whole frame
// are not pushed, and the last piece may be shorter than the others.
GstFlowReturn push_in_chunks(GstHarness *h, const std::vector<uint8_t> &input, size_t frame_bytes,
                             size_t chunk_frames, uint32_t rate, GstClockTime start) {
    size_t frames = input.size() / frame_bytes;
    for (size_t first = 0; first < frames; first += chunk_frames) {
        size_t n = std::min(chunk_frames, frames - first);
        GstClockTime pts = start + gst_util_uint64_scale_int_round(first, GST_SECOND, rate);
        // Both ends are rounded from the total frame count, so errors don't add up and each buffer
        // ends where the next begins. At 48000 Hz with 1000-frame chunks the ends are 20833333,
        // 41666667 and 62500000 ns, giving durations of 20833333, 20833334 and 20833333.
        GstClockTime end = start + gst_util_uint64_scale_int_round(first + n, GST_SECOND, rate);
        GstFlowReturn flow = gst_harness_push(
            h, buffer_of(input.data() + first * frame_bytes, n * frame_bytes, pts, end - pts));
        if (flow != GST_FLOW_OK) return flow;
    }
    return GST_FLOW_OK;
}

// Takes what has already arrived and does not wait for more.
std::vector<GstBuffer *> pull_all(GstHarness *h) {
    std::vector<GstBuffer *> buffers;
    while (GstBuffer *buffer = gst_harness_try_pull(h)) buffers.push_back(buffer);
    return buffers;
}

std::vector<uint8_t> bytes_of(const std::vector<GstBuffer *> &buffers) {
    std::vector<uint8_t> bytes;
    for (GstBuffer *buffer : buffers) {
        size_t at = bytes.size();
        bytes.resize(at + gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, bytes.data() + at, gst_buffer_get_size(buffer));
    }
    return bytes;
}

void unref_all(std::vector<GstBuffer *> &buffers) {
    for (GstBuffer *buffer : buffers) gst_buffer_unref(buffer);
    // Drops the released pointers, so calling this again on the same vector does nothing.
    buffers.clear();
}

GstHarness *new_harness(const char *in_caps, const char *out_caps) {
    GstHarness *h = gst_harness_new("audioconverter");
    if (h == nullptr) return nullptr;
    // The output caps go in first, so that the element already sees what downstream accepts when
    // the input caps reach it. A null argument leaves that side unset.
    if (out_caps != nullptr) gst_harness_set_sink_caps_str(h, out_caps);
    if (in_caps != nullptr) gst_harness_set_src_caps_str(h, in_caps);
    return h;
}

namespace {

std::string first_message(GstBus *bus, GstMessageType type) {
    // Popping with a filter discards the messages of other types that come before the match. A
    // first_error call that finds nothing therefore empties the bus, and a first_warning call
    // after it returns "" even if a warning had been posted.
    GstMessage *message = gst_bus_pop_filtered(bus, type);
    if (message == nullptr) return "";
    GError *error = nullptr;
    gchar *debug = nullptr;
    if (type == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, &debug);
    } else {
        gst_message_parse_warning(message, &error, &debug);
    }
    std::string text = error != nullptr ? error->message : "";
    g_clear_error(&error);
    g_free(debug);
    gst_message_unref(message);
    return text;
}

}  // namespace

std::string first_error(GstBus *bus) { return first_message(bus, GST_MESSAGE_ERROR); }
std::string first_warning(GstBus *bus) { return first_message(bus, GST_MESSAGE_WARNING); }

std::string negotiated_src_caps(GstHarness *h) {
    GstPad *src = gst_element_get_static_pad(h->element, "src");
    GstCaps *caps = gst_pad_get_current_caps(src);
    gst_object_unref(src);
    // Before negotiation the pad has no caps, which shows up as an empty string.
    if (caps == nullptr) return "";
    gchar *text = gst_caps_to_string(caps);
    std::string result = text;
    g_free(text);
    gst_caps_unref(caps);
    return result;
}

}  // namespace audioconverter_gst_test

namespace {

// Set when GStreamer's leaks tracer reports objects still alive at the end.
bool leaks_reported = false;

// Notes the tracer's warning and still passes each message to GLib's default handler, so that
// nothing disappears from the log.
void watch_for_leaks(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer) {
    if (message != nullptr && std::strstr(message, "Leaks detected") != nullptr) {
        leaks_reported = true;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    // Runs before gst_init so that GoogleTest takes its own flags out of argv first.
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery at build time) needs no plugins.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Every buffer, event, caps, pad and element the tests make must be gone
    // at the end: GStreamer's leaks tracer says which are not.
    g_setenv("GST_TRACERS", "leaks", FALSE);
    gst_init(&argc, &argv);
    // The plugin of this build, whatever GST_PLUGIN_PATH says.
    GError *error = nullptr;
    GstPlugin *plugin = gst_plugin_load_file(AUDIOCONVERTER_GST_PLUGIN_FILE, &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", AUDIOCONVERTER_GST_PLUGIN_FILE,
                     error != nullptr ? error->message : "?");
        return 1;
    }
    // Gives back the reference that loading returned; the registry holds its own.
    gst_object_unref(plugin);
    int status = RUN_ALL_TESTS();
    // Installed before gst_deinit because the tracer reports during shutdown; afterwards the flag
    // would be set too late.
    g_log_set_default_handler(watch_for_leaks, nullptr);
    gst_deinit();
    if (leaks_reported) {
        std::fprintf(stderr,
                     "GStreamer objects outlived the tests (GST_DEBUG=GST_TRACER:7 lists them)\n");
        status = 1;
    }
    return status;
}
