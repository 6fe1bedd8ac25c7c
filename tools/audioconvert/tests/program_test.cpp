// The program around the conversion: --help, --version, --info, progress,
// --summary, and the separate-channel modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "audio_converter.h"
#include "cli_harness.h"

namespace {

using cli::run_tool;

// Runs the tool as a user would and checks what it prints around a conversion: help, version, the
// --info description, the progress bar and the summary line. tone_51() supplies most tests with a
// 24-bit 5.1 input at 48000 Hz, with a different frequency given for each channel so that swapped
// channels show up. Each test writes its input to its own temporary directory, runs the tool and
// compares the exit status, standard output and standard error with exact text. The last test
// splits a file into mono files and joins them again, comparing samples instead of text.
cli::audio tone_51(int64_t frames) {
    cli::audio a;
    a.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    a.rate = 48000;
    a.channels = 6;
    a.samples = cli::sines(frames, 6, 48000, {440, 550, 660, 50, 330, 390}, 0.25, 24);
    a.map = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
             SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    return a;
}

TEST(Program, HelpListsEveryOptionWithItsDefault) {
    auto r = run_tool({"--help"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // A new option belongs in this list as well, since the count of defaults further down is
    // derived from its length. The three entries without a default must remain part of it.
    const char *every_option[] = {"--in-format FMT",
                                  "--in-bits N",
                                  "--in-rate HZ",
                                  "--in-channels N",
                                  "--in-layout LAYOUT",
                                  "--in-order LIST",
                                  "-r, --rate HZ",
                                  "-c, --channels N",
                                  "-b, --bits N",
                                  "--layout LAYOUT",
                                  "--out-order LIST",
                                  "--out-format FMT",
                                  "--out-type TYPE",
                                  "--force",
                                  "--float",
                                  "--matrix FILE",
                                  "--downmix NAME",
                                  "--dither NAME",
                                  "--quality NAME",
                                  "--dither-seed N",
                                  "--frame-size BYTES",
                                  "--discard-tail",
                                  "--split-channels",
                                  "--join-channels",
                                  "--no-metadata",
                                  "--allow-truncated",
                                  "--output-dir DIR",
                                  "-j, --jobs N",
                                  "--info",
                                  "-q, --quiet",
                                  "--summary",
                                  "-h, --help",
                                  "-V, --version",
                                  "--man-page"};
    // The strings include the argument's placeholder, so a renamed placeholder fails as much as a
    // missing option.
    for (const char *option : every_option)
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_NE(r.out.find("default: 4096."), std::string::npos);
    // Every option but --help, --version and --man-page states its default.
    size_t defaults = 0;
    // Each search resumes one character past the last hit, so every occurrence counts once and the
    // loop ends when none is left.
    for (size_t at = r.out.find("default:"); at != std::string::npos;
         at = r.out.find("default:", at + 1))
        ++defaults;
    // The list has 34 entries, so 31 defaults are expected. The word \"default:\" anywhere else in
    // the help text would be counted too and break the match.
    EXPECT_EQ(defaults, std::size(every_option) - 3);
    EXPECT_NE(r.out.find("5.1 0x3F"), std::string::npos);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

TEST(Program, VersionNamesTheLibraryVersion) {
    auto r = run_tool({"--version"});
    ASSERT_EQ(r.status, 0);
    // Four numbers from the header this test was compiled with. The check below uses rfind with
    // position 0, which can match only at the very start of the output, and expects the same
    // version for the tool and the library it has loaded.
    const std::string version = std::to_string(AUDIOCONVERTER_VERSION_MAJOR) + "." +
                                std::to_string(AUDIOCONVERTER_VERSION_MINOR) + "." +
                                std::to_string(AUDIOCONVERTER_VERSION_PATCH) + "." +
                                std::to_string(AUDIOCONVERTER_VERSION_TWEAK);
    // One version string: the tool's and the loaded library's alike.
    EXPECT_EQ(
        r.out.rfind("audioconvert " + version + " (audioconverter library " + version + ", ", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("libsndfile"), std::string::npos);
}

TEST(Program, InfoDescribesTheConversionWithoutWriting) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone_51(48000));
    auto r = run_tool({"--info", "--rate", "44100", "--channels", "2", "--bits", "16",
                       dir.path("in.wav"), dir.path("out.wav")});
    // Checked before the status, and without stopping the test: --info must leave no output file
    // behind whatever else it does.
    EXPECT_FALSE(cli::exists(dir.path("out.wav")));
    // The numbers follow from the rates. 48000 and 44100 share the factor 300, which gives
    // 147/160, and 48000 frames * 147 / 160 = 44100. The 17347 taps spread over 147 phases are 118
    // each and one left over, hence up to 119 input frames an output. Each line is searched for on
    // its own, so their order is not tested.
    for (const char *line :
         {"pcm, 24 bits, 48000 Hz, 6 channels, 48000 frames\n",
          "layout 0x3F (5.1: FL FR FC LFE BL BR), order 1,2,3,4,5,6 (from the file's channel "
          "map)\n",
          "pcm, 16 bits, 44100 Hz, 2 channels, 44100 frames\n",
          "layout 0x03 (stereo: FL FR), order 1,2\n",
          "channels:  mixing, through the ITU-R BS.775 fold (the default for a fold; --downmix "
          "library takes the library's matrix)\n",
          "rate:      48000 -> 44100 Hz, L/M = 147/160, filter of 17347 taps, 119 input frames "
          "an output\n",
          "filter:    high (within 0.1 dB up to 0.907 of the lower Nyquist frequency, 120 dB "
          "down above it) (--quality)\n",
          "writes:    at most 4096 bytes each\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    EXPECT_EQ(r.status, 0) << r.err;

    // Without --channels the output keeps its six channels, so an order of two entries is refused
    // with status 2. The options are checked even though --info converts nothing.
    r = run_tool({"--info", "--out-order", "2,1", "--frame-size", "100", "--bits", "24",
                  dir.path("in.wav"), dir.path("out.wav")});
    EXPECT_EQ(r.status, 2);  // six positions need six places
    // Only the depth changes here, so both the mixing and the rate stage must be reported as idle.
    r = run_tool({"--info", "--bits", "16", dir.path("in.wav"), dir.path("out.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("channels:  neither mixing nor reordering\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rate:      unchanged\n"), std::string::npos) << r.out;
}

TEST(Program, StandardErrorStaysEmptyWhenItIsNoTerminal) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone_51(4800));
    // No run options are given, so standard error is not a terminal, and a plain conversion has to
    // stay silent on both streams without --quiet.
    auto r = run_tool({"--bits", "16", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

TEST(Program, ProgressBarOnATerminalUnlessQuiet) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone_51(48000));
    cli::run_options terminal;
    // Makes the tool see a terminal on standard error, the condition for the bar. The same options
    // serve the second run, which differs by --quiet.
    terminal.stderr_on_terminal = true;
    auto r = run_tool({"--bits", "16", dir.path("in.wav"), dir.path("out.wav")}, terminal);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("x"), std::string::npos) << r.err;     // speed, a multiple of real time
    EXPECT_NE(r.err.find("0:00"), std::string::npos) << r.err;  // elapsed time
    EXPECT_NE(r.err.find("ETA 0:00"), std::string::npos) << r.err;  // what is left, at the end

    // --quiet wins over the terminal: nothing at all may reach standard error, not even a finished
    // bar.
    r = run_tool({"--quiet", "--bits", "16", dir.path("in.wav"), dir.path("out2.wav")}, terminal);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Program, SummaryIsOneLine) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), tone_51(4800));
    auto r = run_tool({"--summary", "--bits", "16", dir.path("in.wav"), dir.path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Counts newlines, so the single line must also be terminated.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    // A change of depth alone keeps the frame count, so 4800 stands on both sides.
    EXPECT_NE(r.out.find("4800 frames -> " + dir.path("out.wav") +
                         " (6 ch, 48000 Hz, 16-bit pcm), 4800 frames"),
              std::string::npos)
        << r.out;
}

// AES3 packet headers are no frames: both sides of the summary count the
// frames the packets carry.
TEST(Program, SummaryCountsTheFramesInAes3Packets) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    in.rate = 48000;
    in.channels = 2;
    // Two channels of 3000 samples make the 3000 frames that both summaries must show.
    in.samples = cli::noise(2 * 3000, 24, 37);
    cli::write_audio(dir.path("in.wav"), in);
    auto r = run_tool({"--summary", "--out-format", "aes3", "--frame-size", "100",
                       dir.path("in.wav"), dir.path("out.aes3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3000 frames -> " + dir.path("out.aes3") +
                         " (2 ch, 48000 Hz, 24-bit aes3), 3000 frames in"),
              std::string::npos)
        << r.out;

    // The way back takes the stream's format, depth, rate and channel count from the --in options.
    // Now the packets are the input, so a count taken from the file's size would include the
    // headers and exceed 3000.
    r = run_tool({"--summary", "--in-format", "aes3", "--in-bits", "24", "--in-rate", "48000",
                  "--in-channels", "2", dir.path("out.aes3"), dir.path("back.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(2 ch, 48000 Hz, 24-bit aes3), 3000 frames -> " + dir.path("back.wav") +
                         " (2 ch, 48000 Hz, 24-bit pcm), 3000 frames in"),
              std::string::npos)
        << r.out;
}

TEST(Program, SplitChannelsAndJoinThemAgain) {
    cli::temp_dir dir;
    const cli::audio in = tone_51(3000);
    cli::write_audio(dir.path("in.wav"), in);
    // The %d in the output name becomes the channel number counted from 1, so the files are
    // ch1.wav to ch6.wav.
    auto r = run_tool({"--split-channels", dir.path("in.wav"), dir.path("ch%d.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> parts;
    for (int c = 0; c < 6; ++c) {
        parts.push_back(dir.path("ch" + std::to_string(c + 1) + ".wav"));
        const cli::audio part = cli::read_audio(parts.back());
        // Shape first, then samples: the loop below reads 3000 frames of channel 0 and relies on
        // both checks.
        ASSERT_EQ(part.channels, 1);
        ASSERT_EQ(part.frames(), 3000);
        for (int64_t f = 0; f < 3000; ++f) ASSERT_EQ(part.at(f, 0), in.at(f, c)) << "channel " << c;
    }
    // Joining takes the mono files in channel order, with the last argument as the output. The
    // list was filled in that order by the loop above.
    std::vector<std::string> args = {"--join-channels"};
    args.insert(args.end(), parts.begin(), parts.end());
    args.push_back(dir.path("joined.wav"));
    r = run_tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const cli::audio joined = cli::read_audio(dir.path("joined.wav"));
    EXPECT_EQ(joined.channels, 6);
    // Both steps keep the 24-bit depth and do no mixing, so the samples must come back identical,
    // not merely close.
    EXPECT_EQ(joined.samples, in.samples);
}

}  // namespace
