// The fused sample converters of the direct path against the reference
// codecs they stand for: for every codec set this processor runs and every
// pair of formats and depths, the same bytes as decoding with the input's
// reference codec and encoding with the output's, on random bytes, for
// calls of 1 sample (AES3: frame) up to a few thousand (buffers sized exactly, a guard
// after the output); and, for PCM to float, for every 24-bit sample.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "audio_converter.h"
#include "formats/formats.h"
#include "formats/sample_pairs.h"
#include "kernels/kernels.h"

namespace {

using audioconverter::codec_set;

struct side {
    uint8_t format, bits;
};

// The reference codecs' bytes for `samples` samples: of one channel, or
// for AES3 (payload without headers) of stereo frames.
std::vector<uint8_t> through_reference_codecs(side in, side out, const std::vector<uint8_t> &source,
                                              uint32_t samples) {
    const auto *decoder = audioconverter::format_codec_for(in.format, codec_set::reference);
    const auto *encoder = audioconverter::format_codec_for(out.format, codec_set::reference);
    const uint8_t channels = in.format == FORMAT_AES3 ? 2 : 1;
    const uint32_t frames = samples / channels;
    std::vector<int32_t> first(frames), second(frames);
    int32_t *planes[8] = {first.data(), second.data()};
    if (decoder->decode != nullptr) {
        decoder->decode(planes, source.data(), frames, channels, in.bits);
    } else {
        uint32_t left = uint32_t(source.size()), decoded = 0;
        audioconverter::packet_reader inside_packet{INT32_MAX};
        decoder->decode_packets(planes, source.data(), &left, channels, in.bits, &inside_packet,
                                &decoded);
        EXPECT_EQ(decoded, frames);
    }
    std::vector<uint8_t> bytes(
        audioconverter::bytes_of_frames(frames, out.format, channels, out.bits));
    const int32_t *from[8] = {first.data(), second.data()};
    encoder->encode(from, bytes.data(), frames, channels, out.bits);
    return bytes;
}

// The input bytes of `samples` samples (AES3: payload of stereo frames).
size_t input_size(side in, uint32_t samples) {
    if (in.format == FORMAT_AES3) return size_t{samples} / 2 * (in.bits + 4) / 4;
    return audioconverter::bytes_of_frames(samples, in.format, 1, in.bits);
}

std::vector<codec_set> sets_run_here() {
    std::vector<codec_set> sets;
    for (const auto &family : audioconverter::kernel_families())
        if (family.runs_here() && family.codecs != codec_set::reference)
            sets.push_back(family.codecs);
    return sets;
}

TEST(SamplePairs, GiveTheBytesOfTheReferenceCodecs) {
    const side pcm_sides[] = {{FORMAT_PCM, 8},  {FORMAT_PCM, 16},  {FORMAT_PCM, 24},
                              {FORMAT_PCM, 32}, {FORMAT_AES3, 16}, {FORMAT_AES3, 20},
                              {FORMAT_AES3, 24}};
    const side out_sides[] = {
        {FORMAT_PCM, 8}, {FORMAT_PCM, 16}, {FORMAT_PCM, 24}, {FORMAT_PCM, 32}, {FORMAT_FLOAT, 32}};
    const uint32_t counts[] = {1, 2, 7, 15, 16, 17, 31, 33, 47, 64, 100, 255, 4099};
    std::mt19937 random(77);
    int covered = 0;
    for (const codec_set set : sets_run_here()) {
        for (const side in : pcm_sides) {
            for (const side out : out_sides) {
                const auto pair =
                    audioconverter::sample_pair_for(in.format, in.bits, out.format, out.bits, set);
                if (pair == nullptr) continue;
                ++covered;
                for (const uint32_t count : counts) {
                    const uint32_t n = in.format == FORMAT_AES3 ? 2 * count : count;
                    std::vector<uint8_t> source(input_size(in, n));
                    for (auto &b : source) b = uint8_t(random());
                    const auto expected = through_reference_codecs(in, out, source, n);
                    std::vector<uint8_t> bytes(expected.size() + 16, 0xA5);
                    pair(source.data(), bytes.data(), n);
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()))
                        << int(in.format) << "/" << int(in.bits) << " to " << int(out.format) << "/"
                        << int(out.bits) << ", " << n << " samples, set " << int(set);
                    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + expected.size(), bytes.end()),
                              std::vector<uint8_t>(16, 0xA5))
                        << "written beyond the output";
                }
            }
        }
    }
    // The pairs the benchmark measures have a converter wherever a vector
    // or word codec set runs.
    EXPECT_EQ(audioconverter::sample_pair_for(FORMAT_PCM, 16, FORMAT_PCM, 24, codec_set::reference),
              nullptr);
    EXPECT_NE(audioconverter::sample_pair_for(FORMAT_PCM, 16, FORMAT_PCM, 24, codec_set::words),
              nullptr);
    EXPECT_NE(audioconverter::sample_pair_for(FORMAT_PCM, 24, FORMAT_FLOAT, 32, codec_set::words),
              nullptr);
    EXPECT_NE(audioconverter::sample_pair_for(FORMAT_AES3, 24, FORMAT_PCM, 24, codec_set::words),
              nullptr);
    EXPECT_GT(covered, 0);
}

// The float of every 24-bit sample (and so of every 16-bit one, whose
// internal samples are among them), in calls of 2^20 samples.
TEST(SamplePairs, PcmToFloatIsExactForEvery24BitSample) {
    constexpr uint32_t chunk = 1u << 20;
    std::vector<uint8_t> source(3 * chunk), bytes(4 * chunk);
    for (const codec_set set : sets_run_here()) {
        const auto pair = audioconverter::sample_pair_for(FORMAT_PCM, 24, FORMAT_FLOAT, 32, set);
        ASSERT_NE(pair, nullptr);
        for (uint32_t first = 0; first < (1u << 24); first += chunk) {
            for (uint32_t k = 0; k < chunk; ++k) {
                const uint32_t v = first + k;
                source[3 * k] = uint8_t(v);
                source[3 * k + 1] = uint8_t(v >> 8);
                source[3 * k + 2] = uint8_t(v >> 16);
            }
            pair(source.data(), bytes.data(), chunk);
            const auto expected =
                through_reference_codecs({FORMAT_PCM, 24}, {FORMAT_FLOAT, 32}, source, chunk);
            ASSERT_TRUE(bytes == expected) << "samples from " << first << ", set " << int(set);
        }
    }
}

}  // namespace
