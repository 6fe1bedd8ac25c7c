// Random conversions through the C interface, across every stage at once:
// random formats, depths, layouts, order maps, matrices and rate pairs, fed
// in random portions into streams of random room, one channel at a time or
// interleaved. Each run must give exactly the samples of the same audio fed
// in one call into a stream with ample room (under the sanitizers, without
// touching memory it does not own).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <random>

#include "channels/channels.h"
#include "core/converter.h"
#include "formats/formats.h"
#include "random_conversions.h"
#include "session.h"
#include "test_host.h"

using test_host::channel_bytes;
using test_host::decoded;
using test_host::default_masks;
using test_host::describe;
using test_host::feed_step;
using test_host::host;
using test_host::make_settings;
using test_host::planar;
using test_host::random_input;
using test_host::random_settings;
using test_host::random_steps;
using test_host::recording_stream;
using test_host::session;
using test_host::spoil_a_header;
using test_host::stream_record;

namespace {

// Room for a whole write (out_frame_size, plus a packet header), so that the
// frame size alone bounds the writes.
int64_t ample_room(const audio_converter_settings &s) { return int64_t{s.out_frame_size} + 4; }

planar reference_output(const audio_converter_settings &s, const std::vector<uint8_t> &input) {
    session t(s);
    t.out.room = ample_room(s);
    EXPECT_EQ(t.put(input), 0);
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    return decoded(t.out.data, s.out_format, s.out_channels, s.out_bits);
}

planar interleaved_in_random_portions(const audio_converter_settings &s,
                                      const std::vector<uint8_t> &input, std::mt19937 &random) {
    session t(s);
    const uint32_t frame_bytes =
        uint32_t(audioconverter::bytes_of_frames(2, s.out_format, s.out_channels, s.out_bits));
    t.out.room =
        random() % 2 ? ample_room(s) : int64_t(frame_bytes + 4 + random() % (2 * s.out_frame_size));
    for (size_t at = 0; at < input.size();) {
        const size_t n = std::min<size_t>(1 + random() % 3000, input.size() - at);
        EXPECT_EQ(t.put(input.data() + at, n), 0);
        at += n;
    }
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_FALSE(t.out.overrun);
    return decoded(t.out.data, s.out_format, s.out_channels, s.out_bits);
}

// Separate input (not AES3) in equal blocks of random size per round;
// separate output (not AES3) into one stream per channel with ample room.
planar one_channel_at_a_time(audio_converter_settings s, const std::vector<uint8_t> &input,
                             uint32_t frames, std::mt19937 &random) {
    s.separate_in_channels = s.in_format != FORMAT_AES3;
    s.separate_out_channels = s.out_format != FORMAT_AES3;
    session t(s);
    std::vector<std::unique_ptr<recording_stream>> streams;
    if (s.separate_out_channels) {
        for (int k = 0; k < s.out_channels; ++k) {
            streams.push_back(std::make_unique<recording_stream>());
            streams.back()->room = ample_room(s);
            EXPECT_EQ(audioConverterInitChannel(t.converter, streams.back()->stream(), k), 0);
        }
    }
    if (s.separate_in_channels) {
        int8_t order[8];
        std::memcpy(order, s.in_order, sizeof order);
        if (!s.in_order_set) audioconverter::default_order_map(s.in_channel_mask, order);
        const planar all = decoded(input, s.in_format, s.in_channels, s.in_bits);
        for (uint32_t at = 0; at < frames;) {
            uint32_t n = std::min<uint32_t>(1 + random() % 2000, frames - at);
            if (s.in_format == FORMAT_PCM_GROUPED || s.in_format == FORMAT_PCM_BE)
                n += n % 2 && at + n < frames;
            for (unsigned position = 0; position < 8; ++position) {
                if (order[position] <= 0) continue;
                const auto bytes =
                    channel_bytes(s, input, all, unsigned(order[position] - 1), at, n);
                EXPECT_EQ(audioConverterPutBytesOneChannel(
                              t.converter, bytes.data(), uint32_t(bytes.size()), uint8_t(position)),
                          0);
            }
            at += n;
        }
    } else {
        EXPECT_EQ(t.put(input), 0);
    }
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    if (!s.separate_out_channels)
        return decoded(t.out.data, s.out_format, s.out_channels, s.out_bits);
    planar out;
    for (auto &stream : streams)
        out.push_back(decoded(stream->data, s.out_format, 1, s.out_bits)[0]);
    return out;
}

TEST(RandomConversions, EverySplitAndModeGivesTheSameSamples) {
    std::mt19937 random(2026);
    for (int run = 0; run < 400; ++run) {
        host h;
        const audio_converter_settings s = random_settings(random);
        ASSERT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 0) << describe(s);
        uint32_t frames = 1 + random() % 5000;
        if (s.in_format == FORMAT_PCM_GROUPED)
            frames += frames % 2;  // the source holds whole groups
        const auto input = random_input(s, frames, random);
        const planar expected = reference_output(s, input);
        EXPECT_EQ(interleaved_in_random_portions(s, input, random), expected) << describe(s);
        EXPECT_EQ(one_channel_at_a_time(s, input, frames, random), expected)
            << describe(s) << ", separate";
        EXPECT_EQ(h.live_blocks(), 0);
    }
}

// What a host sees of one run: each call's result, every call each stream
// received and the bytes it kept, the messages and the blocks asked for.
struct host_record {
    std::vector<int> results;
    std::vector<stream_record> streams;
    std::vector<std::string> messages;
    std::vector<uint64_t> sizes_asked;
    bool operator==(const host_record &) const = default;
};

// Feeds the input by the steps (the last takes what is left), then ends the
// stream with ample room, on a converter run as `options` say.
host_record run_steps(const audio_converter_settings &s, const std::vector<uint8_t> &input,
                      const std::vector<feed_step> &steps,
                      const audioconverter::converter_options &options = {}) {
    host h;
    host_record record;
    {
        session t(s, options);
        if (t.converter == nullptr) return record;
        if (s.separate_out_channels) record.results = t.attach_channel_streams(s.out_channels);
        const std::vector<recording_stream *> streams = t.streams();
        size_t at = 0;
        for (size_t k = 0; k < steps.size(); ++k) {
            const size_t n = k + 1 == steps.size() ? input.size() - at
                                                   : std::min(steps[k].bytes, input.size() - at);
            for (recording_stream *r : streams) {
                r->room = steps[k].room;
                r->refuse_buffer = steps[k].refuse;
            }
            record.results.push_back(t.put(input.data() + at, n));
            at += n;
        }
        for (recording_stream *r : streams) {
            r->room = -1;
            r->refuse_buffer = false;
        }
        record.results.push_back(audioConverterDone(t.converter, 0));
        for (recording_stream *r : streams) record.streams.push_back(test_host::record_of(*r));
    }
    record.messages = h.messages;
    record.sizes_asked = h.sizes_asked;
    EXPECT_EQ(h.live_blocks(), 0);
    return record;
}

// At equal rates the direct path and the general one (the definition) must
// look the same to the host in everything: results, stream calls and their
// sizes, bytes, messages and blocks, whatever the formats, channels,
// mixing, order maps, output mode, splits, room, refused buffers and bad
// packet headers.
TEST(RandomConversions, TheDirectPathIsTheGeneralPathToTheHost) {
    std::mt19937 random(1313);
    for (int run = 0; run < 400; ++run) {
        audio_converter_settings s = random_settings(random);
        s.out_sample_rate = s.in_sample_rate;
        s.separate_out_channels = s.out_format != FORMAT_AES3 && random() % 4 == 0;
        uint32_t frames = 1 + random() % 6000;
        if (s.in_format == FORMAT_PCM_GROUPED) frames += frames % 2;
        auto input = random_input(s, frames, random);
        if (s.in_format == FORMAT_AES3 && random() % 3 == 0) spoil_a_header(&input, random);
        const auto steps = random_steps(s, random);
        audioconverter::converter_options general_only;
        general_only.direct_path = false;
        const host_record direct = run_steps(s, input, steps);
        const host_record general = run_steps(s, input, steps, general_only);
        ASSERT_FALSE(general.streams.empty()) << describe(s);
        EXPECT_TRUE(direct == general) << describe(s) << ", run " << run;
    }
}

// When the rates differ, the first write's buffer is asked for before the
// filter runs; the host sees the very calls it sees without that, in the
// same order and with the same sizes, and the same bytes and results.
TEST(RandomConversions, AskingAheadForTheFirstBufferIsTheSameToTheHost) {
    std::mt19937 random(2024);
    int resampled = 0;
    for (int run = 0; run < 300; ++run) {
        audio_converter_settings s = random_settings(random);
        s.separate_out_channels = s.out_format != FORMAT_AES3 && random() % 6 == 0;
        resampled += s.in_sample_rate != s.out_sample_rate;
        uint32_t frames = 1 + random() % 6000;
        if (s.in_format == FORMAT_PCM_GROUPED) frames += frames % 2;
        const auto input = random_input(s, frames, random);
        const auto steps = random_steps(s, random);
        audioconverter::converter_options when_writing;
        when_writing.ask_ahead = false;
        const host_record ahead = run_steps(s, input, steps);
        const host_record asked_after = run_steps(s, input, steps, when_writing);
        ASSERT_FALSE(asked_after.streams.empty()) << describe(s);
        EXPECT_TRUE(ahead == asked_after) << describe(s) << ", run " << run;
    }
    EXPECT_GT(resampled, 100);
}

// The pairs the benchmark measures do take the direct path (else the test
// above would compare the general path with itself), except in the build
// that keeps the general path alone.
TEST(RandomConversions, PassThroughConvertersTakeTheDirectPath) {
    host h;
    struct shape {
        uint8_t in_format, in_bits, out_format, out_bits, in_channels, out_channels;
    };
    for (const shape &c : {shape{FORMAT_PCM, 16, FORMAT_PCM, 24, 2, 2},
                           shape{FORMAT_PCM, 24, FORMAT_FLOAT, 32, 6, 6},
                           shape{FORMAT_PCM, 32, FORMAT_PCM, 32, 8, 2}}) {
        auto s = make_settings(c.in_channels, c.in_bits, c.in_format, 48000);
        s.in_channel_mask = default_masks[c.in_channels];
        s.out_format = c.out_format;
        s.out_bits = c.out_bits;
        s.out_channels = c.out_channels;
        s.out_channel_mask = default_masks[c.out_channels];
        session t(s);
        ASSERT_NE(t.converter, nullptr);
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
        EXPECT_FALSE(t.converter->direct.usable);
#else
        EXPECT_TRUE(t.converter->direct.usable) << int(c.in_format) << " to " << int(c.out_format);
#endif
    }
}

}  // namespace
