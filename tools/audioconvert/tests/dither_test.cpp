// Depth reduction end to end: TPDF dither by default for 16 bits or fewer
// from a deeper input, truncation (the library's exact result) with
// --dither none, measured on a tone near the last bit.
#include <gtest/gtest.h>

#include <cmath>

#include "cli_harness.h"

namespace {

using cli::run_tool;

struct error_figures {
    double mean = 0;         // in output LSBs
    double correlation = 0;  // of the error with the signal
    double largest = 0;      // |error|, in output LSBs
};

// Output against input, both left-justified; lsb: the output's step.
error_figures measure(const cli::audio &in, const cli::audio &out, double lsb = 65536.0) {
    // The input sets the count, so out must hold at least as many samples; callers assert equal
    // sizes first. An empty input would divide zero by zero and give NaN figures.
    double sum = 0, sum_e2 = 0, sum_s2 = 0, sum_es = 0, largest = 0;
    const size_t n = in.samples.size();
    for (size_t i = 0; i < n; ++i) {
        // In doubles the part below the output's step survives as a fraction. With the default
        // step of 65536, an input of 98304 is s = 1.5, and an output of 65536 gives e = 1.0 - 1.5
        // = -0.5.
        const double s = in.samples[i] / lsb, e = out.samples[i] / lsb - s;
        sum += e;
        sum_e2 += e * e;
        sum_s2 += s * s;
        sum_es += e * s;
        largest = std::max(largest, std::fabs(e));
    }
    error_figures f;
    f.mean = sum / double(n);
    // Mean square less squared mean: a constant offset shows in f.mean alone and does not dilute
    // the correlation.
    const double var_e = sum_e2 / double(n) - f.mean * f.mean;
    // The signal's own mean is not subtracted, so this is a true correlation only for signals
    // centred on zero, such as the tones used here. An error that never varies makes the divisor
    // zero.
    f.correlation = (sum_es / double(n)) / std::sqrt(var_e * (sum_s2 / double(n)));
    f.largest = largest;
    return f;
}

TEST(Dither, TpdfRemovesTheOffsetAndTheCorrelationThatTruncationLeaves) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    in.rate = 48000;
    in.channels = 1;
    // A 1 kHz tone at -90 dBFS: about one 16-bit step high.
    in.samples = cli::sines(48000, 1, 48000, {1000.0}, std::pow(10.0, -90.0 / 20.0), 24);
    cli::write_audio(dir.path("in.wav"), in);
    const struct {
        std::vector<std::string> options;
        // Truncation rounds down and so loses half a step on average: 0.25 becomes 0 and -0.25
        // becomes -1, errors of -0.25 and -0.75. Its range brackets that -0.5, while dithered
        // output must centre on zero.
        double mean_low, mean_high, correlation_limit;
        // Makes correlation_limit a lower bound when set and an upper bound otherwise.
        bool correlated;
    } cases[] = {
        {{}, -0.03, 0.03, 0.03, false},                  // dithered by default
        {{"--dither", "none"}, -0.6, -0.35, 0.1, true},  // truncation
        {{"--dither", "tpdf"}, -0.03, 0.03, 0.03, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--bits", "16", dir.path("in.wav"), dir.path("out.wav")});
        auto r = run_tool(args);
        // Stops here on failure, since out.wav may still be the previous case's output.
        ASSERT_EQ(r.status, 0) << r.err;
        const cli::audio out = cli::read_audio(dir.path("out.wav"));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        const error_figures f = measure(in, out);
        EXPECT_GT(f.mean, c.mean_low);
        EXPECT_LT(f.mean, c.mean_high);
        if (c.correlated)
            EXPECT_GT(std::fabs(f.correlation), c.correlation_limit);
        else
            EXPECT_LT(std::fabs(f.correlation), c.correlation_limit);
        // Triangular noise reaches one step either way and rounding adds up to half a step, hence
        // 1.5. Truncation stays below one step.
        EXPECT_LE(f.largest, 1.5);
    }
}

TEST(Dither, SeededRunsRepeatAndNoneIsTheLibrarysExactResult) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    in.rate = 48000;
    in.channels = 2;
    in.samples = cli::noise(2 * 3000, 24, 17);
    cli::write_audio(dir.path("in.wav"), in);
    // ASSERT_ macros need a function returning void, so a failed run is only recorded here and the
    // bytes are read regardless.
    auto convert = [&](std::vector<std::string> options, const char *name) {
        options.insert(options.end(), {"--bits", "16", dir.path("in.wav"), dir.path(name)});
        auto r = run_tool(options);
        EXPECT_EQ(r.status, 0) << r.err;
        return cli::read_bytes(dir.path(name));
    };
    const auto plain = convert({"--dither", "none"}, "plain.wav");
    const auto first = convert({"--dither", "tpdf"}, "a.wav");
    EXPECT_EQ(convert({}, "default.wav"), first);
    EXPECT_EQ(convert({"--dither", "tpdf", "--dither-seed", "1"}, "b.wav"), first);
    EXPECT_NE(convert({"--dither", "tpdf", "--dither-seed", "2"}, "c.wav"), first);
    EXPECT_NE(first, plain);
    // Dither reaches raw PCM too, whatever the size of the writes.
    const auto raw =
        convert({"--dither", "tpdf", "--frame-size", "13", "--out-format", "pcm"}, "out.raw");
    EXPECT_EQ(raw.size(), 2u * 3000 * 2);
    // Matches the raw stream with the last 12000 bytes of the WAV, so the header's length need not
    // be known. 3000 frames are no multiple of 13 (230 blocks leave 10), so an uneven end is
    // covered too.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), first.end() - std::ptrdiff_t(raw.size())));

    auto r = run_tool(
        {"--info", "--dither", "tpdf", "--bits", "16", dir.path("in.wav"), dir.path("x.wav")});
    EXPECT_NE(r.out.find("dither:    tpdf, +-1 LSB of 16 bits, seed 1"), std::string::npos)
        << r.out;
    r = run_tool({"--info", "--bits", "16", dir.path("in.wav"), dir.path("x.wav")});
    EXPECT_NE(r.out.find("dither:    tpdf, +-1 LSB of 16 bits, seed 1"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the default for 16 bits or fewer, --dither none truncates"),
              std::string::npos)
        << r.out;
    r = run_tool(
        {"--info", "--dither", "none", "--bits", "16", dir.path("in.wav"), dir.path("x.wav")});
    EXPECT_NE(r.out.find("dither:    none, fewer bits truncate\n"), std::string::npos) << r.out;
}

// Every depth the dither writes, 8 (unsigned), 16 and 24 bits: rounded
// around the input, within one and a half steps, and no offset.
TEST(Dither, EveryDepthIsRoundedAroundTheInput) {
    cli::temp_dir dir;
    cli::audio in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    in.rate = 48000;
    in.channels = 1;
    // 997 shares no factor with 48000, so the tone does not repeat within the second, where 1000
    // Hz would every 48 samples. The 0.25 peak leaves room for the noise even at 8 bits, where 1.5
    // steps are about 0.012 of full scale.
    in.samples = cli::sines(48000, 1, 48000, {997.0}, 0.25, 32);
    cli::write_audio(dir.path("in.wav"), in);
    for (const unsigned bits : {8u, 16u, 24u}) {
        SCOPED_TRACE(bits);
        auto r = run_tool({"--dither", "tpdf", "--bits", std::to_string(bits), dir.path("in.wav"),
                           dir.path("out.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const cli::audio out = cli::read_audio(dir.path("out.wav"));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        // The step of a left-justified sample: 2^24 for 8 bits, 65536 for 16 and 256 for 24.
        const error_figures f = measure(in, out, std::ldexp(1.0, 32 - int(bits)));
        EXPECT_LT(std::fabs(f.mean), 0.03);
        EXPECT_LE(f.largest, 1.5);
        EXPECT_LT(std::fabs(f.correlation), 0.05);
    }
}

}  // namespace
