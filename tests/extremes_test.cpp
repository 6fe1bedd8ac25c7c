// Extremes a hostile or unlucky host can reach through the C interface:
// rates at 1 and 2^32 - 1, the largest filter and the largest down factor
// accepted and the first refused, 8 channels at 32 bits, calls of 2^31 and
// 2^32 - 1 bytes, out_frame_size 1 and 0xFFFFFFFF, and a stream whose room
// stays 0 for a minute of input. Each row gives its documented result within
// the peak of host memory it states.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_converter.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::random_bytes;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;

// A sink that takes every write (or none while its room is 0) and keeps
// only the count: gigabytes of output need no memory of the test's own.
struct counting_sink {
    bufstream base{};
    uint32_t room = UINT32_MAX;  // UINT32_MAX: what was asked
    std::vector<uint8_t> buffer;
    uint64_t taken = 0;
    uint32_t writes = 0;
    counting_sink() {
        base.writable_bytes = [](bufstream *s) {
            auto *k = reinterpret_cast<counting_sink *>(s);
            return k->room == UINT32_MAX ? uint32_t(k->buffer.size()) : k->room;
        };
        base.acquire_buffer = [](bufstream *s, uint32_t bytes) {
            auto *k = reinterpret_cast<counting_sink *>(s);
            if (k->buffer.size() < bytes && k->room != 0) k->buffer.resize(bytes);
            return k->buffer.empty() ? reinterpret_cast<uint8_t *>(k) : k->buffer.data();
        };
        base.commit_bytes = [](bufstream *s, uint32_t bytes) {
            auto *k = reinterpret_cast<counting_sink *>(s);
            k->taken += bytes;
            ++k->writes;
            return 0;
        };
        base.signal_info = [](bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; };
    }
};

// Zero pages the size of a huge call: read, never written, so they cost no
// memory.
struct zero_pages {
    explicit zero_pages(uint64_t bytes) : size(bytes) {
        void *p =
            mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<const uint8_t *>(p);
    }
    ~zero_pages() {
        if (data != nullptr) munmap(const_cast<uint8_t *>(data), size);
    }
    uint64_t size;
    const uint8_t *data;
};

enum class feed {
    none,          // create and free only
    short_input,   // 4800 frames of random input in one call, then the end
    huge_call,     // one audioConverterPutBytes of `bytes` zero bytes
    huge_channel,  // one audioConverterPutBytesOneChannel of `bytes` zero bytes
    stalled,       // 60 s in 10 ms calls into room 0, then the end with room
};

struct row {
    const char *name;
    audio_converter_settings settings;
    const char *refusal;  // the message of a refused creation; null: created
    feed what;
    uint64_t bytes;   // for the huge calls
    int status;       // of the feeding call
    uint64_t output;  // bytes written in all (UINT64_MAX: not checked)
    uint64_t peak;    // host bytes held at once, at most
};

audio_converter_settings rates(uint32_t in_rate, uint32_t out_rate, uint8_t channels = 1,
                               uint8_t bits = 16) {
    audio_converter_settings s = make_settings(channels, bits, FORMAT_PCM, in_rate);
    s.out_sample_rate = out_rate;
    return s;
}

audio_converter_settings frame_size(uint32_t size) {
    return make_settings(2, 16, FORMAT_PCM, 48000, size);
}

audio_converter_settings one_channel(uint8_t bits) {
    audio_converter_settings s = make_settings(1, bits, FORMAT_PCM, 48000, UINT32_MAX);
    s.separate_in_channels = 1;
    return s;
}

void run(const row &r) {
    SCOPED_TRACE(r.name);
    host h;
    audio_converter *c = audioConverterNew(host::lookup(), &r.settings);
    if (r.refusal != nullptr) {
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(h.messages, std::vector<std::string>{r.refusal});
        EXPECT_LE(h.peak_bytes, r.peak);
        EXPECT_EQ(h.live_blocks(), 0);
        return;
    }
    ASSERT_NE(c, nullptr);
    counting_sink out;
    ASSERT_EQ(audioConverterInit(c, &out.base), 0);
    int status = 0;
    switch (r.what) {
        case feed::none:
            break;
        case feed::short_input: {
            const uint32_t frame = audioConverterSamplesToBytes(
                1, FORMAT_PCM, r.settings.in_channels, r.settings.in_bits);
            const auto input = random_bytes(4800 * size_t{frame}, 3);
            status = audioConverterPutBytes(c, input.data(), uint32_t(input.size()));
            break;
        }
        case feed::huge_call:
        case feed::huge_channel: {
            const zero_pages input(r.bytes);
            ASSERT_NE(input.data, nullptr);
            status = r.what == feed::huge_call
                         ? audioConverterPutBytes(c, input.data, uint32_t(r.bytes))
                         : audioConverterPutBytesOneChannel(c, input.data, uint32_t(r.bytes), 0);
            break;
        }
        case feed::stalled: {
            out.room = 0;
            const auto input = random_bytes(480 * 4, 5);
            for (int i = 0; i < 6000 && status == 0; ++i)
                status = audioConverterPutBytes(c, input.data(), uint32_t(input.size()));
            EXPECT_EQ(out.taken, 0u);
            out.room = UINT32_MAX;
            break;
        }
    }
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(audioConverterDone(c, 0), 0);
    if (r.output != UINT64_MAX) {
        EXPECT_EQ(out.taken, r.output);
    }
    EXPECT_LE(h.peak_bytes, r.peak) << "peak host bytes";
    audioConverterFree(c);
    EXPECT_EQ(h.live_blocks(), 0);
}

TEST(Extremes, EachGivesItsDocumentedResultWithinItsMemory) {
    const uint64_t unchecked = UINT64_MAX;
    const row rows[] = {
        // Rates at both ends: equal rates pass through; pairs of them are
        // refused before anything large is obtained (only the object).
        {"rate 1", rates(1, 0), nullptr, feed::short_input, 0, 0, 4800 * 2, 64 * KiB},
        {"rate 2^32 - 1", rates(4294967295u, 0), nullptr, feed::short_input, 0, 0, 4800 * 2,
         64 * KiB},
        {"1 -> 2^32 - 1", rates(1, 4294967295u), "Resampling filter too large", feed::none, 0, 0, 0,
         8 * KiB},
        {"2^32 - 1 -> 1", rates(4294967295u, 1), "Resampling down factor too large", feed::none, 0,
         0, 0, 8 * KiB},
        // 44100 -> 44101: L = 44101, a table of 1764041 taps (14 MB), and
        // the vector loops' copy of its first half in output order (7 MB).
        {"44100 -> 44101", rates(44100, 44101), nullptr, feed::short_input, 0, 0, unchecked,
         22 * MiB},
        // The first table beyond 256 MiB, and the largest down factor (41
        // taps) and the first beyond it.
        {"1 -> 838861", rates(1, 838861), "Resampling filter too large", feed::none, 0, 0, 0,
         8 * KiB},
        {"1073741782 -> 1", rates(1073741782, 1), nullptr, feed::short_input, 0, 0, 0, 64 * KiB},
        {"1073741783 -> 1", rates(1073741783, 1), "Resampling down factor too large", feed::none, 0,
         0, 0, 8 * KiB},
        // A rising rate bounds a call's portions by their output: one call
        // of 1.5 * 2^22 / 6 input frames goes in two portions, each with
        // output planes of at most 2^22 frames (16 MiB), not one of 24 MiB.
        {"one call, 8000 -> 48000", rates(8000, 48000), nullptr, feed::huge_call,
         3 * (uint64_t{1} << 21) / 6 * 2, 0, unchecked, 18 * MiB},
        // 8 channels at 32 bits, resampled.
        {"8 x 32 bits, 48000 -> 44100", rates(48000, 44100, 8, 32), nullptr, feed::short_input, 0,
         0, 4410 * 32, 2 * MiB},
        // No write can ever happen with out_frame_size 1: the frames wait,
        // the calls return 0. 0xFFFFFFFF: one write takes all.
        {"out_frame_size 1", frame_size(1), nullptr, feed::short_input, 0, 0, 0, 256 * KiB},
        {"out_frame_size 0xFFFFFFFF", frame_size(0xFFFFFFFFu), nullptr, feed::short_input, 0, 0,
         4800 * 4, 64 * KiB},
        // A minute of stereo held by a stalled stream, all written at the
        // end: about twice the 23 MB that wait.
        {"room 0 for 60 s", frame_size(4096), nullptr, feed::stalled, 0, 0, 6000 * 480 * 4,
         48 * MiB},
    };
    for (const row &r : rows) run(r);
}

// Calls of 2^31 and 2^32 - 1 bytes go through in portions. Seconds of work
// each; not run under the address sanitizer, where they take minutes.
TEST(Extremes, HugeCallsGoThroughInBoundedPortions) {
    if (sanitized) GTEST_SKIP() << "minutes under the address sanitizer";
    const row rows[] = {
        // Stereo 32 bits: 8 bytes a frame; 2^32 - 1 bytes leave 7 carried.
        {"put 2^31 bytes", make_settings(2, 32, FORMAT_PCM, 48000, UINT32_MAX), nullptr,
         feed::huge_call, uint64_t{1} << 31, 0, uint64_t{1} << 31, 80 * MiB},
        {"put 2^32 - 1 bytes", make_settings(2, 32, FORMAT_PCM, 48000, UINT32_MAX), nullptr,
         feed::huge_call, UINT32_MAX, 0, UINT32_MAX - 7, 80 * MiB},
        // One channel at a time: taken as calls of 2^26 frames, each waiting
        // whole in its channel buffer (256 MiB at 32 bits), run in portions.
        {"one channel, 2^31 bytes", one_channel(32), nullptr, feed::huge_channel, uint64_t{1} << 31,
         0, uint64_t{1} << 31, 300 * MiB},
        {"one channel, 2^32 - 1 bytes", one_channel(16), nullptr, feed::huge_channel, UINT32_MAX, 0,
         UINT32_MAX - 1, 300 * MiB},
    };
    for (const row &r : rows) run(r);
}

}  // namespace
