// Conversions end to end: files and raw streams in, results read back
// through libsndfile and compared with what the library promises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cli_harness.h"

namespace {

using cli::audio;
using cli::run_tool;

// Writes generated audio into a temporary directory, runs the tool on it as a child process and
// compares what comes back with values worked out in the test. Samples are integers left-justified
// in 32 bits on both sides, so files of different depths compare directly. Each test owns its
// directory and shares no state with the others. The exit status is asserted before an output is
// opened, so a failed run ends the test with the tool's own message. Comparisons are exact except
// after a change of rate, where length is fixed but frequency and level have tolerances.
audio make_audio(int format, int rate, int channels, std::vector<int32_t> samples,
                 std::vector<int> map = {}) {
    audio a;
    a.format = format;
    a.rate = rate;
    a.channels = channels;
    a.samples = std::move(samples);
    a.map = std::move(map);
    return a;
}

// Streamed into the status assertions, so that a failing run shows why the tool gave up and not
// just its number.
std::string ok_message(const cli::run_result &r) {
    return "status " + std::to_string(r.status) + ", stderr: " + r.err;
}

// Going from 16 to 24 bits only appends zero bits: 0x1234 is held as 0x12340000 at either depth,
// so the samples must match the input unchanged.
TEST(Conversion, PassThroughKeepsEverySampleInEveryFileType) {
    cli::temp_dir dir;
    const audio in =
        make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, cli::noise(2 * 1000, 16, 1));
    cli::write_audio(dir.path("in.wav"), in);
    // No output type is given on the command line; the suffix of the name alone selects the
    // container.
    const struct {
        const char *name;
        int major;
    } cases[] = {{"out.wav", SF_FORMAT_WAV}, {"out.aiff", SF_FORMAT_AIFF},
                 {"out.caf", SF_FORMAT_CAF}, {"out.flac", SF_FORMAT_FLAC},
                 {"out.w64", SF_FORMAT_W64}, {"out.rf64", SF_FORMAT_RF64},
                 {"out.au", SF_FORMAT_AU}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run_tool({"--bits", "24", dir.path("in.wav"), dir.path(c.name)});
        ASSERT_EQ(r.status, 0) << ok_message(r);
        EXPECT_EQ(r.err, "");
        const audio out = cli::read_audio(dir.path(c.name));
        // The format word packs container and sample encoding together, so each is masked out and
        // checked by itself.
        EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        EXPECT_EQ(out.rate, 48000);
        EXPECT_EQ(out.samples, in.samples);
    }
}

// Without dither (the default for 16 bits or fewer), fewer bits truncate;
// 24 bits are never dithered unasked.
TEST(Conversion, FewerBitsTruncateAndMoreBitsKeepTheValue) {
    cli::temp_dir dir;
    // `kept` is the mask of bits that survive. Going from 24 to 16 bits, 0x12345600 becomes
    // 0x12340000. Masking rounds down, not toward zero: 0xFFFFFF00, which is -1 at 24 bits,
    // becomes 0xFFFF0000, which is -1 at 16 bits. The 8 to 32 bit case keeps everything.
    const struct {
        int in_subtype;
        unsigned in_bits;
        const char *out_bits;
        uint32_t kept;
    } cases[] = {{SF_FORMAT_PCM_24, 24, "16", 0xFFFF0000u},
                 {SF_FORMAT_PCM_16, 16, "8", 0xFF000000u},
                 {SF_FORMAT_PCM_32, 32, "24", 0xFFFFFF00u},
                 {SF_FORMAT_PCM_U8, 8, "32", 0xFFFFFFFFu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out_bits);
        const audio in =
            make_audio(SF_FORMAT_WAV | c.in_subtype, 44100, 2, cli::noise(2 * 777, c.in_bits, 7));
        cli::write_audio(dir.path("in.wav"), in);
        std::vector<std::string> args = {"-b", c.out_bits, dir.path("in.wav"), dir.path("out.wav")};
        // The 24-bit case runs without the option on purpose: if dither were applied by default
        // there, the exact comparison below would fail. The option goes in front so that the two
        // file names stay last.
        if (std::string(c.out_bits) != "24") args.insert(args.begin(), {"--dither", "none"});
        auto r = run_tool(args);
        ASSERT_EQ(r.status, 0) << ok_message(r);
        const audio out = cli::read_audio(dir.path("out.wav"));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        for (size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_EQ(uint32_t(out.samples[i]), uint32_t(in.samples[i]) & c.kept) << "sample " << i;
    }
}

TEST(Conversion, RawStreamsPassThroughStandardInputAndOutput) {
    cli::temp_dir dir;
    // A stereo 16-bit frame takes 4 bytes, so 10001 bytes are 2500 whole frames and one byte over.
    std::vector<uint8_t> bytes(10001);
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats; a swapped,
    // dropped or shifted byte shows up in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    cli::write_bytes(dir.path("in.raw"), bytes);
    cli::run_options from_file;
    from_file.stdin_path = dir.path("in.raw");
    // Raw input has no header, so encoding, depth, rate and channel count must all be given. No
    // output type is named, and the result is expected to be bare PCM as well, without a header in
    // front.
    auto r = run_tool({"--in-format", "pcm", "--in-bits", "16", "--in-rate", "48000",
                       "--in-channels", "2", "-", "-"},
                      from_file);
    ASSERT_EQ(r.status, 0) << ok_message(r);
    // The byte of the incomplete last frame is never written.
    EXPECT_EQ(r.out, std::string(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(r.err, "");
}

TEST(Conversion, FilesThroughPipes) {
    cli::temp_dir dir;
    const audio in =
        make_audio(SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100, 2, cli::noise(2 * 5000, 16, 31));
    cli::write_audio(dir.path("in.caf"), in);
    cli::run_options piped;
    piped.stdin_path = dir.path("in.caf");
    piped.stdin_through_pipe = true;
    // A CAF from a pipe is read to its end first; a WAV to standard output is
    // completed in a temporary file and copied out.
    auto r = run_tool({"--bits", "24", "-", "-"}, piped);
    ASSERT_EQ(r.status, 0) << ok_message(r);
    // The captured output is a complete binary file held in a string; it goes to disk because
    // read_audio takes a path.
    cli::write_bytes(dir.path("out.wav"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    const audio out = cli::read_audio(dir.path("out.wav"));
    EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    EXPECT_EQ(out.samples, in.samples);
}

TEST(Conversion, FileToRawPcmGivesLittleEndianSampleBytes) {
    cli::temp_dir dir;
    // AIFF stores its samples big-endian, so this input also shows that the byte order of the
    // source does not leak into the raw output.
    const audio in =
        make_audio(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2, cli::noise(2 * 500, 24, 3));
    cli::write_audio(dir.path("in.aiff"), in);
    auto r = run_tool({dir.path("in.aiff"), dir.path("out.raw")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    // Without --bits the output keeps the 24 bits of the input. The lowest of the 32 bits' four
    // bytes is padding and is skipped: 0x12345600 gives 0x56, 0x34, 0x12.
    std::vector<uint8_t> expected;
    for (int32_t s : in.samples)
        for (int shift : {8, 16, 24}) expected.push_back(uint8_t(uint32_t(s) >> shift));
    EXPECT_EQ(cli::read_bytes(dir.path("out.raw")), expected);
}

TEST(Conversion, BigEndianRawRoundTrip) {
    cli::temp_dir dir;
    const audio in =
        make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, cli::noise(2 * 600, 16, 5));
    cli::write_audio(dir.path("in.wav"), in);
    auto r = run_tool({"--out-format", "pcm-be", dir.path("in.wav"), dir.path("be.raw")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    // The bytes are checked before the way back is tried, because a round trip alone would also
    // pass if writing and reading shared the same wrong order. 0x12340000 must give 0x12, 0x34.
    std::vector<uint8_t> expected;
    for (int32_t s : in.samples) {
        expected.push_back(uint8_t(uint32_t(s) >> 24));
        expected.push_back(uint8_t(uint32_t(s) >> 16));
    }
    EXPECT_EQ(cli::read_bytes(dir.path("be.raw")), expected);

    // The raw file says nothing about itself, so the parameters of the first run are repeated here
    // by hand; a different depth or channel count would cut the bytes into other frames.
    r = run_tool({"--in-format", "pcm-be", "--in-bits", "16", "--in-rate", "48000", "--in-channels",
                  "2", dir.path("be.raw"), dir.path("back.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    EXPECT_EQ(cli::read_audio(dir.path("back.wav")).samples, in.samples);
}

TEST(Conversion, Aes3RawRoundTrip) {
    cli::temp_dir dir;
    // 3000 frames do not divide evenly into packets of 585, so the run covers both full packets
    // and a short last one: 5 x 585 = 2925, which leaves 75.
    const audio in =
        make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, cli::noise(2 * 3000, 24, 9));
    cli::write_audio(dir.path("in.wav"), in);
    auto r = run_tool({"--out-format", "aes3", dir.path("in.wav"), dir.path("out.aes3")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    // Writes of at most 4096 payload bytes: 585 stereo 24-bit frames (4095
    // bytes) per packet, five of them and one of the last 75 frames.
    const std::vector<uint8_t> packets = cli::read_bytes(dir.path("out.aes3"));
    // A stereo 24-bit frame takes 7 bytes here, one more than its bare samples: 585 x 7 = 4095 and
    // 75 x 7 = 525. Another 7 bytes would exceed the limit of 4096. Each packet adds a header of 4
    // bytes.
    ASSERT_EQ(packets.size(), 5u * (4 + 4095) + (4 + 525));
    // The first two header bytes, read as the big-endian number 0x0FFF, equal the 4095 payload
    // bytes of a full packet.
    EXPECT_EQ(std::vector<uint8_t>(packets.begin(), packets.begin() + 4),
              (std::vector<uint8_t>{0x0F, 0xFF, 0x00, 0x20}));

    r = run_tool({"--in-format", "aes3", "--in-bits", "24", "--in-rate", "48000", "--in-channels",
                  "2", dir.path("out.aes3"), dir.path("back.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio back = cli::read_audio(dir.path("back.wav"));
    EXPECT_EQ(back.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    EXPECT_EQ(back.samples, in.samples);
}

TEST(Conversion, FloatSamplesUseTheLibrarysScale) {
    cli::temp_dir dir;
    std::vector<int32_t> samples = cli::noise(2 * 400, 24, 11);
    // The two ends of the 24-bit range are set by hand, since noise need not reach them, and they
    // are where a wrong scale or an overflow shows first.
    samples[0] = 0x7FFFFF00;
    samples[1] = int32_t(0x80000000u);
    const audio in = make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, samples);
    cli::write_audio(dir.path("in.wav"), in);
    auto r = run_tool({"--float", dir.path("in.wav"), dir.path("float.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio as_float = cli::read_audio(dir.path("float.wav"));
    EXPECT_EQ(as_float.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    const std::vector<float> floats = cli::read_float_samples(dir.path("float.wav"));
    ASSERT_EQ(floats.size(), samples.size());
    // The division is done in double and rounded to float once, which makes exact equality
    // possible. The lowest sample, -2147483648, gives a quotient just beyond -1 that rounds to
    // -1.0f.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(floats[i], float(double(samples[i]) / 2147483646.0)) << "sample " << i;

    // Back to 24 bits: float input is scaled and truncated by the library.
    r = run_tool({"--bits", "24", dir.path("float.wav"), dir.path("back.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio back = cli::read_audio(dir.path("back.wav"));
    ASSERT_EQ(back.samples.size(), samples.size());
    // The result is compared with the scaled floats, not with the original samples, because the
    // round trip may lose a step. 0x7FFFFF00 becomes the float 1 - 2^-23; scaled back and
    // truncated that is 2147483390, or 0x7FFFFEFE, and the mask leaves 0x7FFFFE00. The lowest
    // sample does return unchanged.
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t s = int32_t(double(floats[i]) * 2147483646.0);
        ASSERT_EQ(back.samples[i], int32_t(uint32_t(s) & 0xFFFFFF00u)) << "sample " << i;
    }
}

TEST(Conversion, RateChangeGivesFloorOfNTimesLOverMAndKeepsTheSine) {
    cli::temp_dir dir;
    // Each input lasts a fifth of a second, so the expected count is also the output rate / 5.
    // From 48000 to 44100 Hz the ratio is 147 / 160, and 9600 x 147 / 160 = 8820.
    const struct {
        int in_rate;
        const char *out_rate;
        int64_t expected_frames;  // floor(N x L / M) for N = in_rate / 5
    } cases[] = {{48000, "44100", 8820},
                 {44100, "48000", 9600},
                 {48000, "16000", 3200},
                 {32000, "44100", 8820}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out_rate);
        const int64_t frames = c.in_rate / 5;
        // The channels carry different frequencies, so swapped or mixed channels fail the
        // frequency checks below.
        const audio in = make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_24, c.in_rate, 2,
                                    cli::sines(frames, 2, c.in_rate, {1000.0, 1500.0}, 0.5, 24));
        cli::write_audio(dir.path("in.wav"), in);
        auto r = run_tool({"--rate", c.out_rate, dir.path("in.wav"), dir.path("out.wav")});
        ASSERT_EQ(r.status, 0) << ok_message(r);
        const audio out = cli::read_audio(dir.path("out.wav"));
        ASSERT_EQ(out.frames(), c.expected_frames);
        EXPECT_EQ(out.rate, std::atoi(c.out_rate));
        // Only the middle half is measured, since a resampling filter sees silence beyond either
        // end and distorts the sine there. For 8820 frames this is 2205 to 6615.
        const int64_t from = out.frames() / 4, to = out.frames() * 3 / 4;
        EXPECT_NEAR(cli::frequency_of(out, 0, from, to), 1000.0, 2.0);
        EXPECT_NEAR(cli::frequency_of(out, 1, from, to), 1500.0, 3.0);
        // A sine of amplitude 0.5 has an rms of 0.5 / sqrt(2), about 0.354. The tolerance of 0.1
        // dB allows a deviation of roughly 1.2 percent.
        const double level_db =
            20.0 * std::log10(cli::rms_of(out, 0, from, to) / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(level_db, 0.0, 0.1);
    }
}

TEST(Conversion, DiscardTailDropsWhatTheResamplerHolds) {
    cli::temp_dir dir;
    const audio in = make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                cli::sines(9600, 1, 48000, {440.0}, 0.5, 16));
    cli::write_audio(dir.path("in.wav"), in);
    auto r =
        run_tool({"--rate", "44100", "--discard-tail", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio out = cli::read_audio(dir.path("out.wav"));
    // 9600 frames would give 8820 at this ratio if the tail were kept. The exact shortfall is left
    // open; the output must merely be shorter and not empty.
    EXPECT_GT(out.frames(), 0);
    EXPECT_LT(out.frames(), 8820);
}

// 5.1 to stereo with the library's built matrix, 0x3F -> 0x03: each output
// is the sum over the input planes in order, truncated toward zero.
TEST(Conversion, Downmix51FollowsTheLibrarysMatrix) {
    cli::temp_dir dir;
    // Indexed by output, then input, in the channel order of the map below. The left output
    // subtracts both rear channels and the right one adds them. The absolute weights of a row add
    // up to about 1, which keeps the mix within full scale.
    const double weights[2][6] = {{0.2612038749637415, 0.0, 0.18469903125906467,
                                   0.18469903125906464, -0.18469903125906467, -0.18469903125906467},
                                  {0.0, 0.2612038749637415, 0.18469903125906467,
                                   0.18469903125906464, 0.18469903125906467, 0.18469903125906467}};
    // The extensible WAV header is used because it carries the speaker positions; the plain one
    // has no place for the map.
    const audio in =
        make_audio(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 48000, 6, cli::noise(6 * 2000, 24, 13),
                   {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT});
    cli::write_audio(dir.path("in.wav"), in);
    // 32 output bits keep the whole integer part of each sum; a smaller depth would cut it and
    // hide small errors in the weights.
    auto r = run_tool({"--downmix", "library", "--channels", "2", "--bits", "32",
                       dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio out = cli::read_audio(dir.path("out.wav"));
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.frames(), 2000);
    for (int64_t f = 0; f < 2000; ++f)
        for (int c = 0; c < 2; ++c) {
            double sum = 0.0;
            // The order of the additions is part of the expectation: floating-point sums depend on
            // it, and a difference in the last bit can move the truncated result by one.
            for (int i = 0; i < 6; ++i) sum = sum + double(in.at(f, i)) * weights[c][i];
            ASSERT_EQ(out.at(f, c), int32_t(sum)) << "frame " << f << " channel " << c;
        }
}

TEST(Conversion, MatrixFileMixesWithTheGivenWeights) {
    cli::temp_dir dir;
    const audio in =
        make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, cli::noise(2 * 1000, 16, 17));
    cli::write_audio(dir.path("in.wav"), in);
    std::string matrix = "# rows: input positions, columns: output positions\n";
    // The file holds all 8 x 8 positions even though two inputs and one output are in use. Rows
    // are inputs here, the reverse of the weights table in the downmix test.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c)
            matrix += r == 0 && c == 0 ? "0.25 " : r == 1 && c == 0 ? "0.75 " : "0 ";
        matrix += "\n";
    }
    cli::write_text(dir.path("matrix.txt"), matrix);
    auto r = run_tool({"--layout", "mono", "--bits", "32", "--matrix", dir.path("matrix.txt"),
                       dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio out = cli::read_audio(dir.path("out.wav"));
    ASSERT_EQ(out.channels, 1);
    ASSERT_EQ(out.frames(), 1000);
    for (int64_t f = 0; f < 1000; ++f) {
        // 16-bit samples are multiples of 65536 when left-justified, so both products are whole
        // numbers and the cast drops nothing.
        const double sum = (0.0 + double(in.at(f, 0)) * 0.25) + double(in.at(f, 1)) * 0.75;
        ASSERT_EQ(out.at(f, 0), int32_t(sum)) << "frame " << f;
    }
}

TEST(Conversion, OrderMapsPlaceTheChannels) {
    cli::temp_dir dir;
    // The lists used below are indexed by position, with FL, FR, FC as 1, 2, 3, and each entry is
    // a channel number counted from 1. So 2,3,1 puts FL in channel 2, FR in 3 and FC in 1. Neither
    // list is its own inverse, so reading them the other way round would give a different result.
    const audio in =
        make_audio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 3, cli::noise(3 * 100, 16, 19));
    cli::write_audio(dir.path("in.wav"), in);
    // The input frame carries positions (FC, FL, FR); the output frame (FR, FC, FL).
    auto r = run_tool(
        {"--in-order", "2,3,1", "--out-order", "3,1,2", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << ok_message(r);
    const audio out = cli::read_audio(dir.path("out.wav"));
    ASSERT_EQ(out.frames(), 100);
    for (int64_t f = 0; f < 100; ++f) {
        // Output channel 0 is FR, which the input holds in channel 2; the next two lines follow FC
        // and FL in the same way.
        EXPECT_EQ(out.at(f, 0), in.at(f, 2));
        EXPECT_EQ(out.at(f, 1), in.at(f, 0));
        EXPECT_EQ(out.at(f, 2), in.at(f, 1));
    }
}

}  // namespace
