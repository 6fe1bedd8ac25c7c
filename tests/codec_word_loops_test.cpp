// The codecs that reach samples through machine words against their
// byte-by-byte reference twins: the same samples from the same random bytes
// (for float, NaNs, infinities and values beyond full scale among them), the
// same bytes from the same random full-scale samples, and nothing read or
// written beyond the frames of the call (the buffers are sized exactly, with
// guard bytes after the encoded ones), at every depth and channel count and
// for calls of 1 frame up to a few thousand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/input_side.h"
#include "core/output_side.h"
#include "formats/formats.h"
#include "kernels/kernels.h"
#include "packets.h"
#include "sample_planes.h"
#include "test_host.h"

using test_host::sample_planes;

namespace {

// Whether a kernel family of this processor runs the codec set `set` (the
// registry alone asks the processor).
[[maybe_unused]] bool codec_set_runs_here(audioconverter::codec_set set) {
    for (const auto &family : audioconverter::kernel_families())
        if (family.codecs == set && family.runs_here()) return true;
    return false;
}

struct codec_pair {
    const char *name;
    uint8_t format;
    std::vector<uint8_t> depths;
    audioconverter::decode_fn decode, decode_reference;
    audioconverter::encode_fn encode, encode_reference;
};

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 generator(seed);
    for (auto &b : v) b = uint8_t(generator());
    return v;
}

TEST(CodecWordLoops, GiveTheReferenceSamplesAndBytes) {
    using namespace audioconverter;
    std::vector<codec_pair> codecs = {
        {"little-endian PCM",
         1,
         {8, 16, 24, 32},
         decode_pcm,
         decode_pcm_reference,
         encode_pcm,
         encode_pcm_reference},
        {"big-endian PCM",
         3,
         {16, 20, 24},
         decode_pcm_be,
         decode_pcm_be_reference,
         encode_pcm_be,
         encode_pcm_be_reference},
        {"float",
         5,
         {32},
         decode_float,
         decode_float_reference,
         encode_float,
         encode_float_reference},
    };
#if defined(AUDIOCONVERTER_X86)
    if (codec_set_runs_here(codec_set::avx2)) {
        codecs.push_back({"little-endian PCM, AVX2",
                          1,
                          {8, 16, 24, 32},
                          decode_pcm_avx2,
                          decode_pcm_reference,
                          encode_pcm_avx2,
                          encode_pcm_reference});
        codecs.push_back({"float, AVX2",
                          5,
                          {32},
                          decode_float_avx2,
                          decode_float_reference,
                          encode_float_avx2,
                          encode_float_reference});
    }
    if (codec_set_runs_here(codec_set::avx512)) {
        codecs.push_back({"little-endian PCM, AVX-512",
                          1,
                          {8, 16, 24, 32},
                          decode_pcm_avx512,
                          decode_pcm_reference,
                          encode_pcm_avx512,
                          encode_pcm_reference});
        codecs.push_back({"float, AVX-512",
                          5,
                          {32},
                          decode_float_avx512,
                          decode_float_reference,
                          encode_float_avx512,
                          encode_float_reference});
    }
#endif
    constexpr size_t guard = 8;
    uint32_t seed = 1;
    for (const codec_pair &codec : codecs) {
        for (const uint8_t bits : codec.depths) {
            for (uint8_t ch = 1; ch <= 8; ++ch) {
                for (const uint32_t frames : {1u, 2u, 17u, 257u, 480u, 4096u}) {
                    SCOPED_TRACE(testing::Message()
                                 << codec.name << ", " << int(bits) << " bits, " << int(ch)
                                 << " channels, " << frames << " frames");
                    const size_t size = size_t(bytes_of_frames(frames, codec.format, ch, bits));
                    const std::vector<uint8_t> bytes = random_bytes(size, seed++);
                    sample_planes fast(ch, frames), reference(ch, frames);
                    codec.decode(fast.write(), bytes.data(), frames, ch, bits);
                    codec.decode_reference(reference.write(), bytes.data(), frames, ch, bits);
                    ASSERT_EQ(fast.interleaved(), reference.interleaved());

                    auto samples = sample_planes::random(ch, frames, seed++);
                    std::vector<uint8_t> encoded(size + guard, 0xEE), expected(size + guard, 0xEE);
                    codec.encode(samples.read(), encoded.data(), frames, ch, bits);
                    codec.encode_reference(samples.read(), expected.data(), frames, ch, bits);
                    ASSERT_EQ(encoded, expected);
                    ASSERT_EQ(std::vector<uint8_t>(encoded.end() - guard, encoded.end()),
                              std::vector<uint8_t>(guard, 0xEE));
                }
            }
        }
    }
}

// AES3: the block decoders against the pair-by-pair reference on a stream
// of two packets of random payload, whole and cut at every position (at
// small frame counts; at some positions for the larger ones), with the
// frames, the counter and the bytes left as the reference leaves them, and
// nothing written past the frames decoded (guard samples after each plane).
// The frame counts are odd and even, around the vector steps (8 pairs) and
// the blocks of the decoders.
struct aes3_decoding {
    std::vector<std::vector<int32_t>> planes;
    uint32_t frames = 0;
    uint32_t left = 0;
    int32_t remaining = 0;
    bool bad = false;
    bool operator==(const aes3_decoding &) const = default;
};

// Decodes `stream` in two calls, the first offered bytes [0, cut), the
// second the bytes not consumed and the rest, into planes of `capacity`
// samples plus a guard.
aes3_decoding decode_cut(audioconverter::decode_packets_fn decode,
                         const std::vector<uint8_t> &stream, size_t cut, uint8_t channels,
                         uint8_t bits, uint32_t capacity) {
    constexpr uint32_t guard = 16;
    aes3_decoding d;
    d.planes.assign(channels, std::vector<int32_t>(capacity + guard, int32_t(0x5A5A5A5A)));
    int32_t *planes[8] = {};
    for (unsigned c = 0; c < channels; ++c) planes[c] = d.planes[c].data();
    uint32_t first_left = uint32_t(cut);
    if (cut > 0) {
        d.frames = test_host::decode_packets(decode, planes, stream.data(), &first_left, channels,
                                             bits, &d.remaining, &d.bad);
    }
    const size_t consumed = cut - first_left;
    for (unsigned c = 0; c < channels; ++c) planes[c] += d.frames;
    d.left = uint32_t(stream.size() - consumed);
    if (d.left > 0 && !d.bad)
        d.frames += test_host::decode_packets(decode, planes, stream.data() + consumed, &d.left,
                                              channels, bits, &d.remaining, &d.bad);
    return d;
}

TEST(CodecWordLoops, AES3BlocksGiveTheReferenceSamples) {
    using namespace audioconverter;
    std::vector<decode_packets_fn> decoders = {decode_aes3};
#if defined(AUDIOCONVERTER_X86)
    if (codec_set_runs_here(codec_set::avx2)) decoders.push_back(decode_aes3_avx2);
    if (codec_set_runs_here(codec_set::avx512_vbmi)) decoders.push_back(decode_aes3_avx512);
#endif
    uint32_t seed = 100;
    for (const uint8_t bits : {16, 20, 24}) {
        for (const uint8_t ch : {2, 4, 6, 8}) {
            const uint32_t frame_bytes = uint32_t(bits + 4) * ch / 8;
            for (const uint32_t frames :
                 {1u, 2u, 3u, 7u, 8u, 9u, 17u, 33u, 341u, 480u, 1025u, 65535u / frame_bytes}) {
                SCOPED_TRACE(testing::Message() << int(bits) << " bits, " << int(ch)
                                                << " channels, " << frames << " frames");
                // Two packets: `frames` frames, then 5.
                const uint32_t second = 5;
                std::vector<uint8_t> stream =
                    random_bytes(8 + size_t{frames + second} * frame_bytes, seed++);
                aes3_write_header(stream.data(), bits, ch, frames * frame_bytes);
                aes3_write_header(stream.data() + 4 + size_t{frames} * frame_bytes, bits, ch,
                                  second * frame_bytes);
                const uint32_t total = frames + second;
                std::vector<size_t> cuts;
                const size_t step = frames <= 40 ? 1 : stream.size() / 23;
                for (size_t cut = 0; cut <= stream.size(); cut += step) cuts.push_back(cut);
                cuts.push_back(stream.size() - 1);
                for (const size_t cut : cuts) {
                    const aes3_decoding reference =
                        decode_cut(decode_aes3_reference, stream, cut, ch, bits, total);
                    ASSERT_EQ(reference.frames, total) << "cut at " << cut;
                    for (const decode_packets_fn decode : decoders) {
                        const aes3_decoding fast = decode_cut(decode, stream, cut, ch, bits, total);
                        ASSERT_TRUE(fast == reference) << "cut at " << cut;
                    }
                }
            }
        }
    }
}

// Every codec set of the registry holds a codec for each format code, and
// none for codes outside them; each of its codecs writes and reads the bytes
// of the reference set's (any number of frames, any channel count and depth
// the format takes).
TEST(CodecWordLoops, EveryCodecSetConvertsAsTheReferenceSet) {
    using namespace audioconverter;
    // The sets of the families this processor runs.
    std::vector<codec_set> sets;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here() && std::find(sets.begin(), sets.end(), family.codecs) == sets.end())
            sets.push_back(family.codecs);
    struct format_depth {
        uint8_t format, bits;
    };
    const format_depth formats[] = {
        {FORMAT_PCM, 8},          {FORMAT_PCM, 16},    {FORMAT_PCM, 24},    {FORMAT_PCM, 32},
        {FORMAT_PCM_GROUPED, 20}, {FORMAT_PCM_BE, 16}, {FORMAT_PCM_BE, 24}, {FORMAT_AES3, 16},
        {FORMAT_AES3, 24},        {FORMAT_FLOAT, 32},
    };
    std::mt19937 random(5);
    for (const codec_set set : sets) {
        SCOPED_TRACE(testing::Message() << "codec set " << int(set));
        EXPECT_EQ(format_codec_for(0, set), nullptr);
        EXPECT_EQ(format_codec_for(6, set), nullptr);
        for (const format_depth &f : formats) {
            const format_codec *reference = format_codec_for(f.format, codec_set::reference);
            const format_codec *codec = format_codec_for(f.format, set);
            ASSERT_NE(codec, nullptr);
            for (const uint8_t channels : {uint8_t(2), uint8_t(6), uint8_t(8)}) {
                constexpr uint32_t frames = 301;  // odd, for the grouped format's pairs
                const uint32_t n = f.format == FORMAT_PCM_GROUPED ? frames - 1 : frames;
                std::vector<int32_t> samples(8 * size_t{n});
                for (auto &v : samples) v = int32_t(random());
                const int32_t *planes[8];
                for (unsigned c = 0; c < 8; ++c) planes[c] = samples.data() + c * size_t{n};
                const size_t size = bytes_of_frames(n, f.format, channels, f.bits);
                std::vector<uint8_t> expected(size), got(size);
                reference->encode(planes, expected.data(), n, channels, f.bits);
                codec->encode(planes, got.data(), n, channels, f.bits);
                ASSERT_EQ(got, expected) << int(f.format) << "/" << int(f.bits) << ", "
                                         << int(channels) << " channels: encoded";
                std::vector<int32_t> back(8 * size_t{n}), reference_back(8 * size_t{n});
                int32_t *out[8], *reference_out[8];
                for (unsigned c = 0; c < 8; ++c) {
                    out[c] = back.data() + c * size_t{n};
                    reference_out[c] = reference_back.data() + c * size_t{n};
                }
                if (codec->decode_packets != nullptr) {
                    uint32_t left = uint32_t(size), reference_left = uint32_t(size);
                    uint32_t decoded = 0, reference_decoded = 0;
                    packet_reader reader{0}, reference_reader{0};
                    EXPECT_EQ(codec->decode_packets(out, expected.data(), &left, channels, f.bits,
                                                    &reader, &decoded),
                              status::ok);
                    reference->decode_packets(reference_out, expected.data(), &reference_left,
                                              channels, f.bits, &reference_reader,
                                              &reference_decoded);
                    EXPECT_EQ(decoded, reference_decoded);
                    EXPECT_EQ(left, reference_left);
                } else {
                    codec->decode(out, expected.data(), n, channels, f.bits);
                    reference->decode(reference_out, expected.data(), n, channels, f.bits);
                }
                ASSERT_EQ(back, reference_back) << int(f.format) << "/" << int(f.bits) << ", "
                                                << int(channels) << " channels: decoded";
            }
        }
    }
}

}  // namespace
