// bench_gstreamer: the audioconverter element against GStreamer's own
// `audioconvert ! audioresample` (at its default quality and at its best)
// on one job, 5.1 at 48 kHz 24-bit to stereo at 44.1 kHz 16-bit: the CPU
// time of the whole pipeline (every thread of the process), the best of
// several runs of each, the runs of the three taking turns, and the ratio of
// each to the element's time in the same run.
//
//   bench_gstreamer [--quick]   (--quick: 1 s of audio, one round)
#include "lsan_suppressions.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int in_rate = 48000;
constexpr int in_channels = 6;
constexpr int frames_per_buffer = 4800;

// Every thread of the process, to the nanosecond.
double process_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

GstPadProbeReturn count_bytes(GstPad *, GstPadProbeInfo *info, gpointer user_data) {
    *static_cast<uint64_t *>(user_data) += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
}

struct variant {
    const char *name;
    const char *elements;
};

const variant variants[] = {
    {"audioconverter (this library)", "audioconverter"},
    {"audioconvert ! audioresample (default, quality 4)", "audioconvert ! audioresample"},
    {"audioconvert ! audioresample quality=10 (best)", "audioconvert ! audioresample quality=10"},
};

// 5.1 24-bit frames: a different tone in each channel, at -6 dBFS.
std::vector<uint8_t> make_input(int seconds) {
    size_t frames = static_cast<size_t>(seconds) * in_rate;
    std::vector<uint8_t> bytes(frames * in_channels * 3);
    uint8_t *p = bytes.data();
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < in_channels; ++c) {
            double phase =
                2.0 * 3.141592653589793 * (220.0 * (c + 1)) * static_cast<double>(i) / in_rate;
            auto v = static_cast<int32_t>(std::sin(phase) * 4194303.0);
            *p++ = static_cast<uint8_t>(v);
            *p++ = static_cast<uint8_t>(v >> 8);
            *p++ = static_cast<uint8_t>(v >> 16);
        }
    }
    return bytes;
}

// Runs one pipeline over the input; returns its CPU seconds, or -1.
double run(const variant &v, const std::vector<uint8_t> &input) {
    std::string description =
        std::string(
            "appsrc name=source format=time ! "
            "audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=6,"
            "channel-mask=(bitmask)0x3f ! ") +
        v.elements +
        " ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fakesink name=sink sync=false";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "bench_gstreamer: %s: %s\n", v.name, error ? error->message : "?");
        g_clear_error(&error);
        return -1;
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    // The buffers are made before the clock starts: all of them wait in appsrc.
    g_object_set(source, "max-bytes", static_cast<guint64>(input.size() + 1), nullptr);
    size_t frame_bytes = in_channels * 3;
    size_t frames = input.size() / frame_bytes;
    for (size_t first = 0; first < frames; first += frames_per_buffer) {
        size_t n = std::min<size_t>(frames_per_buffer, frames - first);
        GstBuffer *buffer =
            gst_buffer_new_memdup(input.data() + first * frame_bytes, n * frame_bytes);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(first, GST_SECOND, in_rate);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(n, GST_SECOND, in_rate);
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    // What reaches the sink: all of the output, or the run does not count.
    uint64_t out_bytes = 0;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad *sink_pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sink_pad, GST_PAD_PROBE_TYPE_BUFFER, count_bytes, &out_bytes, nullptr);
    gst_object_unref(sink_pad);
    gst_object_unref(sink);

    double start = process_cpu_seconds();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    double seconds = process_cpu_seconds() - start;
    if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *e = nullptr;
        gst_message_parse_error(message, &e, nullptr);
        std::fprintf(stderr, "bench_gstreamer: %s: %s\n", v.name, e ? e->message : "?");
        g_clear_error(&e);
        seconds = -1;
    }
    uint64_t expected = frames * 147 / 160 * 4;
    if (seconds >= 0 && (out_bytes + 4 * 64 < expected || out_bytes > expected + 4 * 64)) {
        std::fprintf(stderr, "bench_gstreamer: %s wrote %llu bytes, not about %llu\n", v.name,
                     static_cast<unsigned long long>(out_bytes),
                     static_cast<unsigned long long>(expected));
        seconds = -1;
    }
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    gst_init(&argc, &argv);
    GError *error = nullptr;
    GstPlugin *plugin = gst_plugin_load_file(AUDIOCONVERTER_GST_PLUGIN_FILE, &error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "bench_gstreamer: cannot load %s: %s\n",
                     AUDIOCONVERTER_GST_PLUGIN_FILE, error ? error->message : "?");
        return 1;
    }
    gst_object_unref(plugin);

    const int seconds = quick ? 1 : 20;
    const int rounds = quick ? 1 : 5;
    std::vector<uint8_t> input = make_input(seconds);
    std::vector<double> best(std::size(variants), 1e300);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < std::size(variants); ++i) {
            double t = run(variants[i], input);
            if (t < 0) return 1;
            best[i] = std::min(best[i], t);
        }
    }

    std::printf(
        "GStreamer pipeline, 5.1 48000 Hz 24-bit -> stereo 44100 Hz 16-bit, %d s of audio, "
        "CPU time of the pipeline, best of %d\n\n",
        seconds, rounds);
    std::printf("| pipeline | CPU ms | x real time | CPU time / audioconverter's |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (size_t i = 0; i < std::size(variants); ++i) {
        std::printf("| %s | %.1f | %.0f | %.2f |\n", variants[i].name, best[i] * 1e3,
                    best[i] > 0 ? seconds / best[i] : 0.0, best[0] > 0 ? best[i] / best[0] : 0.0);
    }
    gst_deinit();
    return 0;
}
