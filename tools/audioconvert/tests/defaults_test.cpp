// Everyday defaults and shorthands: rates in kHz, a depth the output type
// can hold, inputs the library cannot take, Ctrl-C, read-only and linked
// outputs, and the header float WAV files get.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Runs the tool with short command lines and pins down what it decides by itself: the depth it
// falls back to, what it refuses, which file it writes and which header it picks. The exit status
// tells the outcomes apart: 2 for an unusable argument, 1 for a conversion that cannot be done,
// 130 after an interrupt. Several messages are compared in full, so a change of wording in the
// tool needs a change here too.
cli::audio tone(int format, int channels, int64_t frames) {
    cli::audio a;
    a.format = format;
    a.rate = 48000;
    a.channels = channels;
    a.samples = cli::sines(frames, channels, 48000, {440.0, 550.0}, 0.5, 16);
    return a;
}

TEST(Defaults, RatesInKilohertz) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 4800));
    // The suffix works in either case, and the product must be a whole number of hertz: 22.05k is
    // 22050, while 44.1234k would be 44123.4 and is refused. So are a suffix without digits and a
    // point with nothing after it.
    const struct {
        const char *rate;
        int hertz;  // 0: refused
    } cases[] = {{"44.1k", 44100}, {"48k", 48000},  {"96K", 96000}, {"22.05k", 22050},
                 {"8000", 8000},   {"44.1234k", 0}, {"k", 0},       {"4.k", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        auto r = run_tool({"--rate", c.rate, dir.path("in.wav"), dir.path("out.wav")});
        if (c.hertz == 0) {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(std::string("invalid value '")), std::string::npos) << r.err;
            // Skips the read below: out.wav still exists from an earlier case and says nothing
            // about the refused one.
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(cli::read_audio(dir.path("out.wav")).rate, c.hertz);
    }
}

TEST(Defaults, FlacGetsTwentyFourBitsFromFloatOrThirtyTwoBitInput) {
    cli::temp_dir dir;
    const struct {
        int subtype;
        const char *note;
    } cases[] = {
        {SF_FORMAT_FLOAT,
         "audioconvert: note: flac files cannot hold float samples; writing "
         "24-bit PCM (--bits chooses the depth)\n"},
        {SF_FORMAT_PCM_32,
         "audioconvert: note: flac files cannot hold 32-bit samples; writing "
         "24-bit PCM (--bits chooses the depth)\n"},
    };
    for (const auto &c : cases) {
        std::vector<float> samples(2 * 4800);
        // A ramp from 0 to 0.495, well inside full scale, so clipping plays no part. The float
        // call serves both subtypes because libsndfile scales the values when it stores them as
        // integers.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * float(i % 100) / 100.0f;
        cli::write_float_samples(dir.path("in.wav"), SF_FORMAT_WAV | c.subtype, 48000, 2, samples);
        auto r = run_tool({dir.path("in.wav"), dir.path("out.flac")});
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing all of standard error also proves that the note appears once and that nothing
        // else is printed.
        EXPECT_EQ(r.err, c.note);
        const cli::audio out = cli::read_audio(dir.path("out.flac"));
        EXPECT_EQ(out.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        EXPECT_EQ(out.frames(), 4800);
    }
}

TEST(Defaults, MixingMoreThanEightChannelsIsAConversionFailure) {
    cli::temp_dir dir;
    cli::audio a = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10, 480);
    cli::write_audio(dir.path("ten.wav"), a);
    auto r = run_tool({"--channels", "2", dir.path("ten.wav"), dir.path("out.wav")});
    // The status is 1 and not 2 because the command line is valid in itself; only the channel
    // count of this file rules the mix out.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "audioconvert: '" + dir.path("ten.wav") +
                         "' has 10 channels; mixing, reordering, --split-channels and "
                         "--join-channels take 1 to 8 (a change of rate, depth or format "
                         "converts any count, in groups of 8)\n");
    EXPECT_FALSE(cli::exists(dir.path("out.wav")));
    // The same file can still be inspected: the limit applies to mixing, not to reading.
    r = run_tool({"--info", dir.path("ten.wav")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.out.find(
            "Channel Layout : none: more channels than the 8 positions (converted in groups of "
            "8, never mixed)\n"),
        std::string::npos)
        << r.out;
}

TEST(Defaults, InterruptExitsWith130AndLeavesNoOutput) {
    cli::temp_dir dir;
    // One second of stereo 16-bit sound is 192000 bytes of samples. The 40000 bytes sent below are
    // about a fifth, so the conversion cannot finish before the signal.
    cli::write_audio(dir.path("in.wav"), tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000));
    const std::vector<uint8_t> bytes = cli::read_bytes(dir.path("in.wav"));
    for (const int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        cli::running_tool tool({"--rate", "44100", "-", dir.path("out.wav")});
        // Part of the input; the tool then waits for more.
        tool.write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40000));
        // Gives the tool time to start and get ready for the signal. One that arrived too early
        // would end the process by default, without the message, and SIGTERM would then be
        // reported as 128 + 15 = 143.
        usleep(100000);
        // The signal must come before finish(), which closes the input and would let the tool see
        // an ordinary end of data.
        tool.signal(number);
        const cli::run_result r = tool.finish();
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_EQ(r.err, "audioconvert: interrupted\n");
        // The list includes hidden names, so it also rules out a leftover temporary file.
        const std::vector<std::string> left = dir.entries();
        EXPECT_EQ(left, std::vector<std::string>{"in.wav"});
    }
}

TEST(Defaults, ReadOnlyOutputNeedsForceAndALinkIsWrittenThrough) {
    cli::temp_dir dir;
    const cli::audio in = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4800);
    cli::write_audio(dir.path("in.wav"), in);
    // Three bytes of text that are not audio: the size check after the refused run shows at once
    // whether the file was touched.
    cli::write_text(dir.path("locked.wav"), "old");
    chmod(dir.path("locked.wav").c_str(), 0444);
    auto r = run_tool({dir.path("in.wav"), dir.path("locked.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "audioconvert: '" + dir.path("locked.wav") +
                         "' is read-only; give --force to replace it\n");
    EXPECT_EQ(cli::read_bytes(dir.path("locked.wav")).size(), 3u);
    r = run_tool({"--force", dir.path("in.wav"), dir.path("locked.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli::read_audio(dir.path("locked.wav")).samples, in.samples);

    // A link to a file, a relative link through another, and a dangling link.
    mkdir(dir.path("store").c_str(), 0777);
    cli::write_text(dir.path("store/take.wav"), "old");
    // The first link has an absolute target. The other two are relative, and the system resolves
    // those from the directory that holds the link, not from where the tool runs.
    ASSERT_EQ(symlink(dir.path("store/take.wav").c_str(), dir.path("link.wav").c_str()), 0);
    ASSERT_EQ(symlink("link.wav", dir.path("relative.wav").c_str()), 0);
    ASSERT_EQ(symlink("store/new.wav", dir.path("dangling.wav").c_str()), 0);
    const struct {
        const char *link, *target;
    } links[] = {{"link.wav", "store/take.wav"},
                 {"relative.wav", "store/take.wav"},
                 {"dangling.wav", "store/new.wav"}};
    for (const auto &l : links) {
        SCOPED_TRACE(l.link);
        r = run_tool({dir.path("in.wav"), dir.path(l.link)});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        // lstat looks at the link itself where stat would follow it, so this fails if the tool put
        // a regular file in the link's place.
        ASSERT_EQ(lstat(dir.path(l.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(cli::read_audio(dir.path(l.target)).samples, in.samples);
    }
}

TEST(Defaults, FloatWavCarriesTheExtensibleHeaderAndAFactChunk) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4800));
    // A pipe cannot be rewound to fill in sizes afterwards, so the header is checked for piped
    // output as well as for a file.
    cli::run_options piped;
    piped.stdout_through_pipe = true;
    auto r = run_tool({"--float", dir.path("in.wav"), "-"}, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    cli::write_bytes(dir.path("piped.wav"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    r = run_tool({"--float", dir.path("in.wav"), dir.path("file.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *name : {"file.wav", "piped.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = cli::read_bytes(dir.path(name));
        const std::string text(bytes.begin(), bytes.end());
        // Offsets count from the chunk's name. Its name and size take 8 bytes, so the format tag
        // is at fmt + 8, stored little-endian: 0xFFFE appears as FE FF.
        const size_t fmt = text.find("fmt ");
        ASSERT_NE(fmt, std::string::npos);
        EXPECT_EQ(uint8_t(text[fmt + 8]), 0xFE);  // WAVE_FORMAT_EXTENSIBLE
        EXPECT_EQ(uint8_t(text[fmt + 9]), 0xFF);
        // The subformat starts 24 bytes into the chunk body: 16 bytes of basic fields, 2 for the
        // extension size, 2 for the valid bits and 4 for the channel mask.
        EXPECT_EQ(text[fmt + 8 + 24], 3);  // the IEEE float subformat
        EXPECT_NE(text.find("fact"), std::string::npos);
        // A reader that goes through the chunks in order must meet the frame count before the
        // samples.
        EXPECT_LT(text.find("fact"), text.find("data"));
        const cli::audio out = cli::read_audio(dir.path(name));
        EXPECT_EQ(out.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
        EXPECT_EQ(out.frames(), 4800);
    }
}

}  // namespace
