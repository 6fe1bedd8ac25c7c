// Size arithmetic of every format and the little-endian PCM codec.
#include <gtest/gtest.h>

#include <random>

#include "formats/formats.h"
#include "test_host.h"

namespace {

// One row of a size table. `count` is in bytes when frames are expected and in frames when bytes
// are expected.
struct size_case {
    uint32_t count;
    uint8_t format, channels, bits;
    uint32_t expected;
};

TEST(SizeArithmetic, BytesToFrames) {
    // Bytes become bits and are divided by the bits of a frame, rounding down. Format 3 stores a
    // 20-bit sample in 3 bytes, so 1000 / 6 gives 166. Format 2 counts whole pairs of frames: 100
    // bytes of 3 channels at 24 bits hold 5 pairs of 18 bytes, hence 10 frames and not 11. Format
    // 4 adds 4 bits to each sample: 8000 / (2 * 20) is 200, and with 0 bits the divisor is still 2
    // * 4, which gives 1000.
    const size_case cases[] = {
        {1000, 1, 2, 16, 250},
        {1000, 2, 2, 20, 200},
        {1000, 3, 2, 20, 166},
        {1000, 3, 2, 16, 250},
        {13, 3, 1, 24, 4},
        {100, 2, 3, 24, 10},
        {1000, 4, 2, 16, 200},
        {1000, 5, 2, 32, 125},
        {1000, 7, 2, 16, 250},
        {999, 1, 3, 8, 333},
        {0, 1, 2, 16, 0},
        // Outside the domain of the formulas: no division by zero.
        {1000, 1, 0, 16, 0},
        {1000, 1, 2, 0, 0},
        {1000, 4, 0, 16, 0},
        {1000, 4, 2, 0, 1000},
        // 32-bit arithmetic wraps as documented: 2^29 bytes * 8 is 2^32.
        {1u << 29, 1, 1, 8, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audioConverterBytesToSamples(c.count, c.format, c.channels, c.bits), c.expected)
            << c.count << " bytes, format " << int(c.format) << ", " << int(c.channels) << " ch, "
            << int(c.bits) << " bits";
}

TEST(SizeArithmetic, FramesToBytes) {
    // Format 4 adds a 4-byte header to the payload: 10 * 2 * 20 / 8 + 4 is 54, and zero frames
    // still cost the 4 bytes. A size ending inside a byte rounds down, so one 20-bit mono sample
    // in format 2 gives 2 bytes, not 3.
    const size_case cases[] = {
        {10, 1, 2, 16, 40},  {10, 2, 2, 20, 50}, {10, 3, 2, 20, 60}, {10, 4, 2, 16, 54},
        {10, 4, 8, 24, 284}, {3, 5, 2, 32, 24},  {1, 2, 1, 20, 2},   {0, 4, 2, 16, 4},
        {10, 1, 0, 16, 0},   {10, 3, 2, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audioConverterSamplesToBytes(c.count, c.format, c.channels, c.bits), c.expected)
            << c.count << " frames, format " << int(c.format);
}

// The converter's own 64-bit forms agree with the exported ones wherever
// those do not wrap.
TEST(SizeArithmetic, WideFormsAgreeWithTheExportedOnes) {
    std::mt19937 random(3);
    // The row is format - 1. Formats with three depths repeat 16 so that each row has four entries
    // for the random pick.
    const uint8_t bits_of[6][4] = {{8, 16, 24, 32},  {16, 20, 24, 16}, {16, 20, 24, 16},
                                   {16, 20, 24, 16}, {32, 32, 32, 32}, {8, 16, 24, 32}};
    for (int i = 0; i < 20000; ++i) {
        const uint8_t format = uint8_t(1 + random() % 6);
        const uint8_t channels = uint8_t(1 + random() % 8);
        const uint8_t bits = bits_of[format - 1][random() % 4];
        // Below 2^29 the product with 8 stays under 2^32, and below 2^22 frames the largest case,
        // 8 channels of 32 bits, stays under 2^30 bits. Larger ranges would let the exported
        // 32-bit forms wrap and differ from the wide ones.
        const uint32_t bytes = random() % (1u << 29);
        const uint32_t frames = random() % (1u << 22);
        EXPECT_EQ(audioconverter::frames_in_bytes(bytes, format, channels, bits),
                  audioConverterBytesToSamples(bytes, format, channels, bits));
        EXPECT_EQ(audioconverter::bytes_of_frames(frames, format, channels, bits),
                  audioConverterSamplesToBytes(frames, format, channels, bits));
    }
}

// Where a format has a plain frame size, the counts are that division and
// that product for every count; the formats the converter mostly sees have
// one (FORMAT_PCM at whole bytes, float), those in pairs, in packets, or
// ending inside a byte have none.
TEST(SizeArithmetic, PlainFrameSizesCountLikeTheRules) {
    std::mt19937 random(4);
    int plain = 0;
    // The loops deliberately include formats, channel counts and depths outside normal use. A size
    // of 0 means the combination has no plain frame size, and it is skipped.
    for (uint8_t format = 0; format <= 6; ++format)
        for (uint8_t channels = 0; channels <= 8; ++channels)
            for (uint8_t bits = 0; bits <= 32; ++bits) {
                const uint32_t size = audioconverter::plain_frame_bytes(format, channels, bits);
                if (size == 0) continue;
                ++plain;
                for (int i = 0; i < 200; ++i) {
                    // The first hundred counts are 0 to 99, which covers zero and, with frames of
                    // at most 32 bytes, every possible remainder. The other hundred are random, in
                    // the same ranges as the test above.
                    const uint64_t bytes = i < 100 ? uint64_t(i) : random() % (1u << 29);
                    const uint64_t frames = i < 100 ? uint64_t(i) : random() % (1u << 22);
                    ASSERT_EQ(audioconverter::frames_in_bytes(bytes, format, channels, bits),
                              bytes / size)
                        << int(format) << " " << int(channels) << " " << int(bits);
                    ASSERT_EQ(audioconverter::bytes_of_frames(frames, format, channels, bits),
                              frames * size)
                        << int(format) << " " << int(channels) << " " << int(bits);
                }
            }
    // Guards against an empty pass: if the function returned 0 too often, the loops would skip
    // nearly everything and still succeed.
    EXPECT_GT(plain, 100);
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_PCM, 2, 16), 4u);
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_PCM, 6, 24), 18u);
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_FLOAT, 6, 32), 24u);
    // A mono 20-bit frame takes 2.5 bytes. The two cases after it would fill whole bytes by their
    // sample bits alone, yet have no plain size because of their pairs and packets.
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_PCM, 1, 20), 0u);
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_PCM_GROUPED, 2, 16), 0u);
    EXPECT_EQ(audioconverter::plain_frame_bytes(FORMAT_AES3, 2, 24), 0u);
}

struct pcm_case {
    uint8_t bits;
    std::vector<uint8_t> encoded;  // frames (0x12345678, 0x7FFFFFFF), (0x9ABCDEF1, -2^31)
};

TEST(Pcm, EncodesTheTopBitsOfEachSample) {
    // 8-bit output is unsigned, so the top byte is shifted by 128: 0x12 becomes 0x92 and 0x9A
    // becomes 0x1A. The deeper formats keep the sign and write the lowest kept byte first, left
    // before right within each frame.
    const pcm_case cases[] = {
        {8, {0x92, 0xFF, 0x1A, 0x00}},
        {16, {0x34, 0x12, 0xFF, 0x7F, 0xBC, 0x9A, 0x00, 0x80}},
        {24, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0xDE, 0xBC, 0x9A, 0x00, 0x00, 0x80}},
        {32,
         {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x7F, 0xF1, 0xDE, 0xBC, 0x9A, 0, 0, 0, 0x80}},
    };
    int32_t left[2] = {0x12345678, int32_t(0x9ABCDEF1)};
    int32_t right[2] = {0x7FFFFFFF, INT32_MIN};
    // Room for 8 channels, of which two are set; the rest stay null, and the channel count passed
    // along says how many are in use.
    const int32_t *planes[8] = {left, right};
    for (const auto &c : cases) {
        std::vector<uint8_t> out(c.encoded.size());
        audioconverter::encode_pcm(planes, out.data(), 2, 2, c.bits);
        EXPECT_EQ(out, c.encoded) << int(c.bits) << " bits";
    }
    // Truncation, not rounding.
    int32_t almost = 0x1234 * 65536 + 0xFFFF;
    // The sample is 0x1234FFFF. Dropping its low 16 bits gives 0x1234, while rounding to nearest
    // would give 0x1235.
    const int32_t *one[8] = {&almost};
    uint8_t out[2];
    audioconverter::encode_pcm(one, out, 1, 1, 16);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x12);
}

TEST(Pcm, DecodesLeftJustified) {
    // Four stereo frames, left and right alternating. Each byte loses 128 and moves to the top 8
    // bits: 0x01 becomes -127 * 2^24, 0x80 becomes silence, and 0x00 becomes -128 * 2^24, which is
    // INT32_MIN.
    const uint8_t bytes8[] = {0x01, 0x02, 0x03, 0x04, 0x80, 0xFF, 0x00, 0x7F};
    int32_t left[4], right[4];
    int32_t *planes[8] = {left, right};
    audioconverter::decode_pcm(planes, bytes8, 4, 2, 8);
    EXPECT_EQ(left[0], -127 * (1 << 24));
    EXPECT_EQ(right[0], -126 * (1 << 24));
    EXPECT_EQ(left[1], -125 * (1 << 24));
    EXPECT_EQ(right[1], -124 * (1 << 24));
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[2], 127 * (1 << 24));
    EXPECT_EQ(left[3], INT32_MIN);

    const uint8_t bytes24[] = {0x01, 0x02, 0x03};
    int32_t one;
    int32_t *mono[8] = {&one};
    audioconverter::decode_pcm(mono, bytes24, 1, 1, 24);
    // The first byte is the lowest, so the value is 0x030201, and the factor 256 leaves the bottom
    // 8 bits zero.
    EXPECT_EQ(one, 0x030201 * 256);

    const uint8_t bytes16[] = {0xFE, 0xFF};
    audioconverter::decode_pcm(mono, bytes16, 1, 1, 16);
    // 0xFFFE must be read as signed -2 before it is scaled; read as unsigned it would be 65534.
    EXPECT_EQ(one, -2 * 65536);
}

// Decoding then encoding at the same depth gives back the same bytes, for
// every depth and channel count.
TEST(Pcm, RoundTripKeepsEveryByte) {
    std::mt19937 random(11);
    for (uint8_t bits : {8, 16, 24, 32}) {
        for (uint8_t ch = 1; ch <= 8; ++ch) {
            // An odd count, so a loop that takes frames in groups of 2, 4 or 8 has some left over
            // to finish singly.
            const uint32_t frames = 61;
            std::vector<uint8_t> in(frames * ch * bits / 8);
            for (auto &b : in) b = uint8_t(random());
            std::vector<std::vector<int32_t>> store(8, std::vector<int32_t>(frames));
            int32_t *planes[8];
            const int32_t *read[8];
            // Both pointer sets name the same storage, so the encoder reads exactly what the
            // decoder wrote.
            for (int c = 0; c < 8; ++c) read[c] = planes[c] = store[c].data();
            audioconverter::decode_pcm(planes, in.data(), frames, ch, bits);
            std::vector<uint8_t> out(in.size());
            audioconverter::encode_pcm(read, out.data(), frames, ch, bits);
            // Equality can be exact because decoding only fills low bits with zeros and encoding
            // at the same depth cuts those same bits off again.
            EXPECT_EQ(out, in) << int(bits) << " bits, " << int(ch) << " channels";
        }
    }
}

}  // namespace
