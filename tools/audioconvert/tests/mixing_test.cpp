// Channel folds end to end: a mono output is the mix of every input
// channel, a fold into mono or a layout up to 5.1 is the ITU-R BS.775 fold
// unless --downmix library asks for the library's matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Measures the weights of channel folds by running the tool on files in which one input channel at
// a time is non-zero. one_channel_at_a_time() builds such a file from a channel map,
// expect_weights() converts it in a temporary directory and compares each segment of the output
// with a table, and the tests supply the tables for the library's matrix and the ITU fold. Two
// further tests look at a full-scale input and at the matrix text that --info prints. Table rows
// follow the input map and columns the output layout, so a map and its tables have to change
// together.
constexpr double h = 0.7071067811865476;
// Long enough for the check to read frame 32 of a segment, with 32 frames of the same level before
// it and 31 after.
constexpr int64_t segment = 64;

const std::vector<int> map_stereo = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
// A channel's position in this list is its index in the interleaved samples and its row in the
// weight tables; the LFE, for one, is index 3.
const std::vector<int> map_51 = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                 SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                 SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
const std::vector<int> map_71 = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                 SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                 SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                                 SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};

// Channel k alone carries a steady half-scale value in frames
// [k * segment, (k + 1) * segment), so one conversion shows every weight.
cli::audio one_channel_at_a_time(const std::vector<int> &map, int32_t value) {
    cli::audio a;
    a.channels = int(map.size());
    // Above two channels the file needs the extensible header, whose channel mask carries the
    // layout that the tool reads back.
    a.format = (a.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
    a.rate = 48000;
    a.map = map;
    // One segment per channel, each frame holding one sample per channel: for 5.1 that is 64 * 6 =
    // 384 frames and 2304 samples. All start at zero, so channel 2 is heard alone in frames 128 to
    // 191.
    a.samples.assign(size_t(segment) * map.size() * map.size(), 0);
    for (int k = 0; k < a.channels; ++k)
        for (int64_t f = k * segment; f < (k + 1) * segment; ++f)
            a.samples[size_t(f * a.channels + k)] = value;
    return a;
}

// weights[k][j]: input channel k into output channel j.
void expect_weights(const std::vector<int> &map, const std::vector<std::string> &options,
                    const std::vector<std::vector<double>> &weights, int expected_format) {
    cli::temp_dir dir;
    const int32_t value = 0x40000000;  // half scale, exact in 24 bits
    cli::write_audio(dir.path("in.wav"), one_channel_at_a_time(map, value));
    std::vector<std::string> args = options;
    args.push_back(dir.path("in.wav"));
    args.push_back(dir.path("out.wav"));
    auto r = run_tool(args);
    // ASSERT leaves only this helper, not the calling test, so a caller's loop goes on with its
    // next case.
    ASSERT_EQ(r.status, 0) << r.err;
    const cli::audio out = cli::read_audio(dir.path("out.wav"));
    EXPECT_EQ(out.format, expected_format);
    // The first row's length sets the expected channel count. A mismatch has to stop here, because
    // the loop below indexes every row by the output's channels.
    ASSERT_EQ(out.channels, int(weights[0].size()));
    for (size_t k = 0; k < map.size(); ++k)
        for (int j = 0; j < out.channels; ++j) {
            // With FC folded into stereo at 0.2929, for example, 0x40000000 becomes about 314.5
            // million, read at frame 2 * 64 + 32 = 160.
            const double expected = value * weights[k][size_t(j)];
            // The middle of the segment; 24-bit output truncates (one LSB is 256).
            EXPECT_NEAR(out.at(int64_t(k) * segment + segment / 2, j), expected, 256.0)
                << "input channel " << k << " into output channel " << j;
        }
}

TEST(Mixing, MonoOutputIsTheMixOfEveryInputChannel) {
    const int mono_wav = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // The library's fold into its centre position, normalised.
    const double t51 = 4 * h + 1.4142135623730951 + 1.0;  // FL FR BL BR, FC, LFE
    // The sums are about 5.2426 for 5.1 and 6.6569 for 7.1. Dividing by them makes the weights of
    // the mono output add up to 1: in 5.1, FL gets 0.7071 / 5.2426 = 0.1349 and the LFE 1 / 5.2426
    // = 0.1907.
    const double t71 = 6 * h + 1.4142135623730951 + 1.0;
    // The ITU fold: Lo + Ro, the LFE dropped, scaled to 1.
    const double i51 = 2 + 4 * h, i71 = 2 + 6 * h;
    // In the ITU sum FC counts twice, once through each side, which gives 2h, and every back or
    // side channel adds h. For 5.1 the total is 2 + 2h + 2h = 4.8284, so FL weighs 0.2071 and FC
    // 0.2929.
    const struct {
        const char *name;
        std::vector<int> map;
        // Null leaves --downmix off the command line, to test the default.
        const char *downmix;
        std::vector<std::vector<double>> weights;
    } cases[] = {
        {"stereo", map_stereo, "library", {{0.5}, {0.5}}},
        {"stereo", map_stereo, nullptr, {{0.5}, {0.5}}},
        {"5.1",
         map_51,
         "library",
         {{h / t51}, {h / t51}, {1.4142135623730951 / t51}, {1 / t51}, {h / t51}, {h / t51}}},
        {"5.1", map_51, nullptr, {{1 / i51}, {1 / i51}, {2 * h / i51}, {0}, {h / i51}, {h / i51}}},
        {"7.1",
         map_71,
         "library",
         {{h / t71},
          {h / t71},
          {1.4142135623730951 / t71},
          {1 / t71},
          {h / t71},
          {h / t71},
          {h / t71},
          {h / t71}}},
        {"7.1",
         map_71,
         nullptr,
         {{1 / i71}, {1 / i71}, {2 * h / i71}, {0}, {h / i71}, {h / i71}, {h / i71}, {h / i71}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.downmix ? " library" : " default"));
        // Both spellings of a mono target must give the same weights. The first element names its
        // type because the list's element type is deduced from it; the second, a bare braced list,
        // is converted to it.
        for (const std::vector<std::string> &target :
             {std::vector<std::string>{"--channels", "1"}, {"--layout", "mono"}}) {
            std::vector<std::string> options = target;
            if (c.downmix) options.insert(options.end(), {"--downmix", c.downmix});
            expect_weights(c.map, options, c.weights, mono_wav);
        }
    }
}

// Every target layout up to 5.1, by default and with --downmix itu.
TEST(Mixing, ItuFoldsIntoEveryLayoutUpTo51) {
    const int extensible = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    // In 2.1 the left output is FL + h FC + h BL, in total 2.4142; 3.1 and 3.0 have a centre of
    // their own, which leaves FL + h BL, in total 1.7071.
    const double s21 = 1 + 2 * h, s31 = 1 + h;  // the largest output's weights, scaled to 1
    // Scaling divides the whole table, LFE included, but only for the targets without a surround
    // pair. The others keep their levels even where an output's weights exceed 1, as with FL + h
    // FC in quad. The LFE goes through when the target has one and is dropped when it has none.
    const struct {
        const char *name;
        std::vector<int> map;
        const char *layout;
        std::vector<std::vector<double>> weights;  // input channel -> output channels
    } cases[] = {
        // Levels kept: the side pair joins the back pair in the surrounds.
        {"7.1 to 5.1",
         map_71,
         "5.1",
         {{1, 0, 0, 0, 0, 0},
          {0, 1, 0, 0, 0, 0},
          {0, 0, 1, 0, 0, 0},
          {0, 0, 0, 1, 0, 0},
          {0, 0, 0, 0, h, 0},
          {0, 0, 0, 0, 0, h},
          {0, 0, 0, 0, h, 0},
          {0, 0, 0, 0, 0, h}}},
        {"7.1 to 5.0",
         map_71,
         "5.0",
         {{1, 0, 0, 0, 0},
          {0, 1, 0, 0, 0},
          {0, 0, 1, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, h, 0},
          {0, 0, 0, 0, h},
          {0, 0, 0, h, 0},
          {0, 0, 0, 0, h}}},
        {"5.1 to 4.1",
         map_51,
         "4.1",
         {{1, 0, 0, 0, 0},
          {0, 1, 0, 0, 0},
          {h, h, 0, 0, 0},
          {0, 0, 1, 0, 0},
          {0, 0, 0, 1, 0},
          {0, 0, 0, 0, 1}}},
        {"5.1 to quad",
         map_51,
         "quad",
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {h, h, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"5.1 to 3.1",
         map_51,
         "3.1",
         {{1 / s31, 0, 0, 0},
          {0, 1 / s31, 0, 0},
          {0, 0, 1 / s31, 0},
          {0, 0, 0, 1 / s31},
          {h / s31, 0, 0, 0},
          {0, h / s31, 0, 0}}},
        {"5.1 to 3.0",
         map_51,
         "3.0",
         {{1 / s31, 0, 0},
          {0, 1 / s31, 0},
          {0, 0, 1 / s31},
          {0, 0, 0},
          {h / s31, 0, 0},
          {0, h / s31, 0}}},
        {"5.1 to 2.1",
         map_51,
         "2.1",
         {{1 / s21, 0, 0},
          {0, 1 / s21, 0},
          {h / s21, h / s21, 0},
          {0, 0, 1 / s21},
          {h / s21, 0, 0},
          {0, h / s21, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No --downmix here and an explicit itu on the next line: one table serves both, so the
        // default for these layouts cannot drift from the named fold.
        expect_weights(c.map, {"--layout", c.layout}, c.weights, extensible);
        expect_weights(c.map, {"--downmix", "itu", "--layout", c.layout}, c.weights, extensible);
    }
}

TEST(Mixing, ItuDownmixFoldsCentreAndSurroundsAtMinus3dB) {
    // The format value holds no channel count, so the mono case shares it with the stereo ones.
    const int stereo_wav = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // The sums are 2.4142 and 3.1213. 7.1 has one more h because the side channel joins the back
    // channel on its side.
    const double t51 = 1 + 2 * h, t71 = 1 + 3 * h;  // the largest output's weights, scaled to 1
    const struct {
        const char *name;
        std::vector<int> map;
        std::vector<std::string> options;
        std::vector<std::vector<double>> weights;
    } cases[] = {
        {"5.1 to stereo",
         map_51,
         {"--downmix", "itu", "-c", "2"},
         {{1 / t51, 0}, {0, 1 / t51}, {h / t51, h / t51}, {0, 0}, {h / t51, 0}, {0, h / t51}}},
        {"7.1 to stereo",
         map_71,
         {"--downmix", "itu", "-c", "2"},
         {{1 / t71, 0},
          {0, 1 / t71},
          {h / t71, h / t71},
          {0, 0},
          {h / t71, 0},
          {0, h / t71},
          {h / t71, 0},
          {0, h / t71}}},
        // Mono adds the two sides: FL + FR + 2h FC + h (BL + BR), the LFE dropped.
        {"5.1 to mono",
         map_51,
         {"--downmix", "itu", "-c", "1"},
         {{1 / (2 + 4 * h)},
          {1 / (2 + 4 * h)},
          {2 * h / (2 + 4 * h)},
          {0},
          {h / (2 + 4 * h)},
          {h / (2 + 4 * h)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_weights(c.map, c.options, c.weights, stereo_wav);
    }
}

TEST(Mixing, ItuDownmixOfAFullScaleInputDoesNotClip) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    in.rate = 48000;
    in.channels = 6;
    in.map = map_51;
    // The largest positive 16-bit sample, in the upper half of the 32-bit value, on all six
    // channels for 100 frames. Without the scaling the left output would reach 2.4142 times full
    // scale.
    in.samples.assign(6 * 100, int32_t(0x7FFF0000));
    cli::write_audio(dir.path("in.wav"), in);
    auto r = run_tool({"--downmix", "itu", "-c", "2", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const cli::audio out = cli::read_audio(dir.path("out.wav"));
    // FL + h FC + h BL, scaled by 1 / (1 + 2h): just below full scale.
    EXPECT_NEAR(out.at(50, 0), double(0x7FFF0000), 65536.0 * 2);
    // Together with the tolerance above, this confines the sample to the range from 0x7FFD0000 to
    // 0x7FFF0000.
    EXPECT_LE(out.at(50, 0), 0x7FFF0000);
}

TEST(Mixing, InfoNamesTheMatrixAndItsWeights) {
    cli::temp_dir dir;
    // The expected lines follow from the 5.1 layout, so the level of the samples does not matter.
    cli::write_audio(dir.path("in.wav"), one_channel_at_a_time(map_51, 1 << 20));
    // The library's stereo weights are scaled by the sum of their magnitudes, 1 + 4h = 3.8284: FL
    // gets 1 / 3.8284 = 0.2612 and the others 0.7071 / 3.8284 = 0.1847. The back channels enter FL
    // negatively and FR positively.
    const struct {
        std::vector<std::string> options;
        // Most strings end in a newline after the last term, so an extra term such as the LFE
        // would break the match.
        std::vector<std::string> lines;
    } cases[] = {
        {{"-c", "2", "--downmix", "library"},
         {"channels:  mixing, through the library's matrix built from the two layouts\n",
          "FL = 0.2612 FL + 0.1847 FC + 0.1847 LFE - 0.1847 BL - 0.1847 BR\n",
          "FR = 0.2612 FR + 0.1847 FC + 0.1847 LFE + 0.1847 BL + 0.1847 BR\n"}},
        {{"-c", "2"},
         {"channels:  mixing, through the ITU-R BS.775 fold (the default for a fold; --downmix "
          "library takes the library's matrix)\n",
          "FL = 0.4142 FL + 0.2929 FC + 0.2929 BL\n", "FR = 0.4142 FR + 0.2929 FC + 0.2929 BR\n"}},
        {{"-c", "2", "--downmix", "itu"},
         {"channels:  mixing, through the ITU-R BS.775 fold (--downmix itu)\n",
          "FL = 0.4142 FL + 0.2929 FC + 0.2929 BL\n"}},
        {{"-c", "1", "--downmix", "library"},
         {"mixing, through the library's matrix built from the two layouts, into one channel\n",
          "mono = 0.1349 FL + 0.1349 FR + 0.2698 FC + 0.1907 LFE + 0.1349 BL + 0.1349 BR\n"}},
        {{"-c", "1"}, {"mono = 0.2071 FL + 0.2071 FR + 0.2929 FC + 0.1464 BL + 0.1464 BR\n"}},
        {{"--layout", "quad"},
         {"FL = 1.0000 FL + 0.7071 FC\n", "FR = 1.0000 FR + 0.7071 FC\n", "BL = 1.0000 BL\n",
          "BR = 1.0000 BR\n"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.path("in.wav"));
        args.push_back(dir.path("out.wav"));
        auto r = run_tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
    }
    // No ITU fold into a pair without the fronts: refused when asked for,
    // the library's matrix by default.
    auto r =
        run_tool({"--downmix", "itu", "--layout", "0x0C", dir.path("in.wav"), dir.path("out.wav")});
    // The mask 0x0C holds FC (0x04) and LFE (0x08). Status 2 stands for options that are refused,
    // before any output is expected.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--downmix itu folds into mono or a layout up to 5.1 with the front pair"),
              std::string::npos)
        << r.err;
    r = run_tool({"--info", "--layout", "0x0C", dir.path("in.wav"), dir.path("out.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("through the library's matrix"), std::string::npos) << r.out;
}

}  // namespace
