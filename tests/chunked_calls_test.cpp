// Large calls that change the rate go through the filter a few thousand
// frames at a time. The host must not see it: the stream gets the calls of
// a converter that filters each call at once (every request for all the
// bytes still to be written, every room query, commit and information
// call, the same AES3 packets), whatever the output format and mode, the
// room, the frame size and the calls, and the bytes are those of the same
// input fed in small calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/converter.h"
#include "session.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::random_bytes;
using test_host::recording_stream;
using test_host::session;

namespace {

// Everything one stream saw.
struct stream_calls {
    std::vector<char> events;
    std::vector<uint32_t> acquires, commits, signals;
    std::vector<uint8_t> data;
    bool operator==(const stream_calls &) const = default;
};

// What the host sees but its blocks: a portion in chunks holds smaller
// decoded planes.
struct run_record {
    std::vector<int> results;
    std::vector<stream_calls> streams;
    bool operator==(const run_record &) const = default;
};

struct output_shape {
    const char *name;
    uint8_t format, bits, channels;
    bool separate;
};

// How the stream(s) answer: the room of each request in turn (-1: what was
// asked), and the request that gets no buffer (1-based, 0: none).
struct room_shape {
    const char *name;
    std::vector<int64_t> rooms;
    size_t refuse_acquire;
};

struct chunk_case {
    output_shape output;
    room_shape room;
    uint32_t frame_size;
};

// 5.1 32-bit PCM at 48000 Hz (mixed as it is decoded when the output is
// stereo), or stereo float at 44100 Hz for the rising rate.
audio_converter_settings settings_for(const chunk_case &c) {
    const bool rising = c.output.format == FORMAT_FLOAT;
    auto s = rising ? make_settings(2, 32, FORMAT_FLOAT, 44100, c.frame_size)
                    : make_settings(6, 32, FORMAT_PCM, 48000, c.frame_size);
    s.in_channel_mask = rising ? 0x03 : 0x3F;
    s.out_format = c.output.format;
    s.out_bits = c.output.bits;
    s.out_channels = c.output.channels;
    s.out_channel_mask = c.output.channels == 2 ? 0x03u : c.output.channels == 4 ? 0x33u : 0x3Fu;
    s.out_sample_rate = rising ? 96000 : 44100;
    s.separate_out_channels = c.output.separate ? 1 : 0;
    return s;
}

// Feeds the calls (bytes each; the input is long enough), then ends the
// stream with ample room.
run_record run(const audio_converter_settings &s, const room_shape &room,
               const std::vector<uint8_t> &input, const std::vector<size_t> &calls,
               const audioconverter::converter_options &options) {
    host h;
    run_record record;
    {
        session t(s, options);
        if (t.converter == nullptr) return record;
        if (s.separate_out_channels) record.results = t.attach_channel_streams(s.out_channels);
        const std::vector<recording_stream *> streams = t.streams();
        for (recording_stream *r : streams) {
            r->rooms = room.rooms;
            r->refuse_acquire = room.refuse_acquire;
        }
        size_t at = 0;
        for (const size_t n : calls) {
            record.results.push_back(t.put(input.data() + at, n));
            at += n;
        }
        for (recording_stream *r : streams) {
            r->rooms.clear();
            r->refuse_acquire = 0;
        }
        record.results.push_back(audioConverterDone(t.converter, 0));
        for (recording_stream *r : streams)
            record.streams.push_back({r->events, r->acquires, r->commits, {}, r->data});
        for (size_t k = 0; k < streams.size(); ++k)
            for (const auto &signal : streams[k]->signals)
                record.streams[k].signals.push_back(signal.bytes);
    }
    EXPECT_EQ(h.live_blocks(), 0);
    return record;
}

TEST(ChunkedCalls, TheStreamSeesTheWritesOfOnePassOverEachCall) {
    const output_shape pcm{"PCM 16", FORMAT_PCM, 16, 2, false};
    const output_shape grouped{"grouped 20", FORMAT_PCM_GROUPED, 20, 2, false};
    const output_shape big_endian{"big-endian 24, 5.1", FORMAT_PCM_BE, 24, 6, false};
    const output_shape aes3{"AES3 24", FORMAT_AES3, 24, 2, false};
    const output_shape floats{"float, rising rate", FORMAT_FLOAT, 32, 2, false};
    const output_shape separate{"separate PCM 24, 4 streams", FORMAT_PCM, 24, 4, true};
    const room_shape ample{"ample room", {-1}, 0};
    // Room that changes from request to request, at times below a frame.
    const room_shape changing{"changing room", {5000, 7, 40000, 1, 123, -1, 64, 0}, 0};
    const room_shape below_a_frame{"room below a frame", {3}, 0};
    const room_shape refusing{"refuses its 40th request", {-1, 900}, 40};
    const chunk_case cases[] = {
        {pcm, ample, 4096},
        {pcm, changing, 4096},
        {pcm, refusing, 64},
        {pcm, ample, 1u << 24},
        {grouped, changing, 4096},
        {grouped, ample, 100},
        {grouped, refusing, 1u << 20},
        {big_endian, ample, 4096},
        {big_endian, refusing, 4096},
        {aes3, ample, 100},
        {aes3, changing, 1u << 20},
        {aes3, below_a_frame, 4096},
        {floats, ample, 8192},
        {floats, changing, 1u << 24},
        {floats, refusing, 4096},
        {separate, ample, 4096},
        {separate, changing, 1u << 20},
        {separate, refusing, 512},
        {separate, below_a_frame, 4096},
    };
    audioconverter::converter_options at_once;
    at_once.filter_chunks = false;
    for (const chunk_case &c : cases) {
        const auto s = settings_for(c);
        const size_t frame = size_t{4} * s.in_channels;
        // Calls of 10 s where writes are large; where they are small, the
        // stream's calls are what takes the time.
        const std::vector<size_t> frames = {1, 4096, 20000,
                                            c.frame_size >= (1u << 20) ? 480000u : 30000u};
        const auto input =
            random_bytes(frame * (frames[0] + frames[1] + frames[2] + frames[3]) + 64,
                         uint32_t(c.frame_size + c.output.format));
        for (const bool partial : {false, true}) {
            SCOPED_TRACE(std::string(c.output.name) + ", " + c.room.name + ", frame size " +
                         std::to_string(c.frame_size) + (partial ? ", partial frames" : ""));
            // With partial frames each call but the first ends 5 bytes into
            // a frame, which the next call completes.
            std::vector<size_t> calls;
            for (size_t k = 0; k < frames.size(); ++k)
                calls.push_back(frames[k] * frame + (partial && k > 0 ? 5 : 0));
            const run_record chunked = run(s, c.room, input, calls, {});
            const run_record whole = run(s, c.room, input, calls, at_once);
            ASSERT_FALSE(chunked.streams.empty());
            EXPECT_TRUE(chunked == whole);
            // The same bytes as calls of 1000 frames, which never go in
            // chunks, into ample room (AES3 packets are cut where the writes
            // end, which the calls decide).
            if (c.output.format == FORMAT_AES3) continue;
            size_t total = 0;
            for (const size_t n : calls) total += n;
            std::vector<size_t> small(total / (1000 * frame), 1000 * frame);
            small.push_back(total % (1000 * frame));
            const run_record reference = run(s, ample, input, small, {});
            for (size_t k = 0; k < chunked.streams.size(); ++k)
                EXPECT_TRUE(chunked.streams[k].data == reference.streams[k].data) << "stream " << k;
        }
    }
}

}  // namespace
