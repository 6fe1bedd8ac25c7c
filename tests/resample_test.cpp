// Resampling through the C interface: frame counts of each step and of the
// flush, the end of the stream (flush, discard, nothing at all, twice),
// invariance under any split of the input, no delay, memory failure, input
// after the end of the stream, and a conversion that mixes and resamples.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "parts.h"
#include "resample/polyphase.h"
#include "session.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::pcm32_samples;
using test_host::random_bytes;

namespace {

audio_converter_settings rate_settings(uint8_t channels, uint8_t bits, uint32_t in_rate,
                                       uint32_t out_rate, uint32_t frame_size = 4096) {
    audio_converter_settings s = make_settings(channels, bits, FORMAT_PCM, in_rate, frame_size);
    s.out_sample_rate = out_rate;
    return s;
}

// A converter with its stream that also counts the frames written.
struct session : test_host::session {
    explicit session(const audio_converter_settings &s)
        : test_host::session(s),
          frame_bytes(uint32_t(s.out_channels ? s.out_channels : s.in_channels) *
                      (s.out_bits ? s.out_bits : s.in_bits) / 8) {}
    size_t frames_out() const { return out.data.size() / frame_bytes; }
    uint32_t frame_bytes;
};

// Output frame counts per channel, from the worked examples: one call of
// Appends `frames` random frames to every plane of a standalone
// resampler's input, then runs one step; returns the step's output frames
// (taken from the output planes, as the output stage would).
uint32_t feed_standalone(test_host::standalone_resampler &made, uint32_t frames, uint32_t seed) {
    using audioconverter::status;
    std::mt19937 random(seed);
    EXPECT_EQ(audioconverter::plane_set_reserve(made.services, &made.input, frames, 8), status::ok);
    for (int32_t *plane : made.input.planes)
        for (uint32_t i = 0; i < frames; ++i) plane[made.input.fill + i] = int32_t(random());
    made.input.fill += frames;
    audioconverter::plane_set *ready = nullptr;
    EXPECT_EQ(audioconverter::resampler_step(&made.resampler, made.services, &made.input, &ready),
              status::ok);
    const uint32_t out = ready->fill;
    ready->fill = 0;
    return out;
}

// The end of the stream of a standalone resampler; returns the frames it owes.
uint32_t flush_standalone(test_host::standalone_resampler &made, bool discard = false) {
    audioconverter::plane_set *ready = nullptr;
    EXPECT_EQ(audioconverter::resampler_flush(&made.resampler, made.services, &made.input, discard,
                                              &ready),
              audioconverter::status::ok);
    const uint32_t out = ready->fill;
    ready->fill = 0;
    return out;
}

// `input` frames, then the end of the stream.
TEST(Resample, FrameCountsOfStepAndFlush) {
    struct {
        uint32_t in_rate, out_rate, input, step, kept, flush;
    } rows[] = {
        {48000, 44100, 1000, 882, 60, 36},   {48000, 44100, 180, 0, 200, 165},
        {48000, 44100, 181, 147, 41, 19},    {48000, 96000, 100, 158, 41, 42},
        {44100, 48000, 1000, 960, 138, 128}, {96000, 48000, 1000, 489, 42, 11},
    };
    for (const auto &row : rows) {
        host h;
        session t(rate_settings(2, 16, row.in_rate, row.out_rate));
        ASSERT_NE(t.converter, nullptr);
        EXPECT_EQ(t.put(random_bytes(size_t{row.input} * 4, row.input)), 0);
        EXPECT_EQ(t.frames_out(), row.step)
            << row.in_rate << "->" << row.out_rate << " " << row.input;
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
        EXPECT_EQ(t.frames_out(), row.step + row.flush)
            << row.in_rate << "->" << row.out_rate << " " << row.input;
        const uint32_t g = audioconverter::rate_gcd(row.in_rate, row.out_rate);
        EXPECT_EQ(t.frames_out(), uint64_t{row.input} * (row.out_rate / g) / (row.in_rate / g));

        // The resampler alone: the frames a step keeps for the next, and
        // none after the flush.
        test_host::standalone_resampler made(row.in_rate, row.out_rate, 2);
        ASSERT_EQ(made.created, audioconverter::status::ok);
        EXPECT_EQ(feed_standalone(made, row.input, row.input), row.step);
        EXPECT_EQ(made.input.fill, row.kept) << row.input;
        EXPECT_EQ(flush_standalone(made), row.flush);
        EXPECT_EQ(made.input.fill, 0u);
    }
}

// Fed a frame at a time, a converter has given L floor((F - 21) / M)
// frames after F input frames: whole periods, each as soon as its last
// output's taps are in (for 48000 -> 44100 nothing before frame 181, then a
// period per 160 frames), with one input frame to L = 1 output as well.
TEST(Resample, PeriodsComeOutAsSoonAsTheirFramesAreIn) {
    const struct {
        uint32_t in_rate, out_rate, up, down;
    } rows[] = {{48000, 44100, 147, 160},
                {44100, 48000, 160, 147},
                {96000, 48000, 1, 2},
                {48000, 96000, 2, 1},
                {8000, 44100, 441, 80}};
    for (const auto &row : rows) {
        host h;
        session t(rate_settings(1, 16, row.in_rate, row.out_rate));
        const auto bytes = random_bytes(2 * 400, 5);
        for (uint32_t frame = 1; frame <= 400; ++frame) {
            ASSERT_EQ(audioConverterPutBytes(t.converter, bytes.data() + 2 * (frame - 1), 2), 0);
            const size_t expected = frame < 21 ? 0 : size_t{row.up} * ((frame - 21) / row.down);
            ASSERT_EQ(t.frames_out(), expected)
                << row.in_rate << "->" << row.out_rate << " " << frame;
        }
    }
}

// The end of a stream with different rates: the tail is flushed, or dropped
// with discard (history included); an empty stream and a second flush give
// nothing. With equal rates both ends change nothing.
TEST(Resample, EndOfStream) {
    struct {
        const char *what;
        uint32_t out_rate, input;
        int32_t discard;
        bool twice;
        size_t written;  // frames, in all
    } rows[] = {
        {"flush", 44100, 1000, 0, false, 918},
        {"discard", 44100, 1000, 1, false, 882},
        {"discard before any output", 44100, 100, 1, false, 0},
        {"empty stream", 44100, 0, 0, false, 0},
        {"second flush", 44100, 1000, 0, true, 918},
        {"discard, then flush", 44100, 1000, 1, true, 882},
        {"equal rates", 48000, 1000, 0, false, 1000},
        {"equal rates, discard", 48000, 1000, 1, true, 1000},
    };
    for (const auto &row : rows) {
        host h;
        session t(rate_settings(2, 16, 48000, row.out_rate));
        ASSERT_NE(t.converter, nullptr);
        if (row.input > 0) {
            ASSERT_EQ(t.put(random_bytes(size_t{row.input} * 4, 9)), 0);
        }
        EXPECT_EQ(audioConverterDone(t.converter, row.discard), 0) << row.what;
        if (row.twice) {
            EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << row.what;
        }
        EXPECT_EQ(t.frames_out(), row.written) << row.what;
        // Nothing is held after the end: a further end owes nothing.
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << row.what;
        EXPECT_EQ(t.frames_out(), row.written) << row.what;
    }
}

// Output k of the whole stream is the filter's sum centred on input time
// k * M / L over the input with 20 silent frames on each side: no delay, and
// the same samples and total however the input is split. 32-bit samples in
// and out, so the output stage passes the sums through unchanged.
TEST(Resample, SamplesAndTotalAreTheSameForAnySplit) {
    const uint32_t pairs[][2] = {
        {48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000}, {8000, 44100}};
    const uint32_t channels = 3;
    const uint32_t input_frames = 2203;
    for (const auto &pair : pairs) {
        const auto input = random_bytes(size_t{input_frames} * channels * 4, pair[1]);
        std::vector<uint8_t> whole;
        {
            host h;
            session t(rate_settings(uint8_t(channels), 32, pair[0], pair[1]));
            ASSERT_EQ(t.put(input), 0);
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            whole = t.out.data;

            // The oracle: the reference loop over the padded stream.
            const uint32_t g = audioconverter::rate_gcd(pair[0], pair[1]);
            const uint64_t total = uint64_t{input_frames} * (pair[1] / g) / (pair[0] / g);
            ASSERT_EQ(whole.size(), total * channels * 4) << pair[0] << "->" << pair[1];
            const auto in = pcm32_samples(input);
            const auto out = pcm32_samples(whole);
            const test_host::standalone_resampler made(pair[0], pair[1], channels);
            const audioconverter::resampler_state &r = made.resampler.filter;
            for (uint32_t c = 0; c < channels; ++c) {
                std::vector<int32_t> padded(input_frames + 40, 0);
                for (uint32_t i = 0; i < input_frames; ++i) padded[20 + i] = in[i * channels + c];
                std::vector<int32_t> expected(total);
                audioconverter::polyphase_filter_reference(r, padded.data(), expected.data(),
                                                           uint32_t(total));
                for (uint64_t k = 0; k < total; ++k)
                    ASSERT_EQ(out[k * channels + c], expected[k])
                        << pair[0] << "->" << pair[1] << " frame " << k;
            }
        }
        // Splits at sizes that are not whole frames, and at random.
        std::mt19937 random(pair[0]);
        for (uint32_t split : {1u, 7u, 12u, 641u, 4096u, 0u}) {
            host h;
            session t(rate_settings(uint8_t(channels), 32, pair[0], pair[1], 1000));
            size_t at = 0;
            while (at < input.size()) {
                const size_t size =
                    std::min(input.size() - at, size_t(split ? split : 1 + random() % 3000));
                ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at, uint32_t(size)),
                          0);
                at += size;
            }
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            EXPECT_EQ(t.out.data, whole) << pair[0] << "->" << pair[1] << " split " << split;
        }
    }
}

TEST(Resample, DoublingTheRateKeepsTheInputOnEvenOutputs) {
    host h;
    session t(rate_settings(1, 32, 48000, 96000));
    const auto input = random_bytes(4 * 500, 11);
    ASSERT_EQ(t.put(input), 0);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    const auto in = pcm32_samples(input);
    const auto out = pcm32_samples(t.out.data);
    ASSERT_EQ(out.size(), 1000u);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_LE(std::llabs(int64_t(out[2 * k]) - in[k]), 1) << k;
}

// When rs_planes cannot grow, the call fails before it takes anything (the
// host may send the same bytes again), and a flush fails before it changes
// anything; nothing is lost either way.
TEST(Resample, MemoryFailureLosesNothing) {
    const auto input = random_bytes(1000 * 4, 13);
    const auto expected = [](const std::vector<uint8_t> &bytes) {
        host h;
        session t(rate_settings(2, 16, 48000, 44100));
        EXPECT_EQ(t.put(bytes), 0);
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
        return t.out.data;
    };
    const auto whole = expected(input);
    {
        host h;
        session t(rate_settings(2, 16, 48000, 44100));
        h.fail_allocation =
            h.attempts + 3;  // in_planes grows (the 2 planes in use), then rs_planes
        EXPECT_EQ(t.put(input), 1);
        EXPECT_TRUE(t.out.data.empty());
        // Nothing of the call was taken: the same bytes again give the step
        // and the flush of one whole call.
        EXPECT_EQ(t.put(input), 0);
        EXPECT_EQ(t.frames_out(), 882u);
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
        EXPECT_EQ(t.out.data, whole);
    }
    // 180 frames fill in_planes to its capacity: the flush must grow
    // rs_planes (2 planes) and then in_planes (the 2 planes in use).
    const auto short_input = random_bytes(180 * 4, 14);
    const auto short_whole = expected(short_input);
    for (long failing : {1, 3, 4}) {
        host h;
        session t(rate_settings(2, 16, 48000, 44100));
        ASSERT_EQ(t.put(short_input), 0);
        h.fail_allocation = h.attempts + failing;
        EXPECT_EQ(audioConverterDone(t.converter, 0), 1) << failing;
        EXPECT_TRUE(t.out.data.empty());
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
        EXPECT_EQ(t.out.data, short_whole) << failing;
    }
}

// After the end of the stream the converter takes more input, without
// history. Eight channels are mixed to two: the flush grows in_planes for
// the two it filters, yet the decoder writes all eight, so every plane must
// have grown with them (the address sanitizer checks it here).
TEST(Resample, InputAfterTheEndOfTheStream) {
    host h;
    audio_converter_settings s = rate_settings(8, 16, 48000, 44100);
    s.out_channels = 2;
    s.out_channel_mask = 0x03;
    session t(s);
    ASSERT_NE(t.converter, nullptr);
    ASSERT_EQ(t.put(random_bytes(180 * 16, 17)), 0);  // fill 200 = capacity
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.frames_out(), 165u);
    {
        // The resampler alone, filtering two of eight planes: the flush
        // grows every plane of its input together.
        test_host::standalone_resampler made(48000, 44100, 2, nullptr,
                                             audioconverter::choose_kernel_family(), 8);
        ASSERT_EQ(made.created, audioconverter::status::ok);
        EXPECT_EQ(feed_standalone(made, 180, 17), 0u);
        EXPECT_EQ(flush_standalone(made), 165u);
        EXPECT_EQ(made.input.capacity, 220u);
        for (int32_t *plane : made.input.planes) EXPECT_NE(plane, nullptr);
    }

    // 220 frames fill all eight planes to their last frame: F = 220 gives a
    // step of 147 and, without history, a flush of ((60 - 20) * 147) / 160.
    ASSERT_EQ(t.put(random_bytes(220 * 16, 19)), 0);
    EXPECT_EQ(t.frames_out(), 165u + 147u);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.frames_out(), 165u + 147u + 36u);

    // A flush that finds fewer frames than the history's length owes nothing.
    ASSERT_EQ(t.put(random_bytes(10 * 16, 23)), 0);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.frames_out(), 165u + 147u + 36u);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.frames_out(), 165u + 147u + 36u);
}

// 48000 Hz 5.1 24-bit to 44100 Hz stereo 16-bit, 1000 frames in one call:
// mixed, then resampled. It must equal the two conversions done one after
// the other, with the mix written at 32 bits between them.
TEST(Resample, MixesAndResamplesInOnePass) {
    const auto input = random_bytes(1000 * 18, 29);
    std::vector<uint8_t> direct, mixed, composed;
    {
        host h;
        audio_converter_settings s = rate_settings(6, 24, 48000, 44100, 400);
        s.in_channel_mask = 0x3F;
        s.out_channels = 2;
        s.out_channel_mask = 0x03;
        s.out_bits = 16;
        session t(s);
        ASSERT_NE(t.converter, nullptr);
        ASSERT_EQ(t.put(input), 0);
        EXPECT_EQ(t.out.data.size(), 882u * 4);
        for (uint32_t commit : t.out.commits) EXPECT_LE(commit, 400u);
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
        EXPECT_EQ(t.out.data.size(), 918u * 4);
        direct = t.out.data;
    }
    {
        host h;
        audio_converter_settings s = rate_settings(6, 24, 48000, 48000);
        s.in_channel_mask = 0x3F;
        s.out_channels = 2;
        s.out_channel_mask = 0x03;
        s.out_bits = 32;
        session t(s);
        ASSERT_NE(t.converter, nullptr);
        ASSERT_EQ(t.put(input), 0);
        mixed = t.out.data;
    }
    {
        host h;
        audio_converter_settings s = rate_settings(2, 32, 48000, 44100);
        s.out_bits = 16;
        session t(s);
        ASSERT_EQ(t.put(mixed), 0);
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
        composed = t.out.data;
    }
    EXPECT_EQ(direct, composed);
}

}  // namespace
