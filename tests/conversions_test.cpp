// Conversions between every pair of sample formats, at every depth each
// admits, through the C interface; and what formats counted in pairs of
// frames do with an odd frame at either end.
#include <gtest/gtest.h>

#include <algorithm>

#include "packets.h"
#include "formats/formats.h"
#include "kernels/kernels.h"
#include "sample_planes.h"
#include "session.h"
#include "chosen_kernels.h"
#include "test_host.h"

using test_host::bytes;
using test_host::host;
using test_host::make_settings;
using test_host::sample_planes;
using test_host::session;

namespace {

struct format_depth {
    uint8_t format, bits;
};

const format_depth every_format_and_depth[] = {
    {FORMAT_PCM, 8},          {FORMAT_PCM, 16},         {FORMAT_PCM, 24},
    {FORMAT_PCM, 32},         {FORMAT_PCM_GROUPED, 16}, {FORMAT_PCM_GROUPED, 20},
    {FORMAT_PCM_GROUPED, 24}, {FORMAT_PCM_BE, 16},      {FORMAT_PCM_BE, 20},
    {FORMAT_PCM_BE, 24},      {FORMAT_AES3, 16},        {FORMAT_AES3, 20},
    {FORMAT_AES3, 24},        {FORMAT_FLOAT, 32},
};

// The bytes of `planes` in a format; AES3 as one packet.
bytes encode(const format_depth &f, sample_planes &planes) {
    bytes out(audioConverterSamplesToBytes(planes.frames(), f.format, planes.channels(), f.bits));
    test_host::chosen_codec(f.format)->encode(planes.read(), out.data(), planes.frames(),
                                              planes.channels(), f.bits);
    return out;
}

sample_planes decode(const format_depth &f, const bytes &in, uint8_t channels, uint32_t frames) {
    sample_planes out(channels, frames);
    const auto *codec = test_host::chosen_codec(f.format);
    if (codec->decode_packets != nullptr) {
        uint32_t count = uint32_t(in.size());
        int32_t remaining = 0;
        bool bad = false;
        EXPECT_EQ(test_host::decode_packets(codec->decode_packets, out.write(), in.data(), &count,
                                            channels, f.bits, &remaining, &bad),
                  frames);
        EXPECT_EQ(count, 0u);
    } else {
        codec->decode(out.write(), in.data(), frames, channels, f.bits);
    }
    return out;
}

// Each format's decoder feeds the other's encoder: the output is the input's
// samples written in the output format, and outside float every bit that
// both depths keep survives.
TEST(Conversions, EveryPairOfFormatsAndDepths) {
    uint32_t seed = 1;
    for (const uint8_t channels : {2, 6}) {
        for (const auto &from : every_format_and_depth) {
            for (const auto &to : every_format_and_depth) {
                host h;
                const std::string what = "format " + std::to_string(from.format) + "/" +
                                         std::to_string(from.bits) + " to " +
                                         std::to_string(to.format) + "/" + std::to_string(to.bits) +
                                         ", " + std::to_string(channels) + " ch";
                const uint32_t frames = 64;
                auto original = sample_planes::random(channels, frames, seed++);
                const bytes input = encode(from, original);
                auto decoded = decode(from, input, channels, frames);
                const bytes expected = encode(to, decoded);

                audio_converter_settings s = make_settings(channels, from.bits, from.format, 48000);
                s.out_format = to.format;
                s.out_bits = to.bits;
                {
                    session t(s);
                    if (t.converter == nullptr) {
                        ADD_FAILURE() << what;
                        continue;
                    }
                    EXPECT_EQ(t.put(input.data(), input.size()), 0) << what;
                    EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << what;
                    EXPECT_EQ(t.out.data, expected) << what;
                    if (from.format != FORMAT_FLOAT && to.format != FORMAT_FLOAT) {
                        const unsigned kept = std::min(from.bits, to.bits);
                        EXPECT_EQ(decode(to, t.out.data, channels, frames).interleaved(),
                                  original.interleaved_top(kept))
                            << what;
                    }
                }
                // Fed in small pieces the output is the same, but for AES3,
                // whose packets follow the writes.
                if (to.format != FORMAT_AES3) {
                    session t(s);
                    for (size_t at = 0; at < input.size(); at += 7)
                        ASSERT_EQ(t.put(input.data() + at, std::min<size_t>(7, input.size() - at)),
                                  0)
                            << what;
                    EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << what;
                    EXPECT_EQ(t.out.data, expected) << what << ", in pieces";
                }
                EXPECT_TRUE(h.messages.empty()) << what;
                EXPECT_EQ(h.live_blocks(), 0) << what;
            }
        }
    }
}

TEST(Conversions, BigEndianInputIsTakenInPairsOfFrames) {
    host h;
    audio_converter_settings s = make_settings(2, 20, FORMAT_PCM_BE, 48000);
    s.out_format = FORMAT_PCM;
    s.out_bits = 24;
    session t(s);
    const bytes input(1000, 0x42);
    EXPECT_EQ(t.put(input.data(), input.size()), 0);
    EXPECT_EQ(t.out.data.size(), 166u * 2 * 3);  // 166 frames decoded from 996 bytes
    // The 4 bytes carried and 8 more make one more pair.
    EXPECT_EQ(t.put(bytes(8, 0x42)), 0);
    EXPECT_EQ(t.out.data.size(), 168u * 2 * 3);
}

// Formats 2 and 3 are written in whole pairs of frames: an odd frame waits
// for the next call, and an odd last frame of the stream is never written.
TEST(Conversions, AnOddFrameOfPairedOutputWaits) {
    for (const uint8_t format : {FORMAT_PCM_GROUPED, FORMAT_PCM_BE}) {
        host h;
        audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
        s.out_format = format;
        session t(s);
        auto in = sample_planes::random(2, 4, 8);
        bytes pcm(16);
        audioconverter::encode_pcm(in.read(), pcm.data(), 4, 2, 16);
        const format_depth out{format, 16};
        const auto samples = in.interleaved();
        auto first_two =
            sample_planes::of(2, std::vector<int32_t>(samples.begin(), samples.begin() + 4));
        const bytes all = encode(out, in);

        EXPECT_EQ(t.put(pcm.data(), 12), 0);  // three frames
        EXPECT_EQ(t.out.data, encode(out, first_two)) << int(format);
        EXPECT_EQ(t.put(pcm.data() + 12, 4), 0);  // the fourth completes the pair
        EXPECT_EQ(t.out.data, all) << int(format);
        EXPECT_EQ(t.put(pcm.data(), 4), 0);  // one more frame: never written
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
        EXPECT_EQ(t.out.data, all) << int(format);
        EXPECT_TRUE(h.messages.empty());
    }
}

}  // namespace
