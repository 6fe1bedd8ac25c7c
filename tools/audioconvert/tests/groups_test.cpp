// More than 8 channels: converted in groups of up to 8, one converter each,
// and interleaved again; each group's samples are those of the group
// converted alone.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Channels [first, first + count) of every frame.
cli::audio channels_of(const cli::audio &a, int first, int count) {
    // Copying first keeps the format and rate, so the part differs from the whole only in its
    // channels. The caller must keep first + count within a.channels.
    cli::audio part = a;
    part.channels = count;
    // The map describes the channels of the whole file and would not fit the smaller count.
    part.map.clear();
    part.samples.clear();
    // Goes frame by frame to keep the samples interleaved: with first 8 and count 4, channels 8 to
    // 11 of frame 0 come before those of frame 1.
    for (int64_t f = 0; f < a.frames(); ++f)
        for (int c = 0; c < count; ++c) part.samples.push_back(a.at(f, first + c));
    return part;
}

TEST(Groups, EachGroupIsBitIdenticalToConvertingItAlone) {
    cli::temp_dir dir;
    const struct {
        int channels;
        std::vector<std::string> options;
    } cases[] = {
        {16, {"--rate", "44100"}},
        {24, {"--rate", "96000", "--bits", "32"}},
        {24, {"--bits", "16", "--dither", "none"}},
        {12, {"--rate", "32000", "--float"}},  // groups of 8 and 4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + c.options[0]);
        cli::audio in;
        in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        in.rate = 48000;
        in.channels = c.channels;
        // Seeded with the channel count, so a run repeats exactly.
        in.samples = cli::noise(size_t(c.channels) * 3001, 24, uint32_t(c.channels));
        cli::write_audio(dir.path("wide.wav"), in);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {dir.path("wide.wav"), dir.path("wide-out.wav")});
        auto r = run_tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<float> wide_floats = cli::read_float_samples(dir.path("wide-out.wav"));
        const cli::audio wide = cli::read_audio(dir.path("wide-out.wav"));
        ASSERT_EQ(wide.channels, c.channels);
        ASSERT_GT(wide.frames(), 0);

        // Steps through the groups as the tool is expected to cut them: 24 channels give three of
        // 8, while 12 give 8 from channel 0 and then 4 from channel 8.
        for (int first = 0; first < c.channels; first += 8) {
            const int count = c.channels - first < 8 ? c.channels - first : 8;
            SCOPED_TRACE("group from channel " + std::to_string(first));
            cli::write_audio(dir.path("group.wav"), channels_of(in, first, count));
            // Starts again from the options, because args still holds the file names of the run
            // before.
            args = c.options;
            args.insert(args.end(), {dir.path("group.wav"), dir.path("group-out.wav")});
            r = run_tool(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const cli::audio alone = cli::read_audio(dir.path("group-out.wav"));
            // Checked first, since equal samples mean little if the two files differ in container
            // or sample type.
            ASSERT_EQ(alone.format, wide.format);
            EXPECT_EQ(channels_of(wide, first, count).samples, alone.samples);
            // Float samples compared as floats too: libsndfile's int reads
            // of float files round.
            const std::vector<float> alone_floats =
                cli::read_float_samples(dir.path("group-out.wav"));
            ASSERT_EQ(alone_floats.size(), size_t(alone.frames()) * size_t(count));
            bool same = true;
            // Both indexes count interleaved samples. With 12 channels, first 8, frame 2 and k 1,
            // the wide file is read at 2 * 12 + 8 + 1 = 33 and the group's at 2 * 4 + 1 = 9. The
            // flag ends the search at the first difference and reports it once.
            for (int64_t f = 0; f < alone.frames() && same; ++f)
                for (int k = 0; k < count; ++k)
                    same = same && wide_floats[size_t(f * c.channels + first + k)] ==
                                       alone_floats[size_t(f * count + k)];
            EXPECT_TRUE(same);
        }
    }

    // --info tells how they go.
    auto r = run_tool({"--info", "--rate", "44100", dir.path("wide.wav"), dir.path("x.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    // wide.wav is still the one from the last case, so "8 + 4" depends on the 12-channel row
    // staying last in the table.
    EXPECT_NE(r.out.find("in groups of up to 8 (8 + 4), one converter each"), std::string::npos)
        << r.out;
}

TEST(Groups, OnlyMixingIsLimitedToEightChannels) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    in.rate = 48000;
    in.channels = 16;
    in.samples = cli::noise(16 * 100, 16, 3);
    cli::write_audio(dir.path("wide.wav"), in);
    // Three ways to ask for a mix, which needs all channels together and so cannot be done group
    // by group. The first element spells out its type because the loop cannot deduce one from
    // nested braces alone.
    for (const std::vector<std::string> &mix :
         {std::vector<std::string>{"--channels", "2"}, {"--layout", "5.1"}, {"--downmix", "itu"}}) {
        std::vector<std::string> args = mix;
        args.insert(args.end(), {dir.path("wide.wav"), dir.path("out.wav")});
        const auto r = run_tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("has 16 channels; mixing, reordering, --split-channels and "
                             "--join-channels take 1 to 8"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(cli::exists(dir.path("out.wav")));
    }
    // Raw input of 16 channels, passed through as it is.
    std::vector<uint8_t> raw(16 * 2 * 100);
    // The i / 13 term keeps the pattern from repeating every 256 bytes: i = 0 gives 0 and i = 256
    // gives 19. Swapped channels or shifted frames therefore show up in the comparison.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 + i / 13);
    cli::write_bytes(dir.path("wide.raw"), raw);
    const auto r = run_tool({"--in-format", "pcm", "--in-bits", "16", "--in-rate", "48000",
                             "--in-channels", "16", dir.path("wide.raw"), dir.path("out.raw")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Byte equality also shows that no dither was added, as the output is no shallower than the
    // input.
    EXPECT_EQ(cli::read_bytes(dir.path("out.raw")), cli::read_bytes(dir.path("wide.raw")));
}

}  // namespace
