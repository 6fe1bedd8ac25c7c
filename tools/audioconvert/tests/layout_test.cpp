// Channel layouts between files and the library: a file's channel map
// becomes the input mask and order map, and the output file carries the
// output layout.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

using cli::audio;
using cli::run_tool;

// Follows channel layouts from the input file through the tool to the output file. tone_file
// builds 300 frames of 16-bit noise with a given format and map, where an empty map means that
// none is given. The tests then read either the layout line of --info, which writes no output, or
// the map and samples of a converted file. Between them they cover maps found in the file, a
// layout given by option, raw input, and files whose channels are stored in another order.
audio tone_file(int format, int channels, std::vector<int> map, uint32_t seed = 23) {
    audio a;
    a.format = format;
    a.rate = 48000;
    a.channels = channels;
    a.samples = cli::noise(size_t(channels) * 300, 16, seed);
    a.map = std::move(map);
    return a;
}

// Short names let a map below read as a row of speakers; the position in the row is the channel's
// position in the file.
constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
              LFE = SF_CHANNEL_MAP_LFE, BL = SF_CHANNEL_MAP_REAR_LEFT,
              BR = SF_CHANNEL_MAP_REAR_RIGHT, SL = SF_CHANNEL_MAP_SIDE_LEFT,
              SR = SF_CHANNEL_MAP_SIDE_RIGHT;

TEST(Layout, FileChannelMapBecomesTheInputLayout) {
    cli::temp_dir dir;
    // The order numbers say, for each speaker of the layout in standard order, which file channel
    // holds it, counted from 1. With L C R BL BR LFE in the file, FR is channel 3, FC is 2 and LFE
    // is 6, so the line reads 1,3,2,6,4,5.
    const struct {
        const char *name;
        int format;
        std::vector<int> map;
        const char *expected;  // the input layout line of --info
    } cases[] = {
        {"in.wav",
         SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
         {L, R, C, LFE, BL, BR},
         "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,2,3,4,5,6 (from the file's channel map)"},
        // WAV's side speakers stand in for the surround pair when there is no back pair.
        {"side.wav",
         SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
         {L, R, C, LFE, SL, SR},
         "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,2,3,4,5,6 (from the file's channel map)"},
        {"71.wav",
         SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
         {L, R, C, LFE, BL, BR, SL, SR},
         "layout 0xFF (7.1: FL FR FC LFE BL BR SL SR), order 1,2,3,4,5,6,7,8 (from the file's "
         "channel map)"},
        {"quad.wav",
         SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
         {L, R, BL, BR},
         "layout 0x33 (quad: FL FR BL BR), order 1,2,3,4 (from the file's channel map)"},
        {"centre.wav",
         SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
         {C},
         "layout 0x04 (centre: FC), order 1 (from"},
        // CAF and AIFF keep the order of the file's layout.
        {"in.caf",
         SF_FORMAT_CAF | SF_FORMAT_PCM_16,
         {L, C, R, BL, BR, LFE},
         "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,3,2,6,4,5 (from the file's channel map)"},
        {"in.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         {L, C, R, BL, BR, LFE},
         "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,3,2,6,4,5 (from the file's channel map)"},
        // No map: the library's default for the count.
        {"plain.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         {0, 0, 0, 0, 0, 0},
         "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,2,3,4,5,6\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> map = c.map;
        // A row of zeros stands for a file without a map. Its length still gives the channel
        // count, but tone_file gets an empty map in its place.
        bool has_map = false;
        for (int v : map) has_map = has_map || v != 0;
        cli::write_audio(dir.path(c.name),
                         tone_file(c.format, int(map.size()), has_map ? map : std::vector<int>{}));
        auto r = run_tool({"--info", dir.path(c.name), dir.path("out.wav")});
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        // With --info the tool describes the conversion and must not create the output named on
        // the command line.
        EXPECT_FALSE(cli::exists(dir.path("out.wav")));
    }
}

TEST(Layout, InputLayoutOptionOverridesTheFileMap) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"),
                     tone_file(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, {L, R, BL, BR}));
    auto r = run_tool({"--info", "--in-layout", "0x0F", dir.path("in.wav"), dir.path("out.wav")});
    // The file's own map would give 0x33. The newline directly after the order also shows that the
    // note about the file's channel map is gone.
    EXPECT_NE(r.out.find("layout 0x0F (3.1: FL FR FC LFE), order 1,2,3,4\n"), std::string::npos)
        << r.out;
}

TEST(Layout, OutputFileCarriesTheOutputLayout) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"),
                     tone_file(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, {L, R, C, LFE, SL, SR}));
    const struct {
        const char *name;
        int major;
        std::vector<int> map;
        std::vector<std::string> options;
    } cases[] = {
        // The layout stays: the input's own map, side surrounds kept as side.
        {"out.wav", SF_FORMAT_WAVEX, {L, R, C, LFE, SL, SR}, {}},
        {"out.wav", SF_FORMAT_WAVEX, {L, R, C, LFE, SL, SR}, {"--rate", "44100", "--bits", "24"}},
        // CAF has no layout of side surrounds: the library's 5.1, back.
        {"out.caf", SF_FORMAT_CAF, {L, R, C, LFE, BL, BR}, {}},
        // A changed layout is the output's own.
        {"out.wav", SF_FORMAT_WAVEX, {L, R, C, BL, BR}, {"--layout", "5.0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.options.empty() ? "" : c.options[0]));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {dir.path("in.wav"), dir.path(c.name)});
        auto r = run_tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const audio out = cli::read_audio(dir.path(c.name));
        EXPECT_EQ(out.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(out.map, c.map);
    }
    // Into a pipe: the header's speaker mask says side (0x600), not back.
    cli::run_options piped;
    piped.stdout_through_pipe = true;
    auto streamed = run_tool({dir.path("in.wav"), "-"}, piped);
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    ASSERT_GT(streamed.out.size(), 44u);
    uint32_t speakers = 0;
    for (int i = 0; i < 4; ++i)
        speakers |= uint32_t(uint8_t(streamed.out[size_t(40 + i)])) << (8 * i);
    EXPECT_EQ(speakers, 0x60Fu);
    // A stereo file with the default layout stays a plain WAV.
    cli::write_audio(dir.path("stereo.wav"), tone_file(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {}));
    auto r = run_tool({"--bits", "24", dir.path("stereo.wav"), dir.path("stereo24.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli::read_audio(dir.path("stereo24.wav")).format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    // A raw quad input labelled by --in-layout.
    const audio quad = tone_file(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, {});
    std::vector<uint8_t> bytes;
    for (int32_t s : quad.samples) {
        bytes.push_back(uint8_t(uint32_t(s) >> 16));
        bytes.push_back(uint8_t(uint32_t(s) >> 24));
    }
    cli::write_bytes(dir.path("quad.raw"), bytes);
    r = run_tool({"--in-format", "pcm", "--in-bits", "16", "--in-rate", "48000", "--in-layout",
                  "quad", dir.path("quad.raw"), dir.path("quad.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const audio out = cli::read_audio(dir.path("quad.wav"));
    EXPECT_EQ(out.map, (std::vector<int>{L, R, BL, BR}));
    EXPECT_EQ(out.samples, quad.samples);
}

// A CAF whose channels are stored as L C R Ls Rs LFE comes out in the
// standard order L R C LFE Ls Rs.
TEST(Layout, UnusualFileOrderConvertsToTheStandardOrder) {
    cli::temp_dir dir;
    const audio in = tone_file(SF_FORMAT_CAF | SF_FORMAT_PCM_16, 6, {L, C, R, BL, BR, LFE});
    cli::write_audio(dir.path("in.caf"), in);
    auto r = run_tool({dir.path("in.caf"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const audio out = cli::read_audio(dir.path("out.wav"));
    EXPECT_EQ(out.map, (std::vector<int>{L, R, C, LFE, BL, BR}));
    // The zero-based form of the order 1,3,2,6,4,5: output channel 3, the LFE, comes from input
    // channel 5.
    const int source_of[6] = {0, 2, 1, 5, 3, 4};
    // The loop indexes both files by the input's frame count, so a shorter output must stop the
    // test here.
    ASSERT_EQ(out.frames(), in.frames());
    for (int64_t f = 0; f < in.frames(); ++f)
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(out.at(f, c), in.at(f, source_of[c])) << "frame " << f;
}

}  // namespace
