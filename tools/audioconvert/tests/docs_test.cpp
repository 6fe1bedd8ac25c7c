// The documentation against the tool: the manual page carries what --help
// says, and the filter figures both state hold for the built tool.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "cli_harness.h"

namespace {

using cli::run_tool;

std::string unescaped_roff(const std::vector<uint8_t> &bytes) {
    std::string text(bytes.begin(), bytes.end()), out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\-") == 0) {
            out += '-';
            ++i;
        } else if (text.compare(i, 2, "\\e") == 0) {
            out += '\\';
            ++i;
        } else if (text.compare(i, 2, "\\&") == 0) {
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(Docs, ManualPageCarriesTheHelpText) {
    const auto help = run_tool({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string page = unescaped_roff(cli::read_bytes(AUDIOCONVERT_MAN_PAGE));
    ASSERT_EQ(page.rfind(".TH AUDIOCONVERT 1", 0), 0u) << page.substr(0, 80);
    // Every option line of the help, and the sections' sentences.
    size_t options = 0;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        // "  -r, --rate HZ   text" or "      --in-format FMT   text".
        const bool head = line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0;
        if (!head) continue;
        const size_t start = line.find('-');
        const std::string option = line.substr(start, line.find("  ", start) - start);
        ++options;
        EXPECT_NE(page.find(".B " + option + "\n"), std::string::npos) << option;
    }
    EXPECT_GT(options, 30u);
    for (const char *text :
         {"Fewer bits truncate", "(--downmix itu picks",
          "--channels 1 gives one channel that carries the mix", "-0.28 dB at 20 kHz",
          "about -14 dB", "130 when", "audioconvert --channels 2 film-5.1.wav stereo.wav",
          "build/tools/audioconvert/audioconvert", "input dithers by",
          "never replaces an existing file"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    // The help ends with its examples.
    EXPECT_NE(help.out.find("\nExamples:\n"), std::string::npos);
    EXPECT_EQ(help.out.find(":\n", help.out.find("\nExamples:\n") + 11), std::string::npos);
}

// A sine through 48000 -> 44100 Hz with the filter of `quality`: its level
// after the filter, in dB.
double level_after_resampling(double hz, const char *quality) {
    cli::temp_dir dir;
    const int n = 12000;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(0.5 * std::sin(2 * M_PI * hz * i / 48000.0));
    cli::write_float_samples(dir.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, x);
    auto r = run_tool(
        {"--rate", "44100", "--quality", quality, dir.path("in.wav"), dir.path("out.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<float> y = cli::read_float_samples(dir.path("out.wav"));
    // Away from both ends, where the filter meets the silence around the stream.
    double in = 0, out = 0;
    for (int i = 1000; i < n - 1000; ++i) in += double(x[size_t(i)]) * x[size_t(i)];
    for (size_t i = 1000; i + 1000 < y.size(); ++i) out += double(y[i]) * y[i];
    return 10 * std::log10((out / double(y.size() - 2000)) / (in / (n - 2000)));
}

TEST(Docs, StatedFilterFiguresHold) {
    EXPECT_NEAR(level_after_resampling(1000.0, "fixed"), 0.0, 0.01);
    EXPECT_NEAR(level_after_resampling(20000.0, "fixed"), -0.28, 0.02);
    EXPECT_NEAR(level_after_resampling(23000.0, "fixed"), -14.0, 0.5);
    // The presets (high the default): a tone at 23 kHz leaves only its
    // alias, far down.
    for (const char *quality : {"high", "very-high"}) {
        EXPECT_NEAR(level_after_resampling(1000.0, quality), 0.0, 0.01) << quality;
        EXPECT_NEAR(level_after_resampling(20000.0, quality), 0.0, 0.1) << quality;
        EXPECT_LT(level_after_resampling(23000.0, quality), -120.0) << quality;
    }
}

}  // namespace
