// Memory failure at any point of a run: every feeding or ending call that
// cannot obtain a block fails with 1 and leaves the converter as it was, so
// retrying that call and finishing the run gives exactly the output of a run
// without failure, and every block is released once in the end. One table
// over interleaved and one-channel input, AES3 packets, mixing and
// resampling; each row is run once for every allocation it makes, failing
// that one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session.h"
#include "test_host.h"

using test_host::bytes;
using test_host::host;
using test_host::make_settings;
using test_host::random_bytes;
using test_host::session;
using test_host::operator+;

namespace {

// One call of a run: interleaved bytes, bytes of one channel position, or
// the end of a channel.
struct call {
    enum kind { interleaved, one_channel, finish_channel } what;
    bytes data;
    uint8_t position = 0;
};

struct run_case {
    std::string what;
    audio_converter_settings settings;
    std::vector<call> calls;
};

int make_call(audio_converter *c, const call &k) {
    switch (k.what) {
        case call::interleaved:
            return audioConverterPutBytes(c, k.data.data(), uint32_t(k.data.size()));
        case call::one_channel:
            return audioConverterPutBytesOneChannel(c, k.data.data(), uint32_t(k.data.size()),
                                                    k.position);
        case call::finish_channel:
            return audioConverterNoMoreDataInChannel(c, k.position);
    }
    return 1;
}

struct run_result {
    bytes output;
    long allocations = 0;  // attempts made after creation
    int failures = 0;      // calls that returned 1
};

// Runs the case, refusing the allocation attempt `fail_at` after creation
// (0: none); each call that fails is checked to have changed nothing, then
// made again.
run_result run(const run_case &r, long fail_at) {
    run_result result;
    host h;
    {
        session t(r.settings);
        if (t.converter == nullptr) return result;
        const long created = h.attempts;
        h.fail_allocation = fail_at > 0 ? created + fail_at : 0;
        for (size_t i = 0; i <= r.calls.size(); ++i) {
            const size_t written = t.out.data.size();
            const bool end = i == r.calls.size();
            int status =
                end ? audioConverterDone(t.converter, 0) : make_call(t.converter, r.calls[i]);
            if (status != 0) {
                ++result.failures;
                EXPECT_EQ(status, 1) << r.what << ", call " << i;
                // The end may fail after passes of its drain were written;
                // a feeding call changes nothing: it writes nothing, and the
                // retried run gives exactly the output of a run without
                // failure (checked by the caller).
                if (!end) {
                    EXPECT_EQ(t.out.data.size(), written) << r.what << ", call " << i;
                }
                status =
                    end ? audioConverterDone(t.converter, 0) : make_call(t.converter, r.calls[i]);
                EXPECT_EQ(status, 0) << r.what << ", retried call " << i;
            }
        }
        result.output = t.out.data;
        result.allocations = h.attempts - created;
    }
    EXPECT_EQ(h.live_blocks(), 0) << r.what << ", failing allocation " << fail_at;
    return result;
}

// Interleaved input cut into calls of the given sizes, repeated.
std::vector<call> cut_into_calls(const bytes &input, const std::vector<size_t> &sizes) {
    std::vector<call> calls;
    size_t at = 0;
    for (size_t i = 0; at < input.size(); ++i) {
        const size_t n = std::min(sizes[i % sizes.size()], input.size() - at);
        calls.push_back(
            {call::interleaved, bytes(input.begin() + long(at), input.begin() + long(at + n))});
        at += n;
    }
    return calls;
}

// 16-bit channels delivered one position at a time, in blocks of the given
// frame counts (the block sizes shrink and grow, so that frames wait in the
// buffers and the drain has work); position `finished` ends early.
std::vector<call> one_channel_calls(uint8_t channels, const std::vector<uint32_t> &blocks,
                                    int finished) {
    std::vector<call> calls;
    uint32_t seed = 100;
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (uint8_t position = 0; position < channels; ++position) {
            if (position == finished && b >= 2) continue;
            calls.push_back({call::one_channel, random_bytes(2u * blocks[b], seed++), position});
            if (position == finished && b == 1)
                calls.push_back({call::finish_channel, {}, position});
        }
    }
    return calls;
}

// Stereo 16-bit AES3 packets of the given frame counts, random payload.
bytes aes3_packets(const std::vector<uint8_t> &frames) {
    bytes out;
    uint32_t seed = 50;
    for (uint8_t n : frames) {
        const uint32_t payload = 5u * n;
        out = out + bytes{uint8_t(payload >> 8), uint8_t(payload), 0x00, 0x00} +
              random_bytes(payload, seed++);
    }
    return out;
}

audio_converter_settings with(audio_converter_settings s, uint8_t out_channels, uint32_t out_mask,
                              uint32_t out_rate, bool separate_in) {
    s.out_channels = out_channels;
    s.out_channel_mask = out_mask;
    s.out_sample_rate = out_rate;
    s.separate_in_channels = separate_in ? 1 : 0;
    return s;
}

std::vector<run_case> cases() {
    const auto stereo24 = make_settings(2, 24, FORMAT_PCM, 48000, 64);
    const auto surround16 = make_settings(6, 16, FORMAT_PCM, 48000, 256);
    const auto stereo16 = make_settings(2, 16, FORMAT_PCM, 48000, 256);
    auto aes3 = make_settings(2, 16, FORMAT_AES3, 48000, 64);
    aes3.out_format = FORMAT_PCM;
    aes3.out_bits = 24;
    const std::vector<size_t> cuts = {5, 1, 600, 2, 6, 601, 300, 290};
    const std::vector<uint32_t> blocks = {300, 500, 120, 700, 90};
    return {
        {"interleaved", stereo24, cut_into_calls(random_bytes(6 * 700 + 5, 7), cuts)},
        {"interleaved, resampled", with(stereo24, 0, 0, 44100, false),
         cut_into_calls(random_bytes(6 * 700 + 5, 8), cuts)},
        {"interleaved, mixed and resampled", with(surround16, 2, 0x03, 32000, false),
         cut_into_calls(random_bytes(12 * 500 + 7, 9), cuts)},
        // Calls of more frames than a chunk of the filter takes at a time.
        {"interleaved, resampled in chunks", with(stereo24, 0, 0, 44100, false),
         cut_into_calls(random_bytes(6 * 30000 + 5, 10), {6 * 12000 + 5, 1, 6 * 16000})},
        {"interleaved, mixed and resampled in chunks", with(surround16, 2, 0x03, 44100, false),
         cut_into_calls(random_bytes(12 * 20000 + 7, 11), {12 * 13000 + 7, 12 * 6000})},
        // The first call ends inside the first packet's second frame: the carry
        // is first obtained after part of a packet was decoded.
        {"AES3 packets cut inside packets", aes3,
         cut_into_calls(aes3_packets({3, 7, 1, 12, 2, 5, 9, 4, 6, 8}),
                        {11, 7, 13, 2, 31, 5, 1, 40})},
        // The same when the rate changes: the packets go the general way,
        // and a refused carry must leave the packet reader as it was.
        {"AES3 packets cut inside packets, resampled", with(aes3, 0, 0, 44100, false),
         cut_into_calls(aes3_packets({3, 7, 1, 12, 2, 5, 9, 4, 6, 8}),
                        {11, 7, 13, 2, 31, 5, 1, 40})},
        {"one channel at a time", with(stereo16, 0, 0, 0, true), one_channel_calls(2, blocks, -1)},
        {"one channel at a time, resampled", with(stereo16, 0, 0, 44100, true),
         one_channel_calls(2, blocks, -1)},
        {"one channel at a time, mixed", with(surround16, 2, 0x03, 0, true),
         one_channel_calls(6, blocks, 4)},
        {"one channel at a time, upmixed and resampled", with(stereo16, 6, 0x3F, 96000, true),
         one_channel_calls(2, blocks, 1)},
        {"one channel at a time, mixed and resampled", with(surround16, 2, 0x03, 44100, true),
         one_channel_calls(6, blocks, 2)},
    };
}

TEST(MemoryFailure, RetryingTheFailedCallGivesTheOutputOfARunWithoutFailure) {
    for (const run_case &r : cases()) {
        const run_result clean = run(r, 0);
        ASSERT_EQ(clean.failures, 0) << r.what;
        ASSERT_FALSE(clean.output.empty()) << r.what;
        ASSERT_GT(clean.allocations, 0) << r.what;
        for (long k = 1; k <= clean.allocations; ++k) {
            const run_result failed = run(r, k);
            EXPECT_EQ(failed.failures, 1) << r.what << ", failing allocation " << k;
            EXPECT_TRUE(failed.output == clean.output) << r.what << ", failing allocation " << k;
        }
    }
}

}  // namespace
