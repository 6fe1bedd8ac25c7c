// SMPTE 302M from transport streams that FFmpeg's s302m encoder makes, as
// tsdemux hands them out: the element's output is the source PCM, bit for
// bit, for every channel count and depth 302M carries.
#include "harness_support.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace audioconverter_gst_test {
namespace {

// Checks the element in both directions against FFmpeg, using generated noise as the reference.
// FromTransportStream writes the noise to a file, has ffmpeg encode it and decodes the stream
// through the element; ToDecoder feeds the noise to the element and decodes its packets with
// avdec_s302m. Both build their reference with source_pcm and run a textual pipeline through
// run_to_sink, which returns the bytes received and any error text. A case is a channel count and
// a sample depth, and 20 and 24 bits travel in 32-bit words.
struct stream_case {
    int channels;
    int bits;
};

std::string work_dir() {
    std::string dir = std::string(AUDIOCONVERTER_TEST_WORK_DIR) + "/smpte302m";
    g_mkdir_with_parents(dir.c_str(), 0755);
    return dir;
}

bool have_element(const char *name) {
    // Looks in the registry without creating an element; the factory comes with a reference that
    // has to be given back.
    GstElementFactory *factory = gst_element_factory_find(name);
    if (factory == nullptr) return false;
    gst_object_unref(factory);
    return true;
}

// Runs `description` (ending in an appsink named "sink") to its end and
// returns every byte the sink received; "" in `error` when all went well.
// With `input`, an appsrc named "src" first holds it, in buffers of 1000
// frames stamped from 48000 frames a second.
std::vector<uint8_t> run_to_sink(const std::string &description, std::string &error,
                                 const std::vector<uint8_t> *input = nullptr,
                                 size_t frame_bytes = 0) {
    GError *parse_error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &parse_error);
    if (pipeline == nullptr) {
        error = parse_error != nullptr ? parse_error->message : "cannot build the pipeline";
        g_clear_error(&parse_error);
        return {};
    }
    if (input != nullptr) {
        GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        // All the input is queued before the pipeline starts to play, so the queue's limit is
        // raised above its whole size.
        g_object_set(src, "max-bytes", static_cast<guint64>(input->size() + 1), nullptr);
        size_t frames = input->size() / frame_bytes;
        for (size_t first = 0; first < frames; first += 1000) {
            size_t n = std::min<size_t>(1000, frames - first);
            // These times round down, yet each is taken from the total frame count, so the buffers
            // still join without gaps: the ends are 20833333, 41666666 and 62500000 ns. The
            // source's 4800 frames make four buffers of 1000 and one of 800.
            GstClockTime pts = gst_util_uint64_scale_int(first, GST_SECOND, 48000);
            GstClockTime end = gst_util_uint64_scale_int(first + n, GST_SECOND, 48000);
            gst_app_src_push_buffer(GST_APP_SRC(src), buffer_of(input->data() + first * frame_bytes,
                                                                n * frame_bytes, pts, end - pts));
        }
        // Queued behind the last buffer; without it the sink would never see the end and the pull
        // loop below would keep waiting.
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        gst_object_unref(src);
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<uint8_t> bytes;
    // Each pull blocks until a sample or the end of the stream arrives, and null ends the loop.
    // Null alone does not tell a clean end from a failed one, so the bus is read afterwards.
    while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        // The buffer is borrowed from the sample, so its bytes are copied out before the sample is
        // released and it gets no unref of its own.
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        size_t at = bytes.size();
        bytes.resize(at + gst_buffer_get_size(buffer));
        gst_buffer_extract(buffer, 0, bytes.data() + at, gst_buffer_get_size(buffer));
        gst_sample_unref(sample);
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    // Must be read before the pipeline goes to the NULL state, because a pipeline by default
    // flushes its bus on the way there.
    error = first_error(bus);
    gst_object_unref(bus);
    // An element has to be in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return bytes;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// stream_case. Failures then show the case in words instead of raw bytes.
void PrintTo(const stream_case &c, std::ostream *os) {
    *os << c.channels << " channels, " << c.bits << " bits";
}

// 4800 frames of noise at the stream's depth: 16-bit samples, or 32-bit
// words whose bits below the depth are 0.
std::vector<uint8_t> source_pcm(const stream_case &c) {
    const size_t frames = 4800;
    const size_t sample_bytes = c.bits == 16 ? 2 : 4;
    // The seed differs between cases, for example 216 for 2 channels at 16 bits and 824 for 8
    // channels at 24 bits, so output left over from another case would not match.
    std::vector<uint8_t> pcm = noise_bytes(frames * c.channels * sample_bytes,
                                           static_cast<uint32_t>(c.channels * 100 + c.bits));
    if (sample_bytes == 4) {
        for (size_t i = 0; i < pcm.size(); i += 4) {
            // Puts the word together from the lowest byte up, whatever the host's byte order, to
            // match the little-endian formats named in the pipelines.
            uint32_t word = uint32_t{pcm[i]} | uint32_t{pcm[i + 1]} << 8 |
                            uint32_t{pcm[i + 2]} << 16 | uint32_t{pcm[i + 3]} << 24;
            // Clears the bits the stream cannot carry, as they would come back as 0 and break the
            // exact comparison. At 20 bits the mask is 0xfffff000, so 0x12345678 becomes
            // 0x12345000; at 24 bits the lowest byte is cleared.
            word &= ~((uint32_t{1} << (32 - c.bits)) - 1);
            for (int k = 0; k < 4; ++k) pcm[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
    return pcm;
}

// Each mask has as many bits set as there are channels: 0x33 has four and 0xc3f has eight. Any
// count other than 2, 4 or 6 gets the eight-channel mask, so a new count needs its own entry.
const char *default_mask(int channels) {
    return channels == 2 ? "0x3" : channels == 4 ? "0x33" : channels == 6 ? "0x3f" : "0xc3f";
}

class FromTransportStream : public testing::TestWithParam<stream_case> {};

TEST_P(FromTransportStream, IsTheSourcePcmBitForBit) {
    const stream_case c = GetParam();
    // A missing tsdemux skips the test, while a missing audioconverter or ffmpeg fails it.
    if (!have_element("tsdemux")) GTEST_SKIP() << "GStreamer's tsdemux is not installed";
    ASSERT_TRUE(have_element("audioconverter"));
    ASSERT_NE(std::string(AUDIOCONVERTER_FFMPEG), "") << "ffmpeg is needed to make the streams";

    std::vector<uint8_t> pcm = source_pcm(c);
    std::string name =
        work_dir() + "/" + std::to_string(c.channels) + "ch-" + std::to_string(c.bits) + "bit";
    {
        // The inner scope closes the file, so that all samples are on disk before ffmpeg opens it.
        std::ofstream raw(name + ".raw", std::ios::binary);
        raw.write(reinterpret_cast<const char *>(pcm.data()),
                  static_cast<std::streamsize>(pcm.size()));
    }
    // 32-bit input does not reveal a depth of 20, so that case states it; 24 is left to the
    // encoder's default. The -strict -2 option is there because FFmpeg marks this encoder as
    // experimental, and -y replaces files from an earlier run.
    std::string command =
        std::string(AUDIOCONVERTER_FFMPEG) + " -nostdin -hide_banner -loglevel error -y -f " +
        (c.bits == 16 ? "s16le" : "s32le") + " -ar 48000 -ac " + std::to_string(c.channels) +
        " -i '" + name + ".raw' -c:a s302m" + (c.bits == 20 ? " -bits_per_raw_sample 20" : "") +
        " -strict -2 '" + name + ".ts'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::string error;
    // The caps after the element fix just the sample format, so the rate and channel count come
    // from the stream. With sync=false the sink does not wait for the clock.
    std::vector<uint8_t> out = run_to_sink(
        "filesrc location=\"" + name + ".ts\" ! tsdemux ! audioconverter ! audio/x-raw,format=" +
            (c.bits == 16 ? "S16LE" : "S32LE") + " ! appsink name=sink sync=false",
        error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.size(), pcm.size());
    // Compared as a plain truth value, since EXPECT_EQ would print the contents of both vectors on
    // failure. The size check before it shows whether data was lost or added; 2 channels at 16
    // bits should give 19200 bytes.
    EXPECT_TRUE(out == pcm) << "the element's output differs from the source PCM";
}

// Covers each of the four channel counts at all three depths. GoogleTest accepts just letters,
// digits and underscores in these names, hence forms like 2_channels_16_bits.
INSTANTIATE_TEST_SUITE_P(Smpte302m, FromTransportStream,
                         testing::Values(stream_case{2, 16}, stream_case{2, 20}, stream_case{2, 24},
                                         stream_case{4, 16}, stream_case{4, 20}, stream_case{4, 24},
                                         stream_case{6, 16}, stream_case{6, 20}, stream_case{6, 24},
                                         stream_case{8, 16}, stream_case{8, 20},
                                         stream_case{8, 24}),
                         [](const testing::TestParamInfo<stream_case> &p) {
                             return std::to_string(p.param.channels) + "_channels_" +
                                    std::to_string(p.param.bits) + "_bits";
                         });

// The other way: the element's 302M packets, read by FFmpeg's decoder
// (avdec_s302m), give back the PCM they were made from.
class ToDecoder : public testing::TestWithParam<stream_case> {};

TEST_P(ToDecoder, GivesBackTheSourcePcm) {
    const stream_case c = GetParam();
    if (!have_element("avdec_s302m")) GTEST_SKIP() << "GStreamer's avdec_s302m is not installed";
    std::vector<uint8_t> pcm = source_pcm(c);
    const char *format = c.bits == 16 ? "S16LE" : "S32LE";
    // The appsrc buffers are bare bytes, so the caps have to state the full layout. Above two
    // channels, raw audio caps also need a channel mask.
    std::string raw_caps = std::string("audio/x-raw,format=") + format +
                           ",layout=interleaved,rate=48000,channels=" + std::to_string(c.channels) +
                           ",channel-mask=(bitmask)" + default_mask(c.channels);
    std::string error;
    // The bits field in the middle caps selects the packet depth, which S32LE input alone leaves
    // open between 20 and 24. The last argument is the size of a frame: 6 channels at 20 bits take
    // 24 bytes, so a buffer of 1000 frames holds 24000.
    std::vector<uint8_t> out =
        run_to_sink("appsrc name=src format=time caps=\"" + raw_caps + "\" ! audioconverter ! " +
                        "audio/x-smpte-302m,bits=" + std::to_string(c.bits) + " ! avdec_s302m ! " +
                        "audio/x-raw,format=" + format + " ! appsink name=sink sync=false",
                    error, &pcm, static_cast<size_t>(c.channels) * (c.bits == 16 ? 2 : 4));
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.size(), pcm.size());
    EXPECT_TRUE(out == pcm) << "the decoded packets differ from the source PCM";
}

// A smaller set than above: each channel count appears once, and each depth at least once.
INSTANTIATE_TEST_SUITE_P(Smpte302m, ToDecoder,
                         testing::Values(stream_case{2, 16}, stream_case{4, 24}, stream_case{6, 20},
                                         stream_case{8, 24}),
                         [](const testing::TestParamInfo<stream_case> &p) {
                             return std::to_string(p.param.channels) + "_channels_" +
                                    std::to_string(p.param.bits) + "_bits";
                         });

}  // namespace
}  // namespace audioconverter_gst_test
