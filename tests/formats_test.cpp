// The codecs of big-endian PCM, grouped big-endian PCM and float: golden
// byte layouts in both directions at every depth, and round trips that keep
// exactly the bits a depth keeps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/formats.h"
#include "sample_planes.h"

using test_host::sample_planes;

namespace {

using decode_fn = audioconverter::decode_fn;
using encode_fn = audioconverter::encode_fn;

// One golden vector: `samples` (frame-major) encode as `bytes`, and `bytes`
// decode as `decoded`. Rows with encodes = false are checked one way only.
struct codec_case {
    const char *note;
    uint8_t channels, bits;
    // Samples are left-justified in 32 bits, so a shallower depth keeps only the top bits. Rows
    // that are only decoded leave this empty.
    std::vector<int32_t> samples;
    std::vector<uint8_t> bytes;
    // May differ from `samples`: the bits below the depth come back as zero, so 0x12345678 at 16
    // bits returns as 0x12340000. The frame count is also taken from here.
    std::vector<int32_t> decoded;
    bool encodes = true;
};

// Runs one row through the decoder, then through the encoder unless the row opts out. The size of
// a frame is passed doubled because grouped 20-bit samples take two and a half bytes each: a mono
// frame is passed as 5, which stays a whole number.
void check_golden(const codec_case &c, decode_fn decode, encode_fn encode,
                  size_t bytes_per_frame_times_two) {
    // Counted from `decoded` rather than `samples`, which is empty in the decode-only rows.
    const uint32_t frames = uint32_t(c.decoded.size() / c.channels);
    // Both sides are doubled: the mono 20-bit row has 5 bytes for 2 frames, so 5 * 2 == 5 * 2. A
    // mistyped row ends here, before the decoder could read past its bytes; the caller's loop
    // still goes on to the next row.
    ASSERT_EQ(c.bytes.size() * 2, bytes_per_frame_times_two * frames) << c.note;
    sample_planes out(c.channels, frames);
    decode(out.write(), c.bytes.data(), frames, c.channels, c.bits);
    EXPECT_EQ(out.interleaved(), c.decoded) << c.note << ": decoding";
    if (!c.encodes) return;
    auto in = sample_planes::of(c.channels, c.samples);
    std::vector<uint8_t> encoded(c.bytes.size() + 1, 0xEE);  // one guard byte
    encode(in.read(), encoded.data(), in.frames(), c.channels, c.bits);
    EXPECT_EQ(encoded.back(), 0xEE) << c.note << ": wrote past its bytes";
    // The guard byte has to go before the comparison, since vectors of different lengths are never
    // equal.
    encoded.pop_back();
    EXPECT_EQ(encoded, c.bytes) << c.note << ": encoding";
}

// Stereo frames (0x12345678, 0x7FFFFFFF), (0x9ABCDEF1, -2^31).
const std::vector<int32_t> two_frames = {0x12345678, 0x7FFFFFFF, int32_t(0x9ABCDEF1), INT32_MIN};

TEST(PcmBigEndian, GoldenBytesAtEveryDepth) {
    // At 20 bits a sample is shifted down by 12 with its sign and stored in three bytes:
    // 0x9ABCDEF1 becomes 0xFFF9ABCD, written F9 AB CD. Decoding drops that front nibble, so F1 02
    // 03 and 01 02 03 give the same sample.
    const codec_case cases[] = {
        {"16 bits",
         2,
         16,
         two_frames,
         {0x12, 0x34, 0x7F, 0xFF, 0x9A, 0xBC, 0x80, 0x00},
         {0x12340000, 0x7FFF0000, int32_t(0x9ABC0000), INT32_MIN}},
        {"20 bits, sign nibble in front",
         2,
         20,
         two_frames,
         {0x01, 0x23, 0x45, 0x07, 0xFF, 0xFF, 0xF9, 0xAB, 0xCD, 0xF8, 0x00, 0x00},
         {0x12345000, 0x7FFFF000, int32_t(0x9ABCD000), INT32_MIN}},
        {"24 bits",
         2,
         24,
         two_frames,
         {0x12, 0x34, 0x56, 0x7F, 0xFF, 0xFF, 0x9A, 0xBC, 0xDE, 0x80, 0x00, 0x00},
         {0x12345600, 0x7FFFFF00, int32_t(0x9ABCDE00), INT32_MIN}},
        {"16 bits, negative word",
         1,
         16,
         {},
         {0xF1, 0x02, 0x01, 0x02},
         {-3838 * 65536, 0x01020000},
         false},
        {"20 bits, the top nibble is ignored",
         1,
         20,
         {},
         {0xF1, 0x02, 0x03, 0x01, 0x02, 0x03},
         {0x10203 * 4096, 0x10203 * 4096},
         false},
    };
    for (const auto &c : cases) {
        // A 20-bit sample fills three bytes here, just as a 24-bit one does; only the grouped
        // layout packs it tighter.
        const size_t sample_bytes = c.bits == 16 ? 2 : 3;
        check_golden(c, audioconverter::decode_pcm_be, audioconverter::encode_pcm_be,
                     2 * sample_bytes * c.channels);
    }
}

// Channel 0: 0x12345678, 0x0789ABCD; channel 1: 0x9ABCDEF1, 0x7FEDCBA9;
// channel 2: 0x11111111, 0x22222222.
const std::vector<int32_t> three_channels = {0x12345678, int32_t(0x9ABCDEF1), 0x11111111,
                                             0x0789ABCD, 0x7FEDCBA9,          0x22222222};

TEST(PcmGrouped, GoldenBytesAtEveryDepth) {
    // A group covers two frames: the low 16 bits of every sample in the kept depth come first,
    // then the remaining top bits in the same order. At 20 bits 0x12345678 keeps 0x12345, giving
    // the word 23 45 and the nibble 1. The earlier sample takes the low nibble of a shared byte,
    // so the top nibbles 1, 9, 1, 0, 7, 2 are stored as 91 01 27.
    const codec_case cases[] = {
        {"16 bits: words only",
         3,
         16,
         three_channels,
         {0x12, 0x34, 0x9A, 0xBC, 0x11, 0x11, 0x07, 0x89, 0x7F, 0xED, 0x22, 0x22},
         {0x12340000, int32_t(0x9ABC0000), 0x11110000, 0x07890000, 0x7FED0000, 0x22220000}},
        {"24 bits: low words, then one top byte per sample",
         3,
         24,
         three_channels,
         {0x34, 0x56, 0xBC, 0xDE, 0x11, 0x11, 0x89, 0xAB, 0xED, 0xCB, 0x22, 0x22, 0x12, 0x9A, 0x11,
          0x07, 0x7F, 0x22},
         {0x12345600, int32_t(0x9ABCDE00), 0x11111100, 0x0789AB00, 0x7FEDCB00, 0x22222200}},
        {"20 bits: low words, then top nibbles two to a byte",
         3,
         20,
         three_channels,
         {0x23, 0x45, 0xAB, 0xCD, 0x11, 0x11, 0x78, 0x9A, 0xFE, 0xDC, 0x22, 0x22, 0x91, 0x01, 0x27},
         {0x12345000, int32_t(0x9ABCD000), 0x11111000, 0x0789A000, 0x7FEDC000, 0x22222000}},
        {"mono 20 bits",
         1,
         20,
         {int32_t(0xB1234000), int32_t(0xA5678000)},
         {0x12, 0x34, 0x56, 0x78, 0xAB},
         {int32_t(0xB1234000), int32_t(0xA5678000)}},
        {"mono 24 bits",
         1,
         24,
         {int32_t(0xAB123400), int32_t(0xCD567800)},
         {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD},
         {int32_t(0xAB123400), int32_t(0xCD567800)}},
        {"mono 20 bits, two groups",
         1,
         20,
         {int32_t(0xB1234000), int32_t(0xA5678000), 0x29ABC000, 0x1DEF0000},
         {0x12, 0x34, 0x56, 0x78, 0xAB, 0x9A, 0xBC, 0xDE, 0xF0, 0x12},
         {int32_t(0xB1234000), int32_t(0xA5678000), 0x29ABC000, 0x1DEF0000}},
    };
    for (const auto &c : cases) {
        // Bytes for two frames of one channel, times the channels: two words, plus one byte
        // holding two nibbles at 20 bits or two top bytes at 24. This is already the doubled frame
        // size check_golden expects.
        const size_t group_bytes = (c.bits == 16 ? 4u : c.bits == 20 ? 5u : 6u) * c.channels;
        check_golden(c, audioconverter::decode_pcm_grouped, audioconverter::encode_pcm_grouped,
                     group_bytes);
    }
}

// The codecs work in whole groups: handed an odd frame count they neither
// read nor write the frame after the last pair. Guard bytes stand after the
// source group and the destination group, guard samples after the planes'
// last pair.
TEST(PcmGrouped, AnOddFrameCountStopsAtTheLastPair) {
    for (const uint8_t bits : {16, 20, 24}) {
        for (const uint8_t channels : {1, 3}) {
            const size_t group = (bits == 16 ? 4u : bits == 20 ? 5u : 6u) * channels;
            // Room for two groups, of which only the first is filled below. A decoder that rounded
            // three frames up to two pairs would still stay inside the buffer, and the error would
            // show as a failed comparison.
            std::vector<uint8_t> source(2 * group, 0xEE);
            // Gives nonzero bytes from 0x11 to 0xFF, starting over after 15; the longest group
            // here is 18 bytes.
            for (size_t k = 0; k < group; ++k) source[k] = uint8_t(0x11 * (k % 15 + 1));
            sample_planes decoded(channels, 4);
            audioconverter::decode_pcm_grouped(decoded.write(), source.data(), 3, channels, bits);
            // The expected result comes from the same decoder given the even count, so this test
            // checks only where it stops; the golden rows check the layout itself.
            sample_planes pair(channels, 2);
            audioconverter::decode_pcm_grouped(pair.write(), source.data(), 2, channels, bits);
            auto expected = pair.interleaved();
            // Frames 2 and 3 must still hold the fill value the planes started with, so decoding
            // even the third frame fails the comparison.
            expected.resize(4u * channels, int32_t(0x5A5A5A5A));  // untouched guard samples
            EXPECT_EQ(decoded.interleaved(), expected)
                << int(bits) << " bits, " << int(channels) << " channels";

            // Four frames are supplied although three are announced, so the frame after the pair
            // exists and holds data that must not show up in the output.
            auto in = sample_planes::random(channels, 4, bits);
            std::vector<uint8_t> encoded(2 * group, 0xEE);
            audioconverter::encode_pcm_grouped(in.read(), encoded.data(), 3, channels, bits);
            std::vector<uint8_t> encoded_pair(group);
            audioconverter::encode_pcm_grouped(in.read(), encoded_pair.data(), 2, channels, bits);
            // Extends the two-frame result with the guard value, so a byte written past the first
            // group makes the vectors differ.
            encoded_pair.resize(2 * group, 0xEE);
            EXPECT_EQ(encoded, encoded_pair)
                << int(bits) << " bits, " << int(channels) << " channels";
        }
    }
}

// Shifts build the bytes lowest first whatever the byte order of the host: 1.0f is 0x3F800000 and
// gives 00 00 80 3F.
std::vector<uint8_t> float_bytes(float f) {
    const auto u = std::bit_cast<uint32_t>(f);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

TEST(Float, EncodesWithTheScaleAndNeverLeavesTheUnitRange) {
    // The rows fit a division by 2^31: 65536 / 2^31 is 2^-15. INT32_MAX has no exact float and
    // rounds to 2^31, which is why it lands on exactly 1.0 and not above.
    const struct {
        int32_t sample;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {INT32_MAX, {0x00, 0x00, 0x80, 0x3F}},  // exactly 1.0
        {INT32_MIN, {0x00, 0x00, 0x80, 0xBF}},  // exactly -1.0
        {1 << 30, float_bytes(0.5f)},
        {32767 * 65536, {0x00, 0xFE, 0x7F, 0x3F}},  // 16-bit full scale: 0.999969482421875
        {65536, {0x00, 0x00, 0x00, 0x38}},          // 16-bit value 1: 2^-15
        {0, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        // With one channel and one frame, the address of the sample serves as a whole plane; the
        // other seven pointers are null.
        const int32_t *planes[8] = {&c.sample};
        std::vector<uint8_t> out(4);
        audioconverter::encode_float(planes, out.data(), 1, 1, 32);
        EXPECT_EQ(out, c.bytes) << c.sample;
    }
}

TEST(Float, DecodesByScalingAndTruncatingAndSaturatesOutsideTheRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The nearest float above 1, which pins the limit: 1.0 itself is still scaled to 2147483646,
    // while this value already saturates to INT32_MAX.
    const float just_above_one = std::nextafter(1.0f, 2.0f);
    // The scale is 2147483646 and the fraction is dropped toward zero. 2^-15 times the scale is
    // just under 65536 and gives 65535; the negative value gives -65535.
    const struct {
        float value;
        int32_t sample;
    } cases[] = {
        {1.0f, 2147483646},
        {-1.0f, -2147483646},
        {0.5f, 1073741823},
        {0.999969482421875f, 2147418110},
        {0x1p-15f, 65535},
        {-0x1p-15f, -65535},
        {-0.0f, 0},
        // Outside -1..1: saturated to the internal range, NaN as 0.
        {just_above_one, INT32_MAX},
        {-just_above_one, INT32_MIN},
        {1e30f, INT32_MAX},
        {-1e30f, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {nan, 0},
        {-nan, 0},
    };
    for (const auto &c : cases) {
        const auto bytes = float_bytes(c.value);
        // Starts at a value no row expects, so the rows expecting 0 pass only if the decoder
        // really stores it.
        int32_t sample = 12345;
        int32_t *planes[8] = {&sample};
        audioconverter::decode_float(planes, bytes.data(), 1, 1, 32);
        EXPECT_EQ(sample, c.sample) << c.value;
    }
    // A signalling NaN and a NaN with payload bits are NaNs too.
    for (uint32_t pattern : {0x7F800001u, 0xFFBFFFFFu, 0x7FC12345u}) {
        // Taken straight from the bit pattern, because on some processors passing a signalling NaN
        // through a float variable turns it into a quiet one.
        const uint8_t bytes[4] = {uint8_t(pattern), uint8_t(pattern >> 8), uint8_t(pattern >> 16),
                                  uint8_t(pattern >> 24)};
        int32_t sample = 12345;
        int32_t *planes[8] = {&sample};
        audioconverter::decode_float(planes, bytes, 1, 1, 32);
        EXPECT_EQ(sample, 0) << std::hex << pattern;
    }
}

// A value written as float and read back at 16 or 24 bits comes back one
// step lower when positive and unchanged otherwise: the scale is 2^31 - 2 and
// decoding truncates.
TEST(Float, IntegerRoundTripLosesOneStepOnPositiveValues) {
    for (unsigned bits : {16u, 24u}) {
        const int32_t lowest = -(1 << (bits - 1));
        const int32_t highest = (1 << (bits - 1)) - 1;
        // All 65536 values are tried at 16 bits; at 24 bits every 97th, about 173,000 instead of
        // 16.7 million.
        const int32_t stride = bits == 16 ? 1 : 97;
        std::vector<int32_t> values;
        for (int32_t v = lowest; v <= highest; v += stride) values.push_back(v);
        // At 24 bits the stride steps over the highest value, 1 and 0, so they are added by hand;
        // at 16 bits they are harmless repeats.
        values.push_back(highest);
        values.push_back(1);
        values.push_back(0);

        for (auto &s : values) s = int32_t(uint32_t(s) << (32 - bits));  // left-justified
        auto in = sample_planes::of(1, values);
        std::vector<uint8_t> bytes(values.size() * 4);
        audioconverter::encode_float(in.read(), bytes.data(), in.frames(), 1, 32);
        sample_planes out(1, in.frames());
        audioconverter::decode_float(out.write(), bytes.data(), in.frames(), 1, 32);
        const auto decoded = out.interleaved();
        for (size_t k = 0; k < values.size(); ++k) {
            const int32_t v = values[k] >> (32 - bits);
            // The right shift rounds down, not toward zero, which is what separates the signs. At
            // 16 bits, 1 is decoded as 65535 and shifts to 0, while -1 is decoded as -65535 and
            // shifts back to -1.
            const int32_t back = decoded[k] >> (32 - bits);  // truncation to the depth
            ASSERT_EQ(back, v > 0 ? v - 1 : v) << bits << " bits, value " << v;
        }
    }
}

// Encoding then decoding keeps the top `bits` of every sample and clears the
// rest, for every depth and channel count; decoding then encoding gives back
// the same bytes.
TEST(Codecs, RoundTripsKeepTheBitsOfTheDepth) {
    const struct {
        const char *name;
        decode_fn decode;
        encode_fn encode;
    } codecs[] = {
        {"big-endian", audioconverter::decode_pcm_be, audioconverter::encode_pcm_be},
        {"grouped", audioconverter::decode_pcm_grouped, audioconverter::encode_pcm_grouped},
    };
    // Moves on with every combination, so each codec, depth and channel count gets its own input.
    uint32_t seed = 1;
    for (const auto &codec : codecs) {
        for (uint8_t bits : {16, 20, 24}) {
            for (uint8_t ch = 1; ch <= 8; ++ch) {
                // Even, because the grouped codec handles whole pairs and would leave an odd last
                // frame out.
                const uint32_t frames = 38;
                auto in = sample_planes::random(ch, frames, seed++);
                // The layouts differ in size only at 20 bits: for one channel the plain one takes
                // 38 * 3 = 114 bytes, the grouped one 38 * 20 / 8 = 95. The division is exact for
                // every channel count, as two frames of 20 bits make 5 bytes per channel.
                const size_t bytes = codec.decode == audioconverter::decode_pcm_be
                                         ? frames * ch * (bits == 16 ? 2u : 3u)
                                         : frames * ch * bits / 8u;
                std::vector<uint8_t> encoded(bytes);
                codec.encode(in.read(), encoded.data(), frames, ch, bits);
                sample_planes out(ch, frames);
                codec.decode(out.write(), encoded.data(), frames, ch, bits);
                EXPECT_EQ(out.interleaved(), in.interleaved_top(bits))
                    << codec.name << ", " << int(bits) << " bits, " << int(ch) << " channels";
                std::vector<uint8_t> again(bytes);
                // Encodes the decoded samples, whose low bits are now clear. Equal bytes show that
                // the bits below the depth had no influence on the first encoding, for instance
                // through rounding.
                codec.encode(out.read(), again.data(), frames, ch, bits);
                EXPECT_EQ(again, encoded)
                    << codec.name << ", " << int(bits) << " bits, " << int(ch) << " ch";
            }
        }
    }
}

}  // namespace
