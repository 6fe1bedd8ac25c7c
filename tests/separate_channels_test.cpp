// Input one channel at a time and output one stream per channel, through the
// C interface: when runs happen, what finished or silent channels supply, the
// drain, the mode refusals, and that both modes give exactly the samples of
// the interleaved paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "core/converter.h"
#include "session.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::recording_stream;

namespace {

using channel_samples = std::vector<int16_t>;

std::vector<uint8_t> bytes_of(const channel_samples &samples) {
    return test_host::pcm16_bytes(samples);
}

std::vector<uint8_t> interleave(const std::vector<channel_samples> &channels) {
    std::vector<int16_t> frames;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto &ch : channels) frames.push_back(ch[i]);
    return test_host::pcm16_bytes(frames);
}

channel_samples random_channel(size_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    channel_samples out(frames);
    for (auto &v : out) v = int16_t(random());
    return out;
}

channel_samples padded(channel_samples samples, size_t frames) {
    samples.resize(frames, 0);
    return samples;
}

audio_converter_settings separate_input(uint8_t channels, uint32_t rate = 48000,
                                        uint32_t frame_size = 1u << 20) {
    auto s = make_settings(channels, 16, FORMAT_PCM, rate, frame_size);
    s.separate_in_channels = 1;
    return s;
}

// A converter with its interleaved output stream, also fed one channel at
// a time.
struct session : test_host::session {
    using test_host::session::put;
    using test_host::session::session;
    int put(const channel_samples &samples, uint8_t position) {
        const auto bytes = bytes_of(samples);
        return audioConverterPutBytesOneChannel(converter, bytes.data(), uint32_t(bytes.size()),
                                                position);
    }
};

// The output of the same audio fed interleaved, in one call, then ended.
std::vector<uint8_t> interleaved_reference(audio_converter_settings s,
                                           const std::vector<channel_samples> &audio) {
    s.separate_in_channels = 0;
    s.separate_out_channels = 0;
    session t(s);
    const auto bytes = interleave(audio);
    EXPECT_EQ(audioConverterPutBytes(t.converter, bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    return t.out.data;
}

// A large one-channel call needs a small multiple of its own size: its
// frames wait in their channel buffer, and the run goes through the planes
// in use in bounded portions. Its output is that of the interleaved path.
TEST(SeparateChannels, LargeCallsNeedABoundedMultipleOfTheirSize) {
    constexpr uint32_t frames = 1u << 24;  // 16 MiB of 8-bit samples a channel
    std::vector<uint8_t> left(frames), right(frames), both(2 * size_t{frames});
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = uint8_t(i * 7);
        right[i] = uint8_t(i * 13 + 5);
        both[2 * size_t{i}] = left[i];
        both[2 * size_t{i} + 1] = right[i];
    }
    audio_converter_settings s = make_settings(2, 8, FORMAT_PCM, 48000, 0xFFFFFFFFu);
    s.separate_in_channels = 1;
    host h;
    session t(s);
    ASSERT_EQ(audioConverterPutBytesOneChannel(t.converter, left.data(), frames, 0), 0);
    EXPECT_TRUE(t.out.data.empty());
    ASSERT_EQ(audioConverterPutBytesOneChannel(t.converter, right.data(), frames, 1), 0);
    // Two channel buffers of 4 bytes a frame, and planes for one portion.
    EXPECT_LE(h.peak_bytes, uint64_t{frames} * 4 * 2 + (uint64_t{1} << 26)) << "peak host bytes";
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_TRUE(t.out.data == both);
}

TEST(SeparateInput, RunsWhenEveryChannelHoldsAWholeBlock) {
    host h;
    session t(separate_input(2));
    const auto left = random_channel(1024, 1), right = random_channel(1024, 2);
    EXPECT_EQ(t.put(left, 0), 0);
    EXPECT_TRUE(t.out.data.empty());
    EXPECT_EQ(t.put(right, 1), 0);
    EXPECT_EQ(t.out.data, interleave({left, right}));
    // The run took every frame the buffers held: the end has none to drain.
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, interleave({left, right}));
}

TEST(SeparateInput, ShrinkingBlocksWaitAndTheDrainWritesTheRest) {
    host h;
    session t(separate_input(2));
    const auto left = random_channel(2048, 3), right = random_channel(2048, 4);
    auto block = [](const channel_samples &c, size_t from, size_t n) {
        return channel_samples(c.begin() + long(from), c.begin() + long(from + n));
    };
    ASSERT_EQ(t.put(block(left, 0, 1024), 0), 0);
    ASSERT_EQ(t.put(block(right, 0, 1024), 1), 0);
    EXPECT_EQ(t.out.data.size(), 4096u);
    ASSERT_EQ(t.put(block(left, 1024, 512), 0), 0);
    ASSERT_EQ(t.put(block(right, 1024, 512), 1), 0);
    EXPECT_EQ(t.out.data.size(), 4096u);  // 512 is below the block of 1024: it waits
    ASSERT_EQ(t.put(block(left, 1536, 512), 0), 0);
    ASSERT_EQ(t.put(block(right, 1536, 512), 1), 0);
    EXPECT_EQ(t.out.data.size(), 4096u + 2048u);  // a run of this call's 512 frames
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, interleave({left, right}));
}

TEST(SeparateInput, AChannelThatFinishesEarlySuppliesItsFramesThenSilence) {
    host h;
    session t(separate_input(2));
    const auto left = random_channel(4096, 5), right = random_channel(1500, 6);
    ASSERT_EQ(t.put(right, 1), 0);
    ASSERT_EQ(audioConverterNoMoreDataInChannel(t.converter, 1), 0);
    for (size_t at = 0; at < left.size(); at += 1024)
        ASSERT_EQ(
            t.put(channel_samples(left.begin() + long(at), left.begin() + long(at + 1024)), 0), 0);
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, interleave({left, padded(right, left.size())}));
}

TEST(SeparateInput, AChannelThatNeverDeliversHoldsUpRunsUntilItIsFinished) {
    host h;
    session t(separate_input(2));
    const auto left = random_channel(3000, 7);
    ASSERT_EQ(t.put(channel_samples(left.begin(), left.begin() + 1000), 0), 0);
    ASSERT_EQ(t.put(channel_samples(left.begin() + 1000, left.begin() + 2000), 0), 0);
    EXPECT_TRUE(t.out.data.empty());
    ASSERT_EQ(audioConverterNoMoreDataInChannel(t.converter, 1), 0);
    ASSERT_EQ(t.put(channel_samples(left.begin() + 2000, left.end()), 0), 0);
    EXPECT_EQ(t.out.data.size(), 4000u);  // one run of that call's 1000 frames
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, interleave({left, channel_samples(left.size(), 0)}));
}

TEST(SeparateInput, TheDrainRunsInPassesOfTheSmallestFill) {
    host h;
    session t(separate_input(2));
    const auto a = random_channel(1324, 8), b = random_channel(1124, 9);
    ASSERT_EQ(t.put(channel_samples(a.begin(), a.begin() + 1024), 0), 0);
    ASSERT_EQ(t.put(channel_samples(b.begin(), b.begin() + 1024), 1), 0);
    ASSERT_EQ(t.put(channel_samples(a.begin() + 1024, a.end()), 0), 0);  // fill 300
    ASSERT_EQ(t.put(channel_samples(b.begin() + 1024, b.end()), 1), 0);  // fill 100
    ASSERT_EQ(audioConverterNoMoreDataInChannel(t.converter, 1), 0);
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.commits, (std::vector<uint32_t>{4096, 400, 800}));
    EXPECT_EQ(t.out.data, interleave({a, padded(b, a.size())}));
}

TEST(SeparateInput, ABlockBelowOneFrameDecodesNothing) {
    host h;
    session t(separate_input(1));
    const uint8_t byte = 0x7F;
    EXPECT_EQ(audioConverterPutBytesOneChannel(t.converter, &byte, 1, 0), 0);
    EXPECT_TRUE(t.out.commits.empty());
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_TRUE(t.out.data.empty());
}

TEST(SeparateModes, RefusalsOfTheOtherModesCalls) {
    host h;
    const std::string init_message =
        "Cannot initialize converter: mixing separate channels mode and non-separate channels mode";
    const std::string data_message =
        "Cannot converter data: mixing separate channels mode and non-separate channels mode";
    recording_stream out;
    const uint8_t frame[4] = {};
    {
        session t(separate_input(2));
        EXPECT_EQ(audioConverterPutBytes(t.converter, frame, 4), 1);
        EXPECT_EQ(audioConverterInitChannel(t.converter, out.stream(), 0), 1);
    }
    EXPECT_EQ(h.messages, (std::vector<std::string>{data_message, init_message}));
    h.messages.clear();
    {
        auto s = make_settings(2, 16, FORMAT_PCM, 48000);
        s.separate_out_channels = 1;
        session t(s);
        EXPECT_EQ(audioConverterInit(t.converter, out.stream()), 1);
        EXPECT_EQ(audioConverterPutBytesOneChannel(t.converter, frame, 2, 0), 1);
        EXPECT_EQ(audioConverterNoMoreDataInChannel(t.converter, 0), 1);
        EXPECT_EQ(audioConverterInitChannel(t.converter, nullptr, 0), 1);
        // Out-of-range indexes and null converters: refused without a message.
        EXPECT_EQ(audioConverterInitChannel(t.converter, out.stream(), 8), 1);
        EXPECT_EQ(audioConverterInitChannel(t.converter, out.stream(), -1), 1);
        EXPECT_EQ(audioConverterInitChannel(nullptr, out.stream(), 0), 1);
        EXPECT_EQ(audioConverterPutBytesOneChannel(nullptr, frame, 2, 0), 1);
        EXPECT_EQ(audioConverterNoMoreDataInChannel(nullptr, 0), 1);
    }
    EXPECT_EQ(h.messages,
              (std::vector<std::string>{init_message, data_message,
                                        "Cannot finish converting data for a channel: mixing "
                                        "separate channels mode and non-separate "
                                        "channels mode",
                                        "Invalid bufstream parameter"}));
    h.messages.clear();
    {
        session t(separate_input(2));
        EXPECT_EQ(audioConverterNoMoreDataInChannel(t.converter, 8), 1);
        EXPECT_EQ(audioConverterNoMoreDataInChannel(t.converter, -1), 1);
        EXPECT_EQ(audioConverterPutBytesOneChannel(t.converter, frame, 2, 8), 1);
        EXPECT_EQ(audioConverterPutBytesOneChannel(t.converter, nullptr, 2, 0), 1);
        // Position 0 is still expected: a block of position 1 alone waits.
        EXPECT_EQ(t.put(random_channel(1024, 5), 1), 0);
        EXPECT_TRUE(t.out.data.empty());
    }
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(h.live_blocks(), 0);
}

// AES3 packets carry channel pairs, so neither side can travel one channel
// at a time; a stream at slot 0 alone is interleaved output and stays allowed.
TEST(SeparateModes, Aes3IsRefusedOneChannelAtATime) {
    host h;
    recording_stream out, second;
    auto s = make_settings(2, 16, FORMAT_AES3, 48000);
    s.separate_in_channels = 1;
    s.separate_out_channels = 1;
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(audioConverterInitChannel(c, out.stream(), 0), 0);
    EXPECT_EQ(audioConverterInitChannel(c, second.stream(), 1), 1);
    const uint8_t bytes[5] = {};
    EXPECT_EQ(audioConverterPutBytesOneChannel(c, bytes, 5, 0), 1);
    EXPECT_EQ(
        h.messages,
        (std::vector<std::string>{
            "Cannot initialize converter: AES3 output cannot be written one channel at a time",
            "Cannot convert data: AES3 input cannot be delivered one channel at a time"}));
    audioConverterFree(c);
}

TEST(SeparateOutput, EachStreamReceivesItsChannelInPasses) {
    host h;
    auto s = make_settings(2, 16, FORMAT_PCM, 48000, 4096);
    s.separate_out_channels = 1;
    session t(s);
    recording_stream left, right;
    left.room = right.room = 1 << 20;  // ample: each write takes its share of out_frame_size
    ASSERT_EQ(audioConverterInitChannel(t.converter, left.stream(), 0), 0);
    ASSERT_EQ(audioConverterInitChannel(t.converter, right.stream(), 1), 0);
    const auto a = random_channel(3000, 10), b = random_channel(3000, 11);
    const auto bytes = interleave({a, b});
    ASSERT_EQ(audioConverterPutBytes(t.converter, bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(left.commits, (std::vector<uint32_t>{2048, 2048, 1904}));
    EXPECT_EQ(right.commits, left.commits);
    EXPECT_EQ(left.acquires, (std::vector<uint32_t>{6000, 3952, 1904}));
    EXPECT_EQ(left.data, bytes_of(a));
    EXPECT_EQ(right.data, bytes_of(b));
}

TEST(SeparateOutput, SlotZeroAloneIsInterleaved) {
    host h;
    auto s = make_settings(2, 16, FORMAT_PCM, 48000);
    s.separate_out_channels = 1;
    session t(s);
    recording_stream only;
    ASSERT_EQ(audioConverterInitChannel(t.converter, only.stream(), 0), 0);
    const auto bytes = interleave({random_channel(100, 12), random_channel(100, 13)});
    ASSERT_EQ(audioConverterPutBytes(t.converter, bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(only.data, bytes);
}

// Streams that report different room all take the count the smallest allows.
TEST(SeparateOutput, StreamsWithDifferentRoomStayInStep) {
    host h;
    auto s = make_settings(3, 16, FORMAT_PCM, 48000, 4096);
    s.separate_out_channels = 1;
    session t(s);
    recording_stream streams[3];
    streams[0].room = 4000;
    streams[1].room = 61;  // 61 / 3 channels = 20 bytes: 10 frames per pass
    streams[2].room = 3000;
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(audioConverterInitChannel(t.converter, streams[k].stream(), k), 0);
    const std::vector<channel_samples> audio{random_channel(95, 14), random_channel(95, 15),
                                             random_channel(95, 16)};
    const auto bytes = interleave(audio);
    ASSERT_EQ(audioConverterPutBytes(t.converter, bytes.data(), uint32_t(bytes.size())), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(streams[k].data, bytes_of(audio[size_t(k)])) << k;
        EXPECT_EQ(streams[k].commits.size(), 10u) << k;
        EXPECT_FALSE(streams[k].overrun);
    }
}

// The exact calls every stream sees. A pass asks the streams in order for a
// buffer and their room, then writes the same frames to all; when a stream's
// own count comes to 0 (room or out_frame_size share below a frame, one odd
// frame of a paired format) the pass ends there and the streams after it
// are not asked at all in that pass.
TEST(SeparateOutput, APassThatCannotWriteStopsAskingAtTheFirstStreamThatTakesNothing) {
    constexpr int64_t ample = 1 << 20;
    const struct {
        const char *what;
        uint8_t out_format;
        uint32_t frame_size;
        std::vector<int64_t> rooms;
        size_t frames;
        std::vector<std::string> events;
    } cases[] = {
        {"a pass that writes",
         FORMAT_PCM,
         4096,
         {ample, ample, ample},
         3,
         {"awcs", "awcs", "awcs"}},
        {"one odd frame of format 3",
         FORMAT_PCM_BE,
         4096,
         {ample, ample, ample},
         1,
         {"aw", "", ""}},
        {"a pair, then the odd frame",
         FORMAT_PCM_BE,
         4096,
         {ample, ample, ample},
         3,
         {"awcsaw", "awcs", "awcs"}},
        {"one odd frame of format 2",
         FORMAT_PCM_GROUPED,
         4096,
         {ample, ample, ample},
         1,
         {"aw", "", ""}},
        {"first stream's room below a frame",
         FORMAT_PCM,
         4096,
         {5, ample, ample},
         2,
         {"aw", "", ""}},
        {"middle stream's room below a frame",
         FORMAT_PCM,
         4096,
         {ample, 5, ample},
         2,
         {"aw", "aw", ""}},
        {"last stream's room below a frame",
         FORMAT_PCM,
         4096,
         {ample, ample, 5},
         2,
         {"aw", "aw", "aw"}},
        {"out_frame_size share below a frame",
         FORMAT_PCM,
         5,
         {ample, ample, ample},
         2,
         {"aw", "", ""}},
    };
    for (const auto &c : cases) {
        host h;
        auto s = make_settings(3, 16, FORMAT_PCM, 48000, c.frame_size);
        s.out_format = c.out_format;
        s.separate_out_channels = 1;
        session t(s);
        recording_stream streams[3];
        for (int k = 0; k < 3; ++k) {
            streams[k].room = c.rooms[size_t(k)];
            ASSERT_EQ(audioConverterInitChannel(t.converter, streams[k].stream(), k), 0) << c.what;
        }
        const auto bytes = interleave({random_channel(c.frames, 40), random_channel(c.frames, 41),
                                       random_channel(c.frames, 42)});
        EXPECT_EQ(audioConverterPutBytes(t.converter, bytes.data(), uint32_t(bytes.size())), 0)
            << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::string(streams[k].events.begin(), streams[k].events.end()),
                      c.events[size_t(k)])
                << c.what << ", stream " << k;
    }
}

// Separate input and separate output give exactly the samples of the
// interleaved paths, with and without mixing and resampling, however the
// channels' blocks are cut.
TEST(SeparateModes, SameSamplesAsTheInterleavedPaths) {
    struct variant {
        const char *what;
        uint8_t in_channels, out_channels;
        uint32_t out_mask, in_rate, out_rate;
    };
    const variant variants[] = {
        {"pass-through stereo", 2, 2, 0, 48000, 48000},
        {"5.1 to stereo", 6, 2, 0x03, 48000, 48000},
        {"stereo to 5.1", 2, 6, 0x3F, 48000, 48000},
        {"resampled stereo", 2, 2, 0, 48000, 44100},
        {"5.1 to stereo, resampled", 6, 2, 0x03, 48000, 44100},
        {"mono to stereo, upsampled", 1, 2, 0x03, 32000, 48000},
    };
    const size_t blocks[] = {700, 1300, 256, 1024, 3, 999};
    for (const auto &v : variants) {
        host h;
        auto s = make_settings(v.in_channels, 16, FORMAT_PCM, v.in_rate, 1000);
        s.out_channels = v.out_channels;
        s.out_channel_mask = v.out_mask;
        s.out_sample_rate = v.out_rate;
        std::vector<channel_samples> audio;
        for (uint8_t c = 0; c < v.in_channels; ++c) audio.push_back(random_channel(4282, 20u + c));
        const auto expected = interleaved_reference(s, audio);
        ASSERT_FALSE(expected.empty()) << v.what;

        auto separate = s;
        separate.separate_in_channels = 1;
        separate.separate_out_channels = 1;
        session t(separate);
        recording_stream streams[8];
        for (auto &stream : streams) stream.room = 1 << 20;
        for (int k = 0; k < v.out_channels; ++k)
            ASSERT_EQ(audioConverterInitChannel(t.converter, streams[k].stream(), k), 0) << v.what;
        audio_converter_settings with_defaults = separate;
        audioconverter::apply_setting_defaults(&with_defaults);
        const uint32_t mask = with_defaults.in_channel_mask;
        size_t at = 0;
        for (size_t i = 0; at < audio[0].size(); ++i) {
            const size_t n = std::min(blocks[i % 6], audio[0].size() - at);
            unsigned c = 0;
            for (uint8_t position = 0; position < 8; ++position) {
                if (!(mask >> position & 1u)) continue;
                const channel_samples block(audio[c].begin() + long(at),
                                            audio[c].begin() + long(at + n));
                ASSERT_EQ(t.put(block, position), 0) << v.what;
                ++c;
            }
            at += n;
        }
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0) << v.what;
        const size_t frames = expected.size() / 2 / v.out_channels;
        for (int k = 0; k < v.out_channels; ++k) {
            std::vector<uint8_t> channel;
            for (size_t i = 0; i < frames; ++i) {
                const size_t byte = (i * v.out_channels + size_t(k)) * 2;
                channel.push_back(expected[byte]);
                channel.push_back(expected[byte + 1]);
            }
            EXPECT_EQ(streams[k].data, channel) << v.what << ", output channel " << k;
        }
    }
}

// An upmix writes planes no channel feeds; with uneven fills the drain can
// run more frames than the input block held. Every plane written must hold
// them (the address sanitizer checks), and the output stays exact.
TEST(SeparateInput, UpmixWithUnevenFillsStaysInBounds) {
    host h;
    auto s = separate_input(2);
    s.out_channels = 6;
    s.out_channel_mask = 0x3F;
    const auto left = random_channel(1000, 30);
    {
        session t(s);
        for (size_t at = 0; at < left.size(); at += 100)
            ASSERT_EQ(
                t.put(channel_samples(left.begin() + long(at), left.begin() + long(at + 100)), 0),
                0);
        EXPECT_TRUE(t.out.data.empty());  // the right channel never delivered
        ASSERT_EQ(audioConverterNoMoreDataInChannel(t.converter, 1), 0);
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0);  // one pass of 1000 frames
        EXPECT_EQ(t.out.data, interleaved_reference(s, {left, channel_samples(left.size(), 0)}));
    }
    EXPECT_EQ(h.live_blocks(), 0);
}

// A run that fails after its frames were placed in the input planes (here
// the channel stage, made to fail by a damaged order map) leaves the channel
// buffers and the input planes as before: the frames stay for a later run
// and each comes out exactly once. Both ways of placing are covered: in
// place with equal rates, copied behind the resampler's frames otherwise.
TEST(SeparateInput, ARunThatFailsLeavesItsFramesForALaterRun) {
    for (const uint32_t out_rate : {48000u, 44100u}) {
        host h;
        auto s = separate_input(2);
        s.out_sample_rate = out_rate;
        s.in_order_set = s.out_order_set = 1;
        s.in_order[0] = 1, s.in_order[1] = 2;
        s.out_order[0] = 2, s.out_order[1] = 1;  // the channels change places
        const auto left = random_channel(1000, 33), right = random_channel(1000, 34);
        const auto expected = interleaved_reference(s, {left, right});
        auto half = [](const channel_samples &c, long from) {
            return channel_samples(c.begin() + from, c.begin() + from + 500);
        };
        session t(s);
        ASSERT_EQ(t.put(half(left, 0), 0), 0);
        ASSERT_EQ(t.put(half(right, 0), 1), 0);
        ASSERT_EQ(t.put(half(left, 500), 0), 0);
        // The next call completes a block and starts a run, which fails: the
        // channel stage is given an order map without sources for a moment
        // (no setting can ask for one). Every frame must still come out
        // once, in order, when the run is made again by the end.
        const size_t written = t.out.data.size();
        audioconverter::channel_stage &stage = t.converter->channels;
        int8_t order[8];
        std::memcpy(order, stage.out_order, sizeof order);
        std::memset(stage.out_order, 0, sizeof order);
        EXPECT_EQ(t.put(half(right, 500), 1), 1) << out_rate;
        EXPECT_EQ(t.out.data.size(), written) << out_rate;
        std::memcpy(stage.out_order, order, sizeof order);
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0) << out_rate;
        EXPECT_EQ(t.out.data, expected) << out_rate;
    }
}

TEST(SeparateInput, MemoryFailureKeepsTheChannelAsItWas) {
    host h;
    session t(separate_input(2));
    const auto a = random_channel(600, 31), b = random_channel(600, 32);
    ASSERT_EQ(t.put(channel_samples(a.begin(), a.begin() + 300), 0), 0);
    h.fail_allocation = h.attempts + 1;
    h.fail_from_then_on = true;
    EXPECT_EQ(t.put(channel_samples(a.begin() + 300, a.end()), 0), 1);
    // The channel keeps its 300 frames and no more: the retry gives the
    // stream exactly once.
    h.fail_allocation = 0;
    ASSERT_EQ(t.put(channel_samples(a.begin() + 300, a.end()), 0), 0);
    ASSERT_EQ(t.put(b, 1), 0);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, interleave({a, b}));
}

}  // namespace
