// Damage the tool reports at the end of a conversion: an input that holds
// less than its header promises, and output samples at full scale.
#include <gtest/gtest.h>

#include <cstring>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Checks the warnings and exit status for damaged input and for clipped output, by making such
// files on purpose and matching standard error. frames_libsndfile_reads() is the independent
// measure for cut files: it reads blocks of 4096 frames until none arrive and returns the total,
// or -1 if the file does not open. The tool's own count is compared with it. The other tests cover
// the opposite side too, with inputs that look suspicious but must produce no warning, such as a
// streamed WAV or samples that were at full scale from the start.
int64_t frames_libsndfile_reads(const std::string &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return -1;
    std::vector<int> block(4096 * size_t(info.channels));
    int64_t total = 0;
    for (sf_count_t n; (n = sf_readf_int(f, block.data(), 4096)) > 0;) total += n;
    sf_close(f);
    return total;
}

TEST(Warnings, TruncatedInputIsReportedAndFailsUnlessAllowed) {
    cli::temp_dir dir;
    const struct {
        const char *name;
        int format;
    } cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cli::audio a;
        a.format = c.format;
        a.rate = 48000;
        a.channels = 2;
        a.samples = cli::sines(48000, 2, 48000, {440.0, 660.0}, 0.5, 16);
        cli::write_audio(dir.path("whole"), a);
        std::vector<uint8_t> bytes = cli::read_bytes(dir.path("whole"));
        // Cutting the end leaves the header in place, still promising 48000 frames. For the
        // uncompressed types about two thirds remain, some 32000 frames, which lies inside the
        // bounds checked below.
        bytes.resize(bytes.size() * 2 / 3);
        cli::write_bytes(dir.path(c.name), bytes);

        // The run fails and keeps no output; --allow-truncated keeps what
        // was converted.
        auto r = run_tool({dir.path(c.name), dir.path("out.wav")});
        // Truncation is a failed conversion, status 1, and the message carries no \"warning:\".
        // With --allow-truncated the same finding becomes a warning and the status 0.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("audioconvert: '" + dir.path(c.name) + "' is truncated: "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("keeps no file of them (--allow-truncated does)"), std::string::npos)
            << r.err;
        EXPECT_FALSE(cli::exists(dir.path("out.wav")));

        r = run_tool({"--allow-truncated", dir.path(c.name), dir.path("out2.wav")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("audioconvert: warning: '" + dir.path(c.name) + "' is truncated: "),
                  std::string::npos)
            << r.err;
        // The count comes from the file that was written, and the message must name the same
        // number.
        const int64_t held = cli::read_audio(dir.path("out2.wav")).frames();
        EXPECT_GT(held, 20000);
        EXPECT_LT(held, 48000);
        EXPECT_NE(r.err.find("converted the " + std::to_string(held) + " frames it holds\n"),
                  std::string::npos)
            << r.err;
        // For the uncompressed types the tool must keep exactly the frames that libsndfile can
        // still read. FLAC is held only to the range above.
        if (c.format != (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)) {
            EXPECT_EQ(held, frames_libsndfile_reads(dir.path(c.name)));
        }
    }
}

// A WAV streamed through a pipe marks its sizes unknown: no damage there.
TEST(Warnings, UnknownSizesOfAStreamedWavAreNoTruncation) {
    cli::temp_dir dir;
    cli::audio a;
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    a.rate = 48000;
    a.channels = 2;
    a.samples = cli::noise(2 * 5000, 16, 3);
    cli::write_audio(dir.path("in.wav"), a);
    cli::run_options piped;
    piped.stdout_through_pipe = true;
    // Writing to a pipe leaves no way back to the header to fill in the sizes, so they stay at the
    // marker for unknown. The bytes are then saved as an ordinary file and converted again.
    auto r = run_tool({dir.path("in.wav"), "-"}, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    cli::write_bytes(dir.path("streamed.wav"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    r = run_tool({dir.path("streamed.wav"), dir.path("out.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(cli::read_audio(dir.path("out.wav")).samples, a.samples);
}

TEST(Warnings, SamplesAtFullScaleAreCountedOnce) {
    cli::temp_dir dir;
    cli::audio pcm;
    pcm.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    pcm.rate = 48000;
    pcm.channels = 2;
    // An eighth of full scale, far from any limit, for 1000 stereo frames.
    pcm.samples.assign(2 * 1000, 0x10000000);
    // Even indices are the left channel: seven peaks at frames 0, 50 and so on to 300. The next
    // loop puts five negative peaks into the right channel. These 12 samples are at full scale in
    // the input already and must not be counted.
    for (int i = 0; i < 7; ++i) pcm.samples[size_t(i) * 100] = int32_t(0x7FFF0000);
    for (int i = 0; i < 5; ++i) pcm.samples[size_t(i) * 100 + 1] = int32_t(0x80000000);
    cli::write_audio(dir.path("peaks.wav"), pcm);
    // Float input above full scale saturates in the library's decoder.
    std::vector<float> loud(1000, 0.25f);
    // Nine samples at one and a half times full scale, the source of each count of 9 below.
    for (int i = 0; i < 9; ++i) loud[size_t(i) * 50] = 1.5f;
    cli::write_float_samples(dir.path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, loud);
    // Nine times the front left into the output: every sample clips.
    std::string matrix;
    // Eight rows of eight numbers, with a single non-zero entry in row 0, column 2. The quiet
    // level of peaks.wav times 9 is 9/8 of full scale, so all 1000 frames clip, not just the
    // peaks.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) matrix += r == 0 && c == 2 ? "9 " : "0 ";
        matrix += "\n";
    }
    cli::write_text(dir.path("gain.txt"), matrix);

    // Full-scale noise: every other sample at a limit.
    cli::audio full = pcm;
    full.samples = cli::noise(2 * 1000, 16, 5);
    // Even indices again mean the left channel, which flips between the two limits from frame to
    // frame, while the right one keeps its noise.
    for (size_t i = 0; i < full.samples.size(); i += 2)
        full.samples[i] = i % 4 == 0 ? int32_t(0x7FFF0000) : int32_t(0x80000000);
    cli::write_audio(dir.path("full.wav"), full);

    // Only what the conversion pushed past full scale counts: a change of
    // depth, format or type keeps every level.
    const struct {
        std::vector<std::string> args;
        std::string warning;  // empty: none
    } cases[] = {
        {{dir.path("peaks.wav"), dir.path("out.wav")}, ""},
        {{dir.path("full.wav"), dir.path("out.aiff")}, ""},
        {{"--bits", "24", dir.path("full.wav"), dir.path("out.wav")}, ""},
        {{"--bits", "8", "--out-format", "pcm", dir.path("full.wav"), dir.path("out.raw")}, ""},
        {{"--layout", "mono", dir.path("full.wav"), dir.path("out.wav")}, ""},
        {{"--bits", "16", dir.path("loud.wav"), dir.path("out.wav")},
         "9 output samples reached full scale"},
        {{"--float", dir.path("loud.wav"), dir.path("out.wav")},
         "9 output samples reached full scale"},
        // 20 bits take 3 bytes a sample.
        {{"--out-format", "pcm-be", "--bits", "20", dir.path("loud.wav"), dir.path("out.raw")},
         "9 output samples reached full scale"},
        {{"--matrix", dir.path("gain.txt"), "--layout", "centre", dir.path("peaks.wav"),
          dir.path("out.wav")},
         "1000 output samples reached full scale"},
    };
    for (const auto &c : cases) {
        // The input is the last argument but one, so the trace names it along with the first
        // argument.
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args[0]);
        auto r = run_tool(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares the whole of standard error, so a second warning or a repeated one fails as
        // well.
        EXPECT_EQ(r.err, c.warning.empty()
                             ? std::string()
                             : "audioconvert: warning: " + c.warning + " (clipping?)\n");
    }
    // The resampling filter's overshoot on full-scale noise is clipping.
    auto r = run_tool({"--rate", "44100", dir.path("full.wav"), dir.path("out.wav")});
    // Unlike the cases above, the number of samples is left open; only the warning itself is
    // required.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" output samples reached full scale (clipping?)"), std::string::npos)
        << r.err;

    // In a batch every warning names its file.
    r = run_tool({"--bits", "16", dir.path("loud.wav"), dir.path("peaks.wav"), "--output-dir",
                  dir.path("batch")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The peaks of peaks.wav add no line of their own, so the warning for loud.wav is all that may
    // appear.
    EXPECT_EQ(r.err, "audioconvert: " + dir.path("loud.wav") +
                         ": warning: 9 output samples reached full scale (clipping?)\n");
}

}  // namespace
