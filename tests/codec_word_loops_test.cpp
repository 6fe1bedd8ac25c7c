// The codecs that reach samples through machine words against their
// byte-by-byte reference twins: the same samples from the same random bytes
// (for float, NaNs, infinities and values beyond full scale among them), the
// same bytes from the same random full-scale samples, and nothing read or
// written beyond the frames of the call (the buffers are sized exactly, with
// guard bytes after the encoded ones), at every depth and channel count and
// for calls of 1 frame up to a few thousand.
#include <gtest/gtest.h>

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

// Each codec set of the registry hands out its codecs: the reference twins,
// the word loops, or the AVX2 and AVX-512 codecs where there are such; and
// a new converter holds the codecs of the family it was created with.
TEST(CodecWordLoops, EachCodecSetHandsOutItsCodecs) {
    using namespace audioconverter;
    struct expected_codecs {
        codec_set set;
        decode_fn pcm_decode;
        encode_fn pcm_encode;
        decode_packets_fn aes3_decode;
        decode_fn float_decode;
        encode_fn float_encode;
    };
    std::vector<expected_codecs> rows = {
        {codec_set::reference, decode_pcm_reference, encode_pcm_reference, decode_aes3_reference,
         decode_float_reference, encode_float_reference},
        {codec_set::words, decode_pcm, encode_pcm, decode_aes3, decode_float, encode_float},
    };
#if defined(AUDIOCONVERTER_X86)
    rows.push_back({codec_set::avx2, decode_pcm_avx2, encode_pcm_avx2, decode_aes3_avx2,
                    decode_float_avx2, encode_float_avx2});
    rows.push_back({codec_set::avx512, decode_pcm_avx512, encode_pcm_avx512, decode_aes3_avx2,
                    decode_float_avx512, encode_float_avx512});
    rows.push_back({codec_set::avx512_vbmi, decode_pcm_avx512, encode_pcm_avx512,
                    decode_aes3_avx512, decode_float_avx512, encode_float_avx512});
#endif
    for (const expected_codecs &row : rows) {
        SCOPED_TRACE(testing::Message() << "codec set " << int(row.set));
        EXPECT_EQ(format_codec_for(1, row.set)->decode, row.pcm_decode);
        EXPECT_EQ(format_codec_for(1, row.set)->encode, row.pcm_encode);
        EXPECT_EQ(format_codec_for(3, row.set)->decode,
                  row.set == codec_set::reference ? decode_pcm_be_reference : decode_pcm_be);
        EXPECT_EQ(format_codec_for(4, row.set)->decode_packets, row.aes3_decode);
        EXPECT_EQ(format_codec_for(5, row.set)->decode, row.float_decode);
        EXPECT_EQ(format_codec_for(5, row.set)->encode, row.float_encode);
        EXPECT_EQ(format_codec_for(0, row.set), nullptr);
        EXPECT_EQ(format_codec_for(6, row.set), nullptr);
    }

    // The input and output sides take their codecs from the set they are
    // given: a new converter gives them the set of its family.
    audio_converter_settings s = test_host::make_settings(2, 24, FORMAT_PCM, 48000);
    s.out_format = FORMAT_FLOAT;
    s.out_bits = 32;
    for (const expected_codecs &row : rows) {
        input_side input{};
        input_side_setup(&input, s, row.set, 1u << 22);
        EXPECT_EQ(input.codec, format_codec_for(FORMAT_PCM, row.set));
        output_side output{};
        output_side_setup(&output, s, row.set);
        EXPECT_EQ(output.codec, format_codec_for(FORMAT_FLOAT, row.set));
    }
}

}  // namespace
