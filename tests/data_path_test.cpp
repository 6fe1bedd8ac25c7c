// The interleaved data path through the C interface: carried bytes, writes
// bounded by out_frame_size and the stream's room, output that cannot
// progress, memory failure, and invariance under any split of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/input_side.h"
#include "parts.h"
#include "session.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::random_bytes;
using test_host::recording_stream;
using test_host::session;

namespace {

TEST(DataPath, CarriesAnIncompleteFrameToTheNextCall) {
    host h;
    session t(make_settings(2, 16, FORMAT_PCM, 48000));
    const auto bytes = random_bytes(16, 1);
    const size_t asked_before = h.sizes_asked.size();
    EXPECT_EQ(audioConverterPutBytes(t.converter, bytes.data(), 10), 0);
    EXPECT_EQ(t.out.data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    // The 2 bytes carried take one block of the call's length plus the
    // leftover, 12 bytes, the last block the call asks for.
    ASSERT_GT(h.sizes_asked.size(), asked_before);
    EXPECT_EQ(h.sizes_asked.back(), 12u);
    EXPECT_EQ(audioConverterPutBytes(t.converter, bytes.data() + 10, 6), 0);
    EXPECT_EQ(t.out.data, bytes);
    // Nothing is carried now: a whole frame alone goes straight out.
    EXPECT_EQ(audioConverterPutBytes(t.converter, bytes.data(), 4), 0);
    EXPECT_EQ(t.out.data.size(), 20u);
    EXPECT_EQ(t.out.commits, (std::vector<uint32_t>{8, 8, 4}));
}

// The host may reuse its input bytes as soon as a call returns (what is
// carried was copied), and what commit_bytes and signal_info return plays no
// part.
TEST(DataPath, InputMayBeReusedAfterTheCallAndCallbackResultsAreIgnored) {
    const auto bytes = random_bytes(16, 2);
    for (const int callback_result : {0, 1, -1}) {
        host h;
        session t(make_settings(2, 16, FORMAT_PCM, 48000, 4));
        t.out.callback_result = callback_result;
        std::vector<uint8_t> call(bytes.begin(), bytes.begin() + 10);
        EXPECT_EQ(t.put(call), 0);
        std::fill(call.begin(), call.end(), 0xEE);  // the host reuses its buffer
        EXPECT_EQ(t.put(std::vector<uint8_t>(bytes.begin() + 10, bytes.end())), 0);
        EXPECT_EQ(t.out.data, bytes) << callback_result;
        EXPECT_EQ(t.out.commits, std::vector<uint32_t>(4, 4)) << callback_result;
    }
}

TEST(DataPath, WritesAreBoundedByTheFrameSizeAndEachIsCommittedAndSignalled) {
    host h;
    session t(make_settings(2, 16, FORMAT_PCM, 48000, 4096));
    const auto bytes = random_bytes(3000 * 4, 1);
    EXPECT_EQ(t.put(bytes), 0);
    EXPECT_EQ(t.out.acquires, (std::vector<uint32_t>{12000, 7904, 3808}));
    EXPECT_EQ(t.out.commits, (std::vector<uint32_t>{4096, 4096, 3808}));
    ASSERT_EQ(t.out.signals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.out.signals[i].bytes, t.out.commits[i]);
        EXPECT_EQ(t.out.signals[i].id, 0xF0002u);
        EXPECT_EQ(t.out.signals[i].data, nullptr);
        EXPECT_EQ(t.out.signals[i].size, 0u);
    }
    EXPECT_EQ(std::string(t.out.events.begin(), t.out.events.end()), "awcsawcsawcs");
    EXPECT_EQ(t.out.data, bytes);
}

TEST(DataPath, WritesAreBoundedByTheStreamsRoom) {
    host h;
    session t(make_settings(2, 16, FORMAT_PCM, 48000, 4096));
    t.out.room = 10;  // two whole frames and a bit
    const auto bytes = random_bytes(5 * 4, 1);
    EXPECT_EQ(t.put(bytes), 0);
    EXPECT_EQ(t.out.commits, (std::vector<uint32_t>{8, 8, 4}));
    EXPECT_EQ(t.out.acquires, (std::vector<uint32_t>{20, 12, 4}));
    EXPECT_EQ(t.out.data, bytes);
    EXPECT_FALSE(t.out.overrun);
}

TEST(DataPath, EmptyCallsAndDoneWithEqualRatesWriteNothing) {
    host h;
    session t(make_settings(2, 16, FORMAT_PCM, 48000));
    EXPECT_EQ(audioConverterPutBytes(t.converter, nullptr, 0), 0);
    EXPECT_EQ(t.put({1, 2, 3}), 0);  // less than a frame: carried
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(audioConverterDone(t.converter, 1), 0);
    EXPECT_TRUE(t.out.acquires.empty());
}

// Codecs that pass every call on to the real ones and count the calls that
// hand them nothing: a null source or destination, or a count of 0.
namespace empty_calls {
const audioconverter::format_codec *real = nullptr;
int empty = 0;
void decode(int32_t *const planes[8], const uint8_t *source, uint32_t frames, uint8_t channels,
            uint8_t bits) {
    if (source == nullptr || frames == 0) ++empty;
    real->decode(planes, source, frames, channels, bits);
}
audioconverter::status decode_packets(int32_t *const planes[8], const uint8_t *source,
                                      uint32_t *byte_count, uint8_t channels, uint8_t bits,
                                      audioconverter::packet_reader *reader, uint32_t *frames) {
    if (source == nullptr || *byte_count == 0) ++empty;
    return real->decode_packets(planes, source, byte_count, channels, bits, reader, frames);
}
}  // namespace empty_calls

// A call of 0 bytes (data may then be NULL) reaches no codec, in any format,
// on a fresh converter, behind carried bytes and after the end of the
// stream: a codec handed a null source forms pointers from it. The input
// side, which alone hands input to a codec, is checked with counting codecs;
// the same calls on a converter succeed and write nothing.
TEST(DataPath, CallsOfZeroBytesReachNoCodec) {
    using audioconverter::status;
    struct row {
        uint8_t format, channels, bits;
        uint32_t out_rate;
    };
    const row rows[] = {
        {FORMAT_PCM, 3, 16, 48000},    {FORMAT_PCM_GROUPED, 3, 24, 48000},
        {FORMAT_PCM_BE, 3, 20, 48000}, {FORMAT_AES3, 2, 16, 48000},
        {FORMAT_FLOAT, 3, 32, 48000},  {FORMAT_PCM_GROUPED, 3, 16, 44100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(int(r.format));
        host h;
        audio_converter_settings s = make_settings(r.channels, r.bits, r.format, 48000);
        s.out_sample_rate = r.out_rate;
        {
            session t(s);
            ASSERT_NE(t.converter, nullptr);
            EXPECT_EQ(audioConverterPutBytes(t.converter, nullptr, 0), 0);
            EXPECT_EQ(t.put({0, 0, 0}), 0);  // less than a frame: carried
            EXPECT_EQ(audioConverterPutBytes(t.converter, nullptr, 0), 0);
            EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
            EXPECT_EQ(audioConverterPutBytes(t.converter, nullptr, 0), 0);
            EXPECT_EQ(audioConverterDone(t.converter, 1), 0);
            EXPECT_TRUE(t.out.data.empty());
        }

        const audioconverter::host_services services = test_host::services_of(host::lookup());
        audioconverter::input_side input{};
        audioconverter::input_side_setup(&input, s, audioconverter::choose_kernel_family().codecs,
                                         1u << 22);
        empty_calls::real = input.codec;
        empty_calls::empty = 0;
        audioconverter::format_codec counting = *input.codec;
        if (counting.decode != nullptr) counting.decode = empty_calls::decode;
        if (counting.decode_packets != nullptr)
            counting.decode_packets = empty_calls::decode_packets;
        input.codec = &counting;
        audioconverter::plane_set decoded{};
        auto feed = [&](const uint8_t *data, uint32_t count) {
            const bool carried = input.carry_length > 0;
            ASSERT_EQ(audioconverter::input_reserve_join(&input, services, count), status::ok);
            if (carried) audioconverter::input_join(&input, data, count);
            const uint8_t *portion = carried ? input.carry : data;
            const uint32_t length = input.carry_length + count;
            const uint32_t whole = audioconverter::input_frames_in(input, length);
            ASSERT_EQ(audioconverter::plane_set_reserve(services, &decoded, whole, 8), status::ok);
            ASSERT_EQ(audioconverter::input_reserve_leftover(&input, services, length,
                                                             whole * input.frame_bytes),
                      status::ok);
            uint32_t frames = 0;
            EXPECT_EQ(audioconverter::input_decode(&input, portion, length, &decoded, &frames),
                      status::ok);
            decoded.fill += frames;
        };
        const uint8_t three[3] = {};
        feed(nullptr, 0);
        feed(three, 3);  // less than a frame: carried
        feed(nullptr, 0);
        EXPECT_EQ(empty_calls::empty, 0);
        audioconverter::input_side_release(&input, services);
        audioconverter::plane_set_release(services, &decoded);
    }
}

// Output that stays stalled (room 0: a paused sink) while input keeps coming
// in 10 ms calls: every frame waits, and holding them costs linear time and
// a bounded multiple of their own size, in the planes their channels use.
// Once the room returns, the end of the stream writes all of them, in order.
TEST(DataPath, StalledOutputHoldsFramesAtLinearCost) {
    host h;
    session t(make_settings(2, 16, FORMAT_PCM, 48000));
    t.out.room = 0;
    constexpr size_t calls = 1000, frames_per_call = 480;  // 10 s of stereo in 10 ms calls
    const auto input = random_bytes(calls * frames_per_call * 4, 21);
    for (size_t i = 0; i < calls; ++i)
        ASSERT_EQ(t.put(input.data() + i * frames_per_call * 4, frames_per_call * 4), 0);
    EXPECT_TRUE(t.out.data.empty());
    // The frames held: two planes of 4 bytes a sample.
    const uint64_t held = uint64_t{calls} * frames_per_call * 2 * 4;
    EXPECT_LE(h.peak_bytes, 3 * held) << "peak host bytes";
    EXPECT_LE(h.bytes_handed_out, 4 * held) << "bytes obtained over the stall";
    t.out.room = -1;
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data, input);
}

// Frames that cannot be written stay ready and go out first, once, in order.
TEST(DataPath, OutputThatCannotProgressKeepsItsFrames) {
    host h;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000, 8);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    const auto bytes = random_bytes(40, 1);

    // No stream attached yet.
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data(), 12), 1);
    recording_stream out;
    ASSERT_EQ(audioConverterInit(c, out.stream()), 0);

    // The stream gives no buffer.
    out.refuse_buffer = true;
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data() + 12, 8), 1);
    EXPECT_TRUE(out.data.empty());

    // Room below one frame: nothing written, but no failure either.
    out.refuse_buffer = false;
    out.room = 3;
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data() + 20, 4), 0);
    EXPECT_TRUE(out.data.empty());

    // Room for one frame per write: the kept frames leave one by one.
    out.room = 6;
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data() + 24, 4), 0);
    out.room = -1;
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data() + 28, 12), 0);
    EXPECT_EQ(out.data, bytes);
    EXPECT_FALSE(out.overrun);
    audioConverterFree(c);
    EXPECT_EQ(h.live_blocks(), 0);
}

// Ending with discard writes nothing itself: frames that were ready but
// waited for room are neither written nor dropped by it; a later end without
// discard writes them, and freeing releases them otherwise.
TEST(DataPath, EndingWithDiscardKeepsFramesThatWaitedForRoom) {
    const auto input = random_bytes(4 * 1000, 3);
    for (const uint32_t out_rate : {48000u, 44100u}) {
        audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
        s.out_sample_rate = out_rate;
        host h;
        std::vector<uint8_t> ready;  // what the call makes ready, given room
        {
            session t(s);
            ASSERT_EQ(t.put(input), 0);
            ready = t.out.data;
        }
        ASSERT_FALSE(ready.empty());
        {
            session t(s);
            t.out.room = 3;  // below one frame
            ASSERT_EQ(t.put(input), 0);
            EXPECT_EQ(audioConverterDone(t.converter, 1), 0) << out_rate;
            EXPECT_TRUE(t.out.commits.empty()) << out_rate;
            t.out.room = -1;
            EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << out_rate;
            EXPECT_EQ(t.out.data, ready) << out_rate;
        }
        {
            session t(s);
            t.out.room = 3;
            ASSERT_EQ(t.put(input), 0);
            EXPECT_EQ(audioConverterDone(t.converter, 1), 0) << out_rate;
        }
        EXPECT_EQ(h.live_blocks(), 0) << out_rate;
    }
}

// The same stream cut at every portion size gives the same bytes.
TEST(DataPath, AnySplitOfTheInputGivesTheSameOutput) {
    host h;
    const audio_converter_settings s = [] {
        auto r = make_settings(3, 24, FORMAT_PCM, 48000, 50);
        r.out_bits = 16;
        return r;
    }();
    const auto input = random_bytes(9 * 41 + 4, 1);
    std::vector<uint8_t> whole;
    {
        session t(s);
        EXPECT_EQ(t.put(input), 0);
        whole = t.out.data;
    }
    ASSERT_EQ(whole.size(), 6u * 41);
    for (size_t step = 1; step <= 40; ++step) {
        session t(s);
        for (size_t at = 0; at < input.size(); at += step) {
            const size_t n = std::min(step, input.size() - at);
            ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at, uint32_t(n)), 0);
        }
        EXPECT_EQ(t.out.data, whole) << "portions of " << step;
    }
}

#if defined(__unix__)
// Calls that go on from each other make the converter ask the cache for the
// bytes after the call, which it never reads: a stream whose last call ends
// right before a page that cannot be touched converts as any other, in 10 ms
// calls and in one, with and without a rate change.
TEST(DataPath, StreamsEndingBeforeAnInaccessiblePageConvertAsAnyOther) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t stream_bytes = 2 * page;  // 32-bit stereo: a whole number of frames
    void *mapped = mmap(nullptr, stream_bytes + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *stream = static_cast<uint8_t *>(mapped);
    ASSERT_EQ(mprotect(stream + stream_bytes, page, PROT_NONE), 0);
    const auto input = random_bytes(stream_bytes, 11);
    std::copy(input.begin(), input.end(), stream);
    for (const uint32_t out_rate : {48000u, 44100u}) {
        auto s = make_settings(2, 32, FORMAT_PCM, 48000);
        s.out_sample_rate = out_rate;
        std::vector<uint8_t> expected;
        {
            session t(s);
            ASSERT_EQ(t.put(input), 0);
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            expected = t.out.data;
        }
        for (const size_t call : {size_t{480 * 8}, stream_bytes, size_t{1000}}) {
            session t(s);
            for (size_t at = 0; at < stream_bytes; at += call)
                ASSERT_EQ(t.put(stream + at, std::min(call, stream_bytes - at)), 0);
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            EXPECT_EQ(t.out.data, expected) << out_rate << " Hz, calls of " << call;
        }
    }
    munmap(mapped, stream_bytes + page);
}
#endif

// Calls of many chunks of the filter give the bytes of calls of 1000 frames
// (which go at once). One whose stream refuses its first buffer asks for no
// other, takes all its frames all the same, and they go out first in the
// next call; one whose stream has no room holds them. Either way the stream
// ends with the bytes of a run that was never stopped. With and without
// mixing (8 -> 2 channels of 32-bit PCM are decoded and mixed in one pass).
TEST(DataPath, LargeCallsStoppedByTheirStreamKeepEveryFrame) {
    for (const uint8_t channels : {uint8_t(2), uint8_t(6), uint8_t(8)}) {
        auto s = make_settings(channels, 32, FORMAT_PCM, 48000, 8192);
        s.out_sample_rate = 44100;
        if (channels == 8) {
            s.out_channels = 2;
            s.out_channel_mask = 0x3;
        }
        const size_t frame = size_t{4} * channels, call = 20000 * frame;
        const auto input = random_bytes(3 * call, 12);
        std::vector<uint8_t> expected;
        {
            session t(s);
            for (size_t at = 0; at < input.size(); at += 1000 * frame)
                ASSERT_EQ(t.put(input.data() + at, 1000 * frame), 0);
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            expected = t.out.data;
        }
        for (const bool refuse : {true, false}) {
            session t(s);
            ASSERT_EQ(t.put(input.data(), call), 0);
            t.out.refuse_buffer = refuse;
            t.out.room = refuse ? -1 : 0;
            const size_t acquires = t.out.acquires.size();
            EXPECT_EQ(t.put(input.data() + call, call), refuse ? 1 : 0);
            if (refuse) {
                EXPECT_EQ(t.out.acquires.size(), acquires + 1) << int(channels);
            }
            t.out.refuse_buffer = false;
            t.out.room = -1;
            ASSERT_EQ(t.put(input.data() + 2 * call, call), 0);
            ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
            EXPECT_EQ(t.out.data, expected) << int(channels) << (refuse ? " refused" : " no room");
        }
    }
}

void expect_all_or_nothing(const audio_converter_settings &s);

// A call that fails for memory changes nothing: retrying the same bytes
// gives exactly the output of a run without failures.
TEST(DataPath, MemoryFailureIsAllOrNothing) {
    audio_converter_settings resampled = make_settings(2, 24, FORMAT_PCM, 48000, 64);
    resampled.out_sample_rate = 44100;
    for (const audio_converter_settings &s :
         {make_settings(2, 24, FORMAT_PCM, 48000, 64), resampled})
        expect_all_or_nothing(s);
}

void expect_all_or_nothing(const audio_converter_settings &s) {
    const auto input = random_bytes(6 * 300 + 5, 7);
    const size_t cuts[] = {5, 1, 600, 2, 6, 601, 300, 290};  // portion sizes, repeated

    std::vector<uint8_t> expected;
    {
        host h;
        session t(s);
        size_t at = 0;
        for (size_t i = 0; at < input.size(); ++i) {
            const size_t n = std::min(cuts[i % 8], input.size() - at);
            ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at, uint32_t(n)), 0);
            at += n;
        }
        expected = t.out.data;
    }

    for (long fail_at = 1; fail_at <= 10; ++fail_at) {
        host h;
        session t(s);
        size_t at = 0;
        int failures = 0;
        for (size_t i = 0; at < input.size(); ++i) {
            const size_t n = std::min(cuts[i % 8], input.size() - at);
            h.fail_allocation = h.attempts + fail_at;
            const size_t written = t.out.data.size();
            if (audioConverterPutBytes(t.converter, input.data() + at, uint32_t(n)) != 0) {
                ++failures;
                EXPECT_EQ(t.out.data.size(), written);
                h.fail_allocation = 0;
                ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at, uint32_t(n)), 0);
            }
            at += n;
        }
        if (fail_at <= 2) {
            EXPECT_GT(failures, 0) << fail_at;  // the two input planes in use grow in some call
        }
        EXPECT_EQ(t.out.data, expected) << "failing allocation " << fail_at;
    }
}

// Every bit depth of format 1 converts to every other, keeping the bits both
// depths hold.
TEST(DataPath, ConvertsBetweenEveryPcmDepth) {
    host h;
    const int depths[] = {8, 16, 24, 32};
    const int32_t samples[] = {0x12345678, int32_t(0x9ABCDEF1), 0x7FFFFFFF, INT32_MIN, 0, -1};
    for (int in_bits : depths) {
        for (int out_bits : depths) {
            auto s = make_settings(2, uint8_t(in_bits), FORMAT_PCM, 48000);
            s.out_bits = uint8_t(out_bits);
            session t(s);
            std::vector<uint8_t> bytes;
            for (int32_t v : samples) {
                const auto u = uint32_t(v);
                for (int b = 32 - in_bits; b < 32; b += 8) {
                    uint8_t byte = uint8_t(u >> b);
                    if (in_bits == 8) byte ^= 0x80;
                    bytes.push_back(byte);
                }
            }
            ASSERT_EQ(t.put(bytes), 0);
            std::vector<uint8_t> expected;
            const int kept = std::min(in_bits, out_bits);
            for (int32_t v : samples) {
                const uint32_t u = uint32_t(v) & ~((kept == 32) ? 0u : (0xFFFFFFFFu >> kept));
                for (int b = 32 - out_bits; b < 32; b += 8) {
                    uint8_t byte = uint8_t(u >> b);
                    if (out_bits == 8) byte ^= 0x80;
                    expected.push_back(byte);
                }
            }
            EXPECT_EQ(t.out.data, expected) << in_bits << " -> " << out_bits;
        }
    }
}

TEST(DataPath, ManyChannelsInOddPortions) {
    host h;
    for (uint8_t ch = 1; ch <= 8; ++ch) {
        session t(make_settings(ch, 16, FORMAT_PCM, 96000, 100));
        const auto input = random_bytes(size_t(ch) * 2 * 257, ch);
        for (size_t at = 0; at < input.size(); at += 37)
            ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at,
                                             uint32_t(std::min<size_t>(37, input.size() - at))),
                      0);
        EXPECT_EQ(t.out.data, input) << int(ch);
        for (uint32_t bytes : t.out.commits) EXPECT_LE(bytes, 100u);
    }
}

// A call of 2^29 bytes or more is converted as if it came in smaller parts.
TEST(DataPath, HugeCallsAreSplitInternally) {
    host h;
    auto s = make_settings(8, 32, FORMAT_PCM, 48000, 1u << 23);
    s.out_bits = 8;
    session t(s);
    const size_t frames = (size_t{1} << 24) + 3;  // 2^29 + 96 bytes of input
    std::vector<uint8_t> input(frames * 32);
    for (size_t i = 0; i < input.size(); i += 4) input[i + 3] = uint8_t(i >> 2);
    ASSERT_EQ(audioConverterPutBytes(t.converter, input.data(), uint32_t(input.size())), 0);
    ASSERT_EQ(t.out.data.size(), frames * 8);
    for (size_t i = 0; i < t.out.data.size(); i += 4099)
        ASSERT_EQ(t.out.data[i], uint8_t(uint8_t(i) ^ 0x80)) << i;
}

}  // namespace

namespace {

// Large calls go through the pipeline in bounded portions, also when the
// rate rises steeply; the output is the same as with small calls.
TEST(DataPath, LargeCallsAreFedInBoundedPortions) {
    host h;
    auto s = make_settings(1, 8, FORMAT_PCM, 8000, 1u << 20);
    s.out_sample_rate = 384000;
    const auto input = random_bytes(300000, 9);
    std::vector<uint8_t> small;
    {
        session t(s);
        for (size_t at = 0; at < input.size(); at += 4000)
            ASSERT_EQ(audioConverterPutBytes(t.converter, input.data() + at, 4000), 0);
        ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
        small = t.out.data;
    }
    session t(s);
    h.sizes_asked.clear();
    ASSERT_EQ(t.put(input), 0);
    // Portions well below the call: no block is asked that holds a plane of
    // the whole call's output (4 bytes a sample).
    for (uint64_t size : h.sizes_asked) EXPECT_LT(size, input.size() * 48 * 4);
    ASSERT_EQ(audioConverterDone(t.converter, 0), 0);
    EXPECT_EQ(t.out.data.size(), input.size() * 48);
    EXPECT_EQ(t.out.data, small);
}

}  // namespace
