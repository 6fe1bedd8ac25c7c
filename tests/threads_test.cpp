// Converters share nothing: eight converters of eight different conversions
// run on eight threads at once, round after round, and each gives exactly
// the bytes of the same conversion run alone. Built under ThreadSanitizer by
// scripts/test-tsan.sh, which also reports any data race between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#endif

#include "audio_converter.h"
#include "test_host.h"

using test_host::make_settings;
using test_host::random_bytes;
using test_host::recording_stream;

namespace {

struct conversion {
    const char *name;
    audio_converter_settings settings;
    std::vector<uint8_t> input;
};

// Interleaved or one-channel input in calls of varying size, then the end.
std::vector<std::vector<uint8_t>> convert(const conversion &k) {
    const audio_converter_settings &s = k.settings;
    audio_converter *c = audioConverterNew(nullptr, &s);  // the standard allocator: no shared host
    if (c == nullptr) return {};
    const unsigned out_channels = s.out_channels != 0 ? s.out_channels : s.in_channels;
    const unsigned streams = s.separate_out_channels ? out_channels : 1;
    std::vector<recording_stream> out(streams);
    bool ok = true;
    if (s.separate_out_channels) {
        for (unsigned i = 0; i < streams; ++i)
            ok &= audioConverterInitChannel(c, out[i].stream(), int32_t(i)) == 0;
    } else {
        ok &= audioConverterInit(c, out[0].stream()) == 0;
    }
    // Equal blocks per channel: separate input holds one block per channel in turn.
    const size_t block = 2 * 512;
    size_t at = 0;
    for (unsigned call = 0; at < k.input.size(); ++call) {
        const size_t wanted =
            s.separate_in_channels ? block * s.in_channels : 1 + (call * 7919) % 3000;
        const size_t size = std::min(wanted, k.input.size() - at);
        if (s.separate_in_channels) {
            for (unsigned ch = 0; ch < s.in_channels && ch * block < size; ++ch)
                ok &= audioConverterPutBytesOneChannel(c, k.input.data() + at + ch * block,
                                                       uint32_t(std::min(block, size - ch * block)),
                                                       uint8_t(ch)) == 0;
        } else {
            ok &= audioConverterPutBytes(c, k.input.data() + at, uint32_t(size)) == 0;
        }
        at += size;
    }
    ok &= audioConverterDone(c, 0) == 0;
    audioConverterFree(c);
    std::vector<std::vector<uint8_t>> result;
    for (const recording_stream &r : out) result.push_back(r.data);
    if (!ok) result.clear();
    return result;
}

std::vector<conversion> eight_conversions() {
    std::vector<conversion> all;
    // Long enough that the threads overlap for many calls.
    constexpr size_t scale = 4;
    auto add = [&](const char *name, audio_converter_settings s, size_t bytes, uint32_t seed) {
        all.push_back({name, s, random_bytes(scale * bytes, seed)});
    };
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    s.out_sample_rate = 44100;
    add("resampling 48000 -> 44100", s, 96000, 1);
    s = make_settings(6, 24, FORMAT_PCM, 48000);
    s.out_channels = 2;
    s.out_channel_mask = 0x3;
    add("mixing 5.1 -> stereo", s, 6 * 3 * 8000, 2);
    s = make_settings(4, 20, FORMAT_PCM_BE, 44100);
    s.out_format = FORMAT_AES3;
    s.out_frame_size = 700;
    add("AES3 out", s, 4 * 3 * 8000, 3);
    s = make_settings(2, 24, FORMAT_PCM_GROUPED, 32000);
    s.out_format = FORMAT_PCM;
    s.out_sample_rate = 48000;
    add("grouped, upsampled", s, 12 * 4000, 4);
    s = make_settings(3, 20, FORMAT_PCM_BE, 96000);
    s.out_format = FORMAT_PCM_BE;
    s.out_bits = 16;
    add("big-endian 20 -> 16", s, 9 * 8000, 5);
    s = make_settings(2, 32, FORMAT_FLOAT, 48000);
    s.out_format = FORMAT_PCM;
    s.out_bits = 16;
    s.out_channels = 1;
    s.out_channel_mask = 0x4;
    add("float, stereo to centre", s, 8 * 8000, 6);
    s = make_settings(4, 16, FORMAT_PCM, 48000);
    s.separate_in_channels = 1;
    s.separate_out_channels = 1;
    s.out_sample_rate = 96000;
    add("separate channels, upsampled", s, 4 * 2 * 8192, 7);

    // AES3 input: packets that the library itself wrote from PCM.
    s = make_settings(4, 20, FORMAT_PCM_BE, 44100);
    s.out_format = FORMAT_AES3;
    s.out_frame_size = 600;
    const std::vector<std::vector<uint8_t>> packets =
        convert({"", s, random_bytes(scale * 4 * 3 * 6000, 8)});
    s = make_settings(4, 20, FORMAT_AES3, 44100);
    s.out_format = FORMAT_PCM;
    s.out_bits = 24;
    s.out_sample_rate = 48000;
    all.push_back({"AES3 in, resampled", s, packets.empty() ? std::vector<uint8_t>{} : packets[0]});
    return all;
}

TEST(Threads, ConvertersOnEightThreadsGiveTheirSerialOutput) {
    const std::vector<conversion> conversions = eight_conversions();
    ASSERT_EQ(conversions.size(), 8u);
    std::vector<std::vector<std::vector<uint8_t>>> expected;
    for (const conversion &k : conversions) {
        expected.push_back(convert(k));
        ASSERT_FALSE(expected.back().empty()) << k.name;
        ASSERT_FALSE(expected.back()[0].empty()) << k.name;
    }
    for (unsigned round = 0; round < 6; ++round) {
        std::vector<std::vector<std::vector<uint8_t>>> got(conversions.size());
        std::vector<std::thread> threads;
        // Each round starts the conversions in another order.
        for (size_t i = 0; i < conversions.size(); ++i) {
            const size_t k = (i + round * 3) % conversions.size();
            threads.emplace_back([&, k] { got[k] = convert(conversions[k]); });
        }
        for (std::thread &t : threads) t.join();
        for (size_t k = 0; k < conversions.size(); ++k)
            EXPECT_EQ(got[k], expected[k]) << conversions[k].name << ", round " << round;
    }
}

// The most stack a call needs, as the header states, where it can be
// measured: an optimised build without the sanitizers (whose frames are
// larger), on a POSIX system.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUDIOCONVERTER_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUDIOCONVERTER_TEST_SANITIZED 1
#endif
#if defined(__unix__) && defined(__OPTIMIZE__) && !defined(AUDIOCONVERTER_TEST_SANITIZED)

// Runs `work` on a thread of its own whose stack (1 MiB) is filled with a
// pattern first; returns the bytes of it that the thread touched, the
// thread's own record and storage included.
template <class Work>
size_t stack_touched_by(Work work) {
    constexpr size_t size = size_t{1} << 20;
    constexpr unsigned char pattern = 0xA5;
    auto *stack = static_cast<unsigned char *>(std::aligned_alloc(4096, size));
    if (stack == nullptr) return size;
    std::memset(stack, pattern, size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    pthread_t thread;
    const bool started = pthread_create(
                             &thread, &attributes,
                             [](void *w) -> void * {
                                 (*static_cast<Work *>(w))();
                                 return nullptr;
                             },
                             &work) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    size_t untouched = 0;
    while (untouched < size && stack[untouched] == pattern) ++untouched;
    std::free(stack);
    return started ? size - untouched : size;
}

// The conversions of the thread test, and those whose loops have the largest
// frames: rates a little apart and far apart with eight channels, every
// output format, mixing, 10 ms calls.
TEST(Threads, ACallNeedsAtMost64KiBOfStack) {
    std::vector<conversion> conversions = eight_conversions();
    const auto add = [&](const char *name, audio_converter_settings s) {
        conversions.push_back({name, s, random_bytes(8 * 4 * 9600, 9)});
    };
    for (const uint32_t out_rate : {44101u, 48001u, 48000u, 32000u})
        for (const auto &out : {std::pair{FORMAT_PCM, 32},
                                {FORMAT_PCM_GROUPED, 20},
                                {FORMAT_PCM_BE, 24},
                                {FORMAT_AES3, 24},
                                {FORMAT_FLOAT, 32}}) {
            audio_converter_settings s = make_settings(8, 32, FORMAT_PCM, 44100);
            s.out_sample_rate = out_rate;
            s.out_format = uint8_t(out.first);
            s.out_bits = uint8_t(out.second);
            add("eight channels", s);
        }
    audio_converter_settings s = make_settings(8, 32, FORMAT_PCM, 48000);
    s.out_channels = 2;
    s.out_channel_mask = 0x3;
    s.out_sample_rate = 44100;
    add("8 -> 2, resampled", s);
    for (const conversion &k : conversions) {
        bool converted = false;
        const size_t touched = stack_touched_by([&] { converted = !convert(k).empty(); });
        EXPECT_TRUE(converted) << k.name;
        EXPECT_LE(touched, size_t{64} << 10) << k.name;
    }
}
#endif

}  // namespace
