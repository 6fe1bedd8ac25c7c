// The audioconverter element in a GstHarness: its output against the
// library driven directly, its timestamps and offsets, negotiation,
// passthrough, errors and the latency query.
#include "harness_support.h"

#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>
#include <gtest/gtest.h>

#include <cstring>

namespace audioconverter_gst_test {
namespace {

// A start other than zero makes the tests notice output that counts time or offsets from zero: at
// 44100 Hz the first offset has to be 88200.
constexpr GstClockTime start_time = 2 * GST_SECOND;

// The harness, and the element's bus, released at the end of a test.
struct harness {
    GstHarness *h = nullptr;
    GstBus *bus = nullptr;
    // The bus is attached before any caps are set, so that errors posted during negotiation are
    // caught. Downstream's caps go in first, because the element needs them to choose its output
    // when the input caps arrive. A null string leaves that side unset.
    harness(const char *in_caps, const char *out_caps) {
        h = gst_harness_new("audioconverter");
        bus = gst_bus_new();
        gst_element_set_bus(h->element, bus);
        if (out_caps != nullptr) gst_harness_set_sink_caps_str(h, out_caps);
        if (in_caps != nullptr) gst_harness_set_src_caps_str(h, in_caps);
    }
    ~harness() {
        // The bus's messages hold the element, which holds the bus.
        gst_bus_set_flushing(bus, TRUE);
        // Makes the element drop its reference to the bus, so that the unref at the end gives up
        // the one the harness owns.
        gst_element_set_bus(h->element, nullptr);
        gst_harness_teardown(h);
        gst_object_unref(bus);
    }
    harness(const harness &) = delete;
    harness &operator=(const harness &) = delete;
};

// Every buffer starts where the previous one ended, in time and in offsets,
// and each timestamp is the output frame count from `start` at `rate`.
void expect_continuous(const std::vector<GstBuffer *> &buffers, GstClockTime start,
                       uint64_t first_offset, uint32_t rate, size_t frame_bytes) {
    // Frames are summed over the whole run and each time is computed from that sum. Adding up
    // durations would gather rounding errors: one frame at 44100 Hz rounds to 22676 ns, and three
    // of those are 68028, while three frames are 68027.
    uint64_t frames = 0;
    for (size_t i = 0; i < buffers.size(); ++i) {
        GstBuffer *b = buffers[i];
        // The division needs a frame size above zero, so the 302M case, which gives 0, does not
        // come here.
        uint64_t n = gst_buffer_get_size(b) / frame_bytes;
        SCOPED_TRACE("buffer " + std::to_string(i));
        ASSERT_EQ(GST_BUFFER_OFFSET(b), first_offset + frames);
        ASSERT_EQ(GST_BUFFER_OFFSET_END(b), first_offset + frames + n);
        ASSERT_EQ(GST_BUFFER_PTS(b), start + gst_util_uint64_scale_int_round(
                                                 frames, GST_SECOND, static_cast<int>(rate)));
        // The end is checked as a rounded time of its own, so a duration is the difference of two
        // rounded times. For the second frame at 44100 Hz that is 45351 - 22676 = 22675 ns, one
        // less than the first frame's.
        ASSERT_EQ(GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b),
                  start + gst_util_uint64_scale_int_round(frames + n, GST_SECOND,
                                                          static_cast<int>(rate)));
        frames += n;
    }
}

// Gives the frame count nearest to a time: 2 s at 44100 Hz is 88200, and 1 ms is 44.1 frames,
// hence 44.
uint64_t offset_of(GstClockTime time, uint32_t rate) {
    return gst_util_uint64_scale_int_round(time, static_cast<int>(rate), GST_SECOND);
}

// ---- bit-identical to the library ------------------------------------------

struct identity_case {
    const char *name;
    const char *in_caps;
    const char *out_caps;
    // The same conversion as the two caps strings, in the library's terms. The expected bytes are
    // made from it, so a change to the caps has to be made here too.
    conversion settings;
    size_t in_frame_bytes;
    // 0 marks 302M output, whose buffers carry packet headers and so are not a whole number of
    // frames; the test then compares packet sizes.
    size_t out_frame_bytes;
};

// The frame sizes are channels times bytes per sample, so six channels of S24LE give 18. The masks
// differ between the two sides: bits 10 and 11 of GStreamer's 0xc0f are bits 6 and 7 of the
// library's 0xCF.
const identity_case identity_cases[] = {
    {"surround_to_stereo_44k",
     "audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0x3f",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2,channel-mask=(bitmask)0x3",
     {6, 24, FORMAT_PCM, 0x3F, 48000, 2, 16, FORMAT_PCM, 0x03, 44100, 1u << 24},
     18,
     4},
    // Side surrounds are the library's positions 6 and 7.
    {"side_surround_to_big_endian_stereo",
     "audio/"
     "x-raw,format=S32LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0xc0f",
     "audio/x-raw,format=S24BE,layout=interleaved,rate=48000,channels=2,channel-mask=(bitmask)0x3",
     {6, 32, FORMAT_PCM, 0xCF, 48000, 2, 24, FORMAT_PCM_BE, 0x03, 48000, 1u << 24},
     24,
     6},
    {"stereo_to_float_surround_up",
     "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2,channel-mask=(bitmask)0x3",
     "audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0x3f",
     {2, 16, FORMAT_PCM, 0x03, 44100, 6, 32, FORMAT_FLOAT, 0x3F, 48000, 1u << 24},
     4,
     24},
    // GStreamer's mono is the library's centre.
    {"mono_big_endian_to_stereo_u8",
     "audio/x-raw,format=S16BE,layout=interleaved,rate=32000,channels=1",
     "audio/x-raw,format=U8,layout=interleaved,rate=32000,channels=2,channel-mask=(bitmask)0x3",
     {1, 16, FORMAT_PCM_BE, 0x04, 32000, 2, 8, FORMAT_PCM, 0x03, 32000, 1u << 24},
     2,
     2},
    // One packet per write; 1920 frames of 7 bytes at most.
    {"stereo_to_smpte302m",
     "audio/x-raw,format=S32LE,layout=interleaved,rate=48000,channels=2,channel-mask=(bitmask)0x3",
     "audio/x-smpte-302m,rate=48000,channels=2,bits=24",
     {2, 32, FORMAT_PCM, 0x03, 48000, 2, 24, FORMAT_AES3, 0x03, 48000, 1920 * 7},
     8,
     0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// identity_case. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const identity_case &c, std::ostream *os) { *os << c.name; }

// The parameter is a conversion and the number of frames in each upstream buffer.
class BitIdentical : public testing::TestWithParam<std::tuple<identity_case, size_t>> {};

// Sends the same noise through the element and through the library called directly, and requires
// equal bytes whatever the buffer size. Timestamps and offsets are checked for raw output, packet
// boundaries for 302M.
TEST_P(BitIdentical, ForUpstreamBuffersOfAnySize) {
    const identity_case &c = std::get<0>(GetParam());
    size_t chunk_frames = std::get<1>(GetParam());
    const size_t frames = 48000;
    std::vector<uint8_t> input = noise_bytes(frames * c.in_frame_bytes, 7);

    harness t(c.in_caps, c.out_caps);
    ASSERT_EQ(
        push_in_chunks(t.h, input, c.in_frame_bytes, chunk_frames, c.settings.in_rate, start_time),
        GST_FLOW_OK);
    // The end of the stream makes the element drain its converter, so this has to come before the
    // pull or the resampler's tail would be absent from the comparison.
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    std::vector<GstBuffer *> out = pull_all(t.h);

    // The direct run is fed in the same portions as the element. The last one may be shorter: with
    // 999 frames a buffer, 48 full ones leave 48 of the 48000 frames.
    std::vector<size_t> chunks;
    for (size_t at = 0; at < frames; at += chunk_frames) {
        chunks.push_back(std::min(chunk_frames, frames - at) * c.in_frame_bytes);
    }
    std::vector<uint32_t> writes;
    std::vector<uint8_t> expected =
        convert_directly(settings_of(c.settings), input, chunks, &writes);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(bytes_of(out) == expected) << "output differs from the library's";
    EXPECT_EQ(first_error(t.bus), "");

    if (c.out_frame_bytes > 0) {
        // Computed in 64 bits, because 48000 * 48000 already exceeds 32. The division truncates:
        // 48000 frames from 44100 to 48000 Hz are 52244.9, and 52244 are expected.
        uint64_t expected_frames = frames * uint64_t{c.settings.out_rate} / c.settings.in_rate;
        EXPECT_EQ(expected.size(), expected_frames * c.out_frame_bytes);
        expect_continuous(out, start_time, offset_of(start_time, c.settings.out_rate),
                          c.settings.out_rate, c.out_frame_bytes);
    } else {
        // 302M: one packet per buffer, as the library wrote them.
        ASSERT_EQ(out.size(), writes.size());
        // The counts were asserted equal just before, so the index stays within `writes`.
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(gst_buffer_get_size(out[i]), writes[i]);
    }
    ASSERT_FALSE(out.empty());
    // The first buffer after the start follows nothing, so it has to carry the DISCONT flag.
    EXPECT_TRUE(GST_BUFFER_IS_DISCONT(out[0]));
    unref_all(out);
}

// Runs each conversion with each buffer size, from single frames up to the whole input in one
// buffer. 999 is there so that the boundaries fall at uneven places and the last buffer is short.
INSTANTIATE_TEST_SUITE_P(Element, BitIdentical,
                         testing::Combine(testing::ValuesIn(identity_cases),
                                          testing::Values(size_t{1}, size_t{999}, size_t{4096},
                                                          size_t{48000})),
                         [](const testing::TestParamInfo<BitIdentical::ParamType> &p) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, so the case name is joined with
                             // the size, as in stereo_to_smpte302m_999_frames.
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::to_string(std::get<1>(p.param)) + "_frames";
                         });

// ---- time ---------------------------------------------------------------------

const char *stereo_48k = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";
// Neither stereo string names a channel-mask. Two channels without one count as front left and
// right, which is why the tests below give the library the mask 0x03 for them.
const char *stereo_44k = "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2";

// New caps mid-stream (another rate and layout): the old converter's tail
// comes first, then the new one's output, each the library's, with time and
// offsets going on without a gap.
TEST(ElementTime, ContinuousAcrossCapsChangeWithAnotherRate) {
    harness t(stereo_48k, stereo_44k);
    // 4800 frames at 48000 Hz last 100 ms and become 4410 at 44100 Hz. The second part, 3200
    // frames at 32000 Hz, also lasts 100 ms and gives 4410 more.
    std::vector<uint8_t> first = noise_bytes(4800 * 4, 1);
    ASSERT_EQ(push_in_chunks(t.h, first, 4, 480, 48000, start_time), GST_FLOW_OK);
    gst_harness_set_src_caps_str(t.h,
                                 "audio/x-raw,format=S24LE,layout=interleaved,rate=32000,"
                                 "channels=6,channel-mask=(bitmask)0x3f");
    std::vector<uint8_t> second = noise_bytes(3200 * 18, 2);
    // Starts exactly where the first part ends, so the caps change alone ends the old converter
    // and no timestamp gap is involved.
    ASSERT_EQ(push_in_chunks(t.h, second, 18, 320, 32000, start_time + 100 * GST_MSECOND),
              GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    std::vector<GstBuffer *> out = pull_all(t.h);

    // The reference takes the whole part in one call while the element gets it in ten buffers; the
    // result must not depend on how the input is split. Two separate conversions are used because
    // each one filters its own tail.
    std::vector<uint8_t> expected = convert_directly(
        settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM, 0x03, 44100, 1u << 24}),
        first, {first.size()});
    std::vector<uint8_t> expected_second = convert_directly(
        settings_of({6, 24, FORMAT_PCM, 0x3F, 32000, 2, 16, FORMAT_PCM, 0x03, 44100, 1u << 24}),
        second, {second.size()});
    EXPECT_EQ(expected.size(), 4410u * 4);
    EXPECT_EQ(expected_second.size(), 4410u * 4);
    expected.insert(expected.end(), expected_second.begin(), expected_second.end());
    EXPECT_TRUE(bytes_of(out) == expected);
    // One check over both parts: the output rate stays 44100, so offsets run from 88200 through
    // the change without a new start.
    expect_continuous(out, start_time, offset_of(start_time, 44100), 44100, 4);
    EXPECT_EQ(negotiated_src_caps(t.h),
              "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)44100, "
              "channels=(int)2, channel-mask=(bitmask)0x0000000000000003");
    unref_all(out);
}

// Downstream asks for another rate mid-stream: the first converter's tail
// goes out at the old rate, the output goes on at the new rate from the time
// the old one reached, its offsets counted in the new rate.
TEST(ElementTime, ContinuousAcrossADownstreamRateChange) {
    harness t(stereo_48k, stereo_44k);
    std::vector<uint8_t> first = noise_bytes(4800 * 4, 13);
    ASSERT_EQ(push_in_chunks(t.h, first, 4, 480, 48000, start_time), GST_FLOW_OK);
    gst_harness_set_sink_caps_str(t.h, "audio/x-raw,format=S16LE,rate=32000,channels=2");
    // The event marks the element's source pad for a new negotiation, which then finds the sink
    // caps set just before.
    ASSERT_TRUE(gst_harness_push_upstream_event(t.h, gst_event_new_reconfigure()));
    std::vector<uint8_t> second = noise_bytes(4800 * 4, 14);
    ASSERT_EQ(push_in_chunks(t.h, second, 4, 480, 48000, start_time + 100 * GST_MSECOND),
              GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    std::vector<GstBuffer *> out = pull_all(t.h);
    EXPECT_EQ(negotiated_src_caps(t.h),
              "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)32000, "
              "channels=(int)2");

    // Splits the output by time. The old converter's 4410 frames last exactly 100 ms, so no buffer
    // lies across the limit and its tail falls on the 44100 Hz side.
    std::vector<GstBuffer *> at_44k;
    std::vector<GstBuffer *> at_32k;
    for (GstBuffer *b : out) {
        (GST_BUFFER_PTS(b) < start_time + 100 * GST_MSECOND ? at_44k : at_32k).push_back(b);
    }
    EXPECT_TRUE(bytes_of(at_44k) ==
                convert_directly(settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM,
                                              0x03, 44100, 1u << 24}),
                                 first, {first.size()}));
    EXPECT_TRUE(bytes_of(at_32k) ==
                convert_directly(settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM,
                                              0x03, 32000, 1u << 24}),
                                 second, {second.size()}));
    expect_continuous(at_44k, start_time, offset_of(start_time, 44100), 44100, 4);
    // The offset has to be counted afresh in the new rate: 2.1 s at 32000 Hz is 67200, whereas
    // going on from the old count would give 88200 + 4410 = 92610.
    expect_continuous(at_32k, start_time + 100 * GST_MSECOND,
                      offset_of(start_time + 100 * GST_MSECOND, 32000), 32000, 4);
    unref_all(out);
}

// A seek: flush, a new segment, buffers from another time. The converter
// starts afresh there, its first buffer DISCONT, its offsets from that time.
TEST(ElementTime, FreshConverterAfterFlush) {
    harness t(stereo_48k, stereo_44k);
    std::vector<uint8_t> input = noise_bytes(4800 * 4, 3);
    ASSERT_EQ(push_in_chunks(t.h, input, 4, 1024, 48000, 0), GST_FLOW_OK);
    // Pulled before the flush, so that what the first run wrote does not mix with the output after
    // the seek.
    std::vector<GstBuffer *> before = pull_all(t.h);
    EXPECT_LT(bytes_of(before).size(), 4410u * 4);  // the resampler's tail is held

    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_start()));
    // TRUE resets the running time. A flush also drops the segment, so a new one has to follow
    // before any buffer does.
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // Both start and stream time move to 10 s, so that the buffers pushed below lie inside the
    // segment and begin it.
    segment.start = 10 * GST_SECOND;
    segment.time = 10 * GST_SECOND;
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_segment(&segment)));
    ASSERT_EQ(push_in_chunks(t.h, input, 4, 1024, 48000, 10 * GST_SECOND), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    std::vector<GstBuffer *> after = pull_all(t.h);

    // The same input after the seek gives what a new converter gives.
    EXPECT_TRUE(bytes_of(after) ==
                convert_directly(settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM,
                                              0x03, 44100, 1u << 24}),
                                 input, {input.size()}));
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(GST_BUFFER_IS_DISCONT(after[0]));
    // The first offset is 10 s * 44100 = 441000, counted from the new position and not from the
    // frames written before the flush.
    expect_continuous(after, 10 * GST_SECOND, 441000, 44100, 4);
    unref_all(before);
    unref_all(after);
}

// A gap in the input timestamps (or a DISCONT buffer) ends the run: its tail
// is written, and a new run starts at the new timestamp.
TEST(ElementTime, GapStartsANewRun) {
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "DISCONT flag" : "timestamp gap");
        harness t(stereo_48k, stereo_44k);
        std::vector<uint8_t> input = noise_bytes(4800 * 4, 4);
        ASSERT_EQ(push_in_chunks(t.h, input, 4, 960, 48000, 0), GST_FLOW_OK);
        // In the flagged case the next buffer comes at 100 ms, just where the 4800 input frames
        // end, so that only the flag can start a new run. In the other case the timestamp jumps to
        // 5 s and no flag is set.
        GstClockTime resume = flagged ? 100 * GST_MSECOND : 5 * GST_SECOND;
        GstBuffer *next = buffer_of(input.data(), 960 * 4, resume, 20 * GST_MSECOND);
        if (flagged) GST_BUFFER_FLAG_SET(next, GST_BUFFER_FLAG_DISCONT);
        // No end of stream is sent, so the first run's tail can have come out only because this
        // buffer ended the run.
        ASSERT_EQ(gst_harness_push(t.h, next), GST_FLOW_OK);
        std::vector<GstBuffer *> out = pull_all(t.h);
        // The first run: all of its 4410 frames, drained.
        std::vector<GstBuffer *> first_run;
        size_t frames = 0;
        for (GstBuffer *b : out) {
            // Output is in time order, so the first buffer at or after the resume time ends the
            // first run.
            if (GST_BUFFER_PTS(b) >= resume) break;
            first_run.push_back(b);
            frames += gst_buffer_get_size(b) / 4;
        }
        EXPECT_EQ(frames, 4410u);
        expect_continuous(first_run, 0, 0, 44100, 4);
        // The second run got only 960 frames and was not drained, so the resampler may still hold
        // all of its output; its first buffer is checked only if there is one.
        if (out.size() > first_run.size()) {
            GstBuffer *b = out[first_run.size()];
            EXPECT_EQ(GST_BUFFER_PTS(b), resume);
            EXPECT_EQ(GST_BUFFER_OFFSET(b), offset_of(resume, 44100));
            EXPECT_TRUE(GST_BUFFER_IS_DISCONT(b));
        }
        unref_all(out);
    }
}

// Small timestamp jitter is no gap: the output keeps counting frames.
TEST(ElementTime, JitterIsNoGap) {
    harness t(stereo_48k, stereo_44k);
    std::vector<uint8_t> input = noise_bytes(4800 * 4, 5);
    for (size_t first = 0; first < 4800; first += 480) {
        GstClockTime pts = gst_util_uint64_scale_int_round(first, GST_SECOND, 48000);
        // The buffers are late by 1 ms and 3 ms in turn, so they start at 1, 13, 21 and 33 ms and
        // so on. The first sets the base at 1 ms, and the others are 0 or 2 ms away from the time
        // counted in frames.
        pts += (first / 480 % 2 == 0 ? 1 : 3) * GST_MSECOND;
        ASSERT_EQ(gst_harness_push(
                      t.h, buffer_of(input.data() + first * 4, 480 * 4, pts, 10 * GST_MSECOND)),
                  GST_FLOW_OK);
    }
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    std::vector<GstBuffer *> out = pull_all(t.h);
    // The run starts at 1 ms, which is offset 44 at 44100 Hz, and the later jitter must leave no
    // trace in time or offsets.
    expect_continuous(out, 1 * GST_MSECOND, offset_of(1 * GST_MSECOND, 44100), 44100, 4);
    // The full 4410 frames also show that the stream was not cut into several runs or padded.
    EXPECT_EQ(bytes_of(out).size(), 4410u * 4);
    unref_all(out);
}

// Asks once with resampling and once with equal caps on both sides. The answer has to be the
// upstream latency unchanged, so the resampler's held frames are not reported as latency.
TEST(ElementTime, LatencyQueryAddsNothing) {
    for (const char *out_caps : {stereo_44k, stereo_48k}) {
        harness t(stereo_48k, out_caps);
        gst_harness_set_upstream_latency(t.h, 30 * GST_MSECOND);
        EXPECT_EQ(gst_harness_query_latency(t.h), 30 * GST_MSECOND);
        gst_harness_set_upstream_latency(t.h, 0);
        EXPECT_EQ(gst_harness_query_latency(t.h), 0u);
    }
}

// ---- negotiation --------------------------------------------------------------

TEST(ElementCaps, PassthroughWhenNothingChanges) {
    harness t(stereo_48k, "audio/x-raw");
    GstBuffer *in = buffer_of(noise_bytes(400, 6).data(), 400, 0, GST_MSECOND);
    // Pushing gives the buffer away. The extra reference keeps it alive, so that its address
    // cannot be reused by another buffer and the pointer comparison below means something.
    gst_buffer_ref(in);
    ASSERT_EQ(gst_harness_push(t.h, in), GST_FLOW_OK);
    GstBuffer *out = gst_harness_pull(t.h);
    EXPECT_EQ(out, in);  // the very buffer
    EXPECT_TRUE(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(t.h->element)));
    gst_buffer_unref(out);
    gst_buffer_unref(in);

    // Downstream then wants another rate: the element converts from the next
    // buffer on, none of which is lost.
    gst_harness_set_sink_caps_str(t.h, stereo_44k);
    std::vector<uint8_t> input = noise_bytes(4800 * 4, 15);
    ASSERT_EQ(push_in_chunks(t.h, input, 4, 960, 48000, GST_MSECOND), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    // The element has to leave passthrough when downstream's rate changes, although the input caps
    // stayed the same.
    EXPECT_FALSE(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(t.h->element)));
    std::vector<GstBuffer *> converted = pull_all(t.h);
    // The buffer that went through untouched is not part of this reference: the new converter
    // starts with the first buffer pushed after the change.
    EXPECT_TRUE(bytes_of(converted) ==
                convert_directly(settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM,
                                              0x03, 44100, 1u << 24}),
                                 input, {input.size()}));
    unref_all(converted);
}

// The expected caps are compared as text, so they have to keep the order and spelling in which
// GStreamer prints the fields.
struct fixation_case {
    const char *in_caps;
    const char *downstream;
    const char *expected;
};

// As audioconvert and audioresample fixate: the input's own values where
// downstream allows them, the nearest otherwise.
const fixation_case fixation_cases[] = {
    {"audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0x3f",
     "audio/x-raw,channels=2",
     "audio/x-raw, format=(string)S24LE, layout=(string)interleaved, rate=(int)48000, "
     "channels=(int)2, channel-mask=(bitmask)0x0000000000000003"},
    {"audio/x-raw,format=S24LE,layout=interleaved,rate=48000,channels=2",
     "audio/x-raw,format={S16LE,S32LE},rate=[8000,44100]",
     "audio/x-raw, format=(string)S32LE, layout=(string)interleaved, rate=(int)44100, "
     "channels=(int)2"},
    {"audio/x-raw,format=F32LE,layout=interleaved,rate=96000,channels=1",
     "audio/x-raw,format={U8,S16LE,S24LE},channels=[2,8]",
     "audio/x-raw, format=(string)S24LE, layout=(string)interleaved, rate=(int)96000, "
     "channels=(int)2, channel-mask=(bitmask)0x0000000000000003"},
    {"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2", "audio/x-smpte-302m",
     "audio/x-smpte-302m, rate=(int)48000, channels=(int)2, bits=(int)16"},
    {"audio/x-raw,format=S32LE,layout=interleaved,rate=48000,channels=6,channel-mask=(bitmask)0x3f",
     "audio/x-smpte-302m", "audio/x-smpte-302m, rate=(int)48000, channels=(int)6, bits=(int)24"},
    {"audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2",
     "audio/x-raw,channels=1,rate=48000",
     "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)48000, "
     "channels=(int)1"},
};

// In the second case S24LE at 48000 Hz meets S16LE or S32LE and at most 44100 Hz. The result is
// S32LE, which holds all 24 bits where S16LE would not, at the top of the range, the rate nearest
// to the input's.
TEST(ElementCaps, FixatesToTheNearestDownstreamChoice) {
    for (const fixation_case &c : fixation_cases) {
        SCOPED_TRACE(std::string(c.in_caps) + " -> " + c.downstream);
        // Setting the caps on both sides is enough to negotiate, so no buffer is pushed.
        harness t(c.in_caps, c.downstream);
        EXPECT_EQ(negotiated_src_caps(t.h), c.expected);
        EXPECT_EQ(first_error(t.bus), "");
    }
}

// ---- mix matrix ------------------------------------------------------------------

void set_mix_matrix(GstElement *element, const std::vector<std::vector<float>> &rows) {
    // The property is an array of arrays: the outer one has a row for each output channel, the
    // inner one a weight for each input channel.
    GValue matrix = G_VALUE_INIT;
    g_value_init(&matrix, GST_TYPE_ARRAY);
    for (const std::vector<float> &weights : rows) {
        GValue row = G_VALUE_INIT;
        g_value_init(&row, GST_TYPE_ARRAY);
        for (float w : weights) {
            GValue weight = G_VALUE_INIT;
            g_value_init(&weight, G_TYPE_FLOAT);
            g_value_set_float(&weight, w);
            // The array takes over the value, so neither `weight` nor `row` is unset here; doing
            // so would release it twice. Only the outer matrix is left to unset, after the
            // property has been set from it.
            gst_value_array_append_and_take_value(&row, &weight);
        }
        gst_value_array_append_and_take_value(&matrix, &row);
    }
    g_object_set_property(G_OBJECT(element), "mix-matrix", &matrix);
    g_value_unset(&matrix);
}

// A swap of the two channels of the same layout (the library mixes only
// between layouts that differ, the element still applies the matrix).
TEST(ElementMixMatrix, SwapsChannelsOfTheSameLayout) {
    // The harness struct sets caps in its constructor, but the matrix has to be in place before
    // negotiation, so these tests make the GstHarness themselves.
    GstHarness *h = gst_harness_new("audioconverter");
    set_mix_matrix(h->element, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    gst_harness_set_sink_caps_str(h, stereo_48k);
    gst_harness_set_src_caps_str(h, stereo_48k);
    // Three stereo frames that include both ends of the 16-bit range. With weights of 1 and 0 the
    // swap has to be exact, so 32767 and -32768 must come out without scaling or clipping.
    const int16_t frames[] = {100, -7, 32767, -32768, 0, 5};
    ASSERT_EQ(gst_harness_push(h, buffer_of(reinterpret_cast<const uint8_t *>(frames),
                                            sizeof frames, 0, GST_MSECOND)),
              GST_FLOW_OK);
    // There is no resampling and so no tail to wait for; all three frames can be pulled without
    // ending the stream.
    std::vector<GstBuffer *> out = pull_all(h);
    std::vector<uint8_t> bytes = bytes_of(out);
    ASSERT_EQ(bytes.size(), sizeof frames);
    int16_t swapped[6];
    std::memcpy(swapped, bytes.data(), sizeof swapped);
    EXPECT_EQ(std::vector<int16_t>(swapped, swapped + 6),
              (std::vector<int16_t>{-7, 100, -32768, 32767, 5, 0}));
    unref_all(out);
    gst_harness_teardown(h);
}

// A 5.1 to stereo matrix gives what the library gives with that custom
// matrix; its shape fixes the channel counts of the caps.
TEST(ElementMixMatrix, IsTheLibrarysCustomMatrix) {
    GstHarness *h = gst_harness_new("audioconverter");
    // Two rows of six weights: six input channels and two output channels. The rows differ, so
    // swapped outputs or a transposed matrix would change the result.
    std::vector<std::vector<float>> rows = {{0.5f, 0.0f, 0.25f, 0.125f, -0.5f, 0.0f},
                                            {0.0f, 0.5f, 0.25f, 0.125f, 0.0f, 0.75f}};
    set_mix_matrix(h->element, rows);
    // The channel count is left open on purpose, so that the two channels expected below can come
    // only from the number of rows.
    gst_harness_set_sink_caps_str(h, "audio/x-raw,format=S16LE,rate=48000");
    gst_harness_set_src_caps_str(h,
                                 "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,"
                                 "channels=6,channel-mask=(bitmask)0x3f");
    EXPECT_EQ(negotiated_src_caps(h),
              "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)48000, "
              "channels=(int)2, channel-mask=(bitmask)0x0000000000000003");
    std::vector<uint8_t> input = noise_bytes(1000 * 12, 8);
    ASSERT_EQ(push_in_chunks(h, input, 12, 250, 48000, 0), GST_FLOW_OK);
    std::vector<GstBuffer *> out = pull_all(h);

    audio_converter_settings s =
        settings_of({6, 16, FORMAT_PCM, 0x3F, 48000, 2, 16, FORMAT_PCM, 0x03, 48000, 1u << 24});
    // Makes the library mix with the matrix filled in below instead of the one it would derive
    // from the two layouts.
    s.use_custom_matrix = 1;
    double matrix[64] = {};
    for (int o = 0; o < 2; ++o) {
        // The library's matrix is 8 by 8 and ordered by input channel, the property's by output
        // channel, so the indices change places: the weight 0.75 in rows[1][5] goes to matrix[8 *
        // 5 + 1], entry 41. Entries for unused channels stay 0.
        for (int i = 0; i < 6; ++i) matrix[8 * i + o] = rows[o][i];
    }
    // Copies the values as bytes at the field's offset, so the code does not depend on how the
    // field's dimensions are declared. The field has to hold 64 doubles, or the copy would run
    // past it.
    std::memcpy(reinterpret_cast<uint8_t *>(&s) + offsetof(audio_converter_settings, custom_matrix),
                matrix, sizeof matrix);
    EXPECT_TRUE(bytes_of(out) == convert_directly(s, input, {input.size()}));
    unref_all(out);
    gst_harness_teardown(h);
}

// The quality property: high by default; each value resamples with the
// library's filter of that name (fixed: the converter of audioConverterNew).
TEST(ElementQuality, EachValueIsTheLibrarysFilter) {
    // The row without a nick never sets the property, so it checks the default itself and has to
    // agree with the "high" row.
    const struct {
        const char *nick;  // nullptr: the default
        uint32_t quality;
    } cases[] = {{nullptr, AUDIO_CONVERTER_QUALITY_HIGH},
                 {"fixed", AUDIO_CONVERTER_QUALITY_FIXED},
                 {"high", AUDIO_CONVERTER_QUALITY_HIGH},
                 {"very-high", AUDIO_CONVERTER_QUALITY_VERY_HIGH}};
    const std::vector<uint8_t> input = noise_bytes(4800 * 4, 27);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nick != nullptr ? c.nick : "default");
        GstHarness *h = gst_harness_new("audioconverter");
        // Parses the nick as text into the property's enum type. It comes before the caps, so the
        // converter made in negotiation already uses the chosen filter.
        if (c.nick != nullptr) gst_util_set_object_arg(G_OBJECT(h->element), "quality", c.nick);
        // Starts at -1 so that a read which stores nothing leaves a recognisable value.
        gint quality = -1;
        g_object_get(h->element, "quality", &quality, nullptr);
        EXPECT_EQ(quality, gint(c.quality));
        gst_harness_set_sink_caps_str(h, "audio/x-raw,format=S16LE,rate=44100");
        gst_harness_set_src_caps_str(h,
                                     "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,"
                                     "channels=2,channel-mask=(bitmask)0x3");
        ASSERT_EQ(push_in_chunks(h, input, 4, 480, 48000, 0), GST_FLOW_OK);
        // The filters differ in what they hold back, so the stream is ended to compare whole
        // outputs with their tails.
        gst_harness_push_event(h, gst_event_new_eos());
        std::vector<GstBuffer *> out = pull_all(h);
        const audio_converter_settings s =
            settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_PCM, 0x03, 44100, 1u << 24});
        // The reference is made with the same quality. The null argument stands where other tests
        // collect the size of each write, which is of no use for raw output.
        EXPECT_TRUE(bytes_of(out) ==
                    convert_directly(s, input, {input.size()}, nullptr, c.quality));
        unref_all(out);
        gst_harness_teardown(h);
    }
}

// A matrix whose columns do not match the input's channels is refused with
// a message that says so.
TEST(ElementMixMatrix, OfTheWrongShapeIsRefused) {
    GstHarness *h = gst_harness_new("audioconverter");
    GstBus *bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    // One row of three weights asks for three input channels, while the caps below bring two.
    set_mix_matrix(h->element, {{0.5f, 0.5f, 0.5f}});
    // The input caps alone bring the refusal; no buffer is needed, and the error has to be on the
    // bus once this call returns.
    gst_harness_set_src_caps_str(h, stereo_48k);
    EXPECT_EQ(first_error(bus),
              "The mix-matrix has 3 weights a row, one for each input channel, but the input has "
              "2 channels");
    // The same order as in the harness struct: flushing drops the messages that hold the element,
    // then the element lets go of the bus.
    gst_bus_set_flushing(bus, TRUE);
    gst_element_set_bus(h->element, nullptr);
    gst_harness_teardown(h);
    gst_object_unref(bus);
}

// ---- errors --------------------------------------------------------------------------

struct refusal_case {
    const char *in_caps;
    const char *out_caps;
    const char *message;  // a part of the posted error
};

// In the first case the mask 0x103 has bits 0, 1 and 8, and bit 8 is GStreamer's rear centre. In
// the second, both rates lie within the template caps, so it is the library that has to refuse the
// pair.
const refusal_case refusal_cases[] = {
    // A position the library has no place for.
    {"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=3,"
     "channel-mask=(bitmask)0x103",
     "audio/x-raw,channels=2", "rear-center"},
    // The library's own refusal of a rate pair.
    {"audio/x-raw,format=S16LE,layout=interleaved,rate=1,channels=2", "audio/x-raw,rate=2000000",
     "Resampling filter too large"},
};

TEST(ElementErrors, RefusedSettingPostsTheMessage) {
    for (const refusal_case &c : refusal_cases) {
        SCOPED_TRACE(c.in_caps);
        harness t(c.in_caps, c.out_caps);
        std::string error = first_error(t.bus);
        // Looks for a part of the text only, so the words around it may change without breaking
        // the test.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Nothing is converted, and the push says so.
        uint8_t bytes[64] = {};
        // Any result but GST_FLOW_OK will do, so the cases need not fail in the same way.
        EXPECT_NE(gst_harness_push(t.h, buffer_of(bytes, sizeof bytes, 0, GST_MSECOND)),
                  GST_FLOW_OK);
    }
}

// What the end of a stream cannot write is said in a warning.
TEST(ElementErrors, LostTailIsAWarning) {
    struct lost_case {
        const char *caps;
        size_t bytes;
        size_t out_bytes;
        const char *warning;
    };
    // 13 bytes of S16LE stereo are 3 frames and 1 byte over, and 3 frames of S24LE stereo are 18
    // bytes. The big-endian input also has 3 frames, but only 2 come out, 12 bytes, and the odd
    // one is dropped. The last case ends on a whole frame and must give no warning.
    const lost_case cases[] = {
        {stereo_48k, 13, 18, "The end of the stream drops 1 byte of an incomplete input frame"},
        {"audio/x-raw,format=S16BE,layout=interleaved,rate=48000,channels=2", 12, 12,
         "The end of the stream drops the odd last input frame"},
        {stereo_48k, 12, 18, ""},
    };
    for (const lost_case &c : cases) {
        SCOPED_TRACE(c.caps);
        // The output depth differs from the input's, so the element has to convert; in passthrough
        // the incomplete frame would just go by.
        harness t(c.caps, "audio/x-raw,format=S24LE");
        std::vector<uint8_t> bytes = noise_bytes(c.bytes, 12);
        ASSERT_EQ(gst_harness_push(t.h, buffer_of(bytes.data(), bytes.size(), 0, GST_MSECOND)),
                  GST_FLOW_OK);
        ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
        std::vector<GstBuffer *> out = pull_all(t.h);
        EXPECT_EQ(bytes_of(out).size(), c.out_bytes);
        std::string warning = first_warning(t.bus);
        // Compares only the beginning, as the message may go on. An empty expectation matches any
        // text here, so the next check is what proves that no warning was posted.
        EXPECT_EQ(warning.substr(0, std::strlen(c.warning)), c.warning);
        EXPECT_EQ(warning.empty(), c.warning[0] == 0);
        unref_all(out);
    }
}

// Packets made by the library: stereo 16-bit, `frames` frames a packet.
std::vector<uint8_t> aes3_packets(const std::vector<uint8_t> &pcm, uint32_t frames,
                                  std::vector<uint32_t> &sizes) {
    // A 16-bit stereo frame takes 5 bytes in 302M, so a limit of frames * 5 lets each write hold
    // `frames` frames. The sizes, headers included, are collected so that tests can find where a
    // packet starts.
    return convert_directly(
        settings_of({2, 16, FORMAT_PCM, 0x03, 48000, 2, 16, FORMAT_AES3, 0x03, 48000, frames * 5}),
        pcm, {pcm.size()}, &sizes);
}

// A broken packet: what came before it goes out, then an element error with
// the library's message.
TEST(ElementErrors, BrokenPacketPostsTheLibrarysMessage) {
    // 300 frames of 4 bytes, which make three packets of 100 frames each.
    std::vector<uint8_t> pcm = noise_bytes(3 * 100 * 4, 9);
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> packets = aes3_packets(pcm, 100, sizes);
    ASSERT_EQ(sizes.size(), 3u);
    // sizes[0] is where the second packet starts, and 3 is the last byte of its 4-byte header. The
    // first packet stays intact, so the failure has to come in the middle of the stream.
    packets[sizes[0] + 3] |= 0x05;  // the second header's alignment bits

    harness t("audio/x-smpte-302m", "audio/x-raw,format=S16LE");
    ASSERT_EQ(gst_harness_push(t.h, buffer_of(packets.data(), sizes[0], 0, 0)), GST_FLOW_OK);
    // Pushed alone, so the error has to come back from this very push. The third packet is not
    // sent.
    EXPECT_EQ(gst_harness_push(t.h, buffer_of(packets.data() + sizes[0], sizes[1], 0, 0)),
              GST_FLOW_ERROR);
    EXPECT_EQ(first_error(t.bus), "Invalid AES3 packet header");
    std::vector<GstBuffer *> out = pull_all(t.h);
    std::vector<uint8_t> bytes = bytes_of(out);
    // 16 bits go into 302M and back without change, so the first packet returns the first 100
    // frames of the source, 400 bytes, and nothing of the second may follow.
    EXPECT_TRUE(bytes == std::vector<uint8_t>(pcm.begin(), pcm.begin() + 400));
    unref_all(out);
}

// ---- SMPTE 302M in and out ---------------------------------------------------------

// Caps without channels or bits (as tsdemux gives) are completed from the
// first packet; a packet of another format renegotiates there, also in the
// middle of a buffer, the old converter's tail going first.
TEST(ElementSmpte302m, CapsFromThePacketsAndFormatChanges) {
    std::vector<uint8_t> pcm = noise_bytes(960 * 4, 10);
    std::vector<uint32_t> sizes;
    // 960 frames at 240 a packet give four stereo packets. Their sizes are needed below to cut the
    // stream at a packet boundary.
    std::vector<uint8_t> stereo = aes3_packets(pcm, 240, sizes);
    std::vector<uint8_t> pcm6 = noise_bytes(480 * 18, 11);
    // Six channels of 20 bits are three pairs of 6 bytes, 18 a frame, so the limit gives packets
    // of 120 frames and 480 frames make four. Both channel count and depth differ from the stereo
    // part.
    std::vector<uint8_t> six = convert_directly(
        settings_of({6, 24, FORMAT_PCM, 0x3F, 48000, 6, 20, FORMAT_AES3, 0x3F, 48000, 120 * 18}),
        pcm6, {pcm6.size()});

    harness t("audio/x-smpte-302m", "audio/x-raw,format=S32LE,channels=2,rate=44100");
    // One buffer holding the last stereo packet and the first 5.1 ones.
    size_t split = sizes[0] + sizes[1] + sizes[2];
    std::vector<uint8_t> all = stereo;
    all.insert(all.end(), six.begin(), six.end());
    // Carries the first three stereo packets and the only timestamp of the test; the caps are
    // completed from the first header in it.
    ASSERT_EQ(gst_harness_push(t.h, buffer_of(all.data(), split, start_time, GST_CLOCK_TIME_NONE)),
              GST_FLOW_OK);
    // The change of format lies inside this buffer, after the fourth stereo packet. It has no
    // timestamp, so the element has to go on from the frames it has counted.
    ASSERT_EQ(gst_harness_push(t.h, buffer_of(all.data() + split, all.size() - split,
                                              GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE)),
              GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    // Checked before the output, so that a refused packet shows its message and not just a
    // difference in bytes.
    EXPECT_EQ(first_error(t.bus), "");
    std::vector<GstBuffer *> out = pull_all(t.h);

    // The reference converts the two parts separately, each with its own tail: 960 frames become
    // 882 at 44100 Hz and 480 become 441. Joined in this order they also prove that the stereo
    // tail goes out before the 5.1 output.
    std::vector<uint8_t> expected = convert_directly(
        settings_of({2, 16, FORMAT_AES3, 0x03, 48000, 2, 32, FORMAT_PCM, 0x03, 44100, 1u << 24}),
        stereo, {stereo.size()});
    std::vector<uint8_t> expected_six = convert_directly(
        settings_of({6, 20, FORMAT_AES3, 0x3F, 48000, 2, 32, FORMAT_PCM, 0x03, 44100, 1u << 24}),
        six, {six.size()});
    expected.insert(expected.end(), expected_six.begin(), expected_six.end());
    EXPECT_TRUE(bytes_of(out) == expected);
    // Frames are 8 bytes, two channels of S32LE. One check spans the change, since the output
    // format stays the same on both sides of it.
    expect_continuous(out, start_time, offset_of(start_time, 44100), 44100, 8);
    unref_all(out);
}

}  // namespace
}  // namespace audioconverter_gst_test
