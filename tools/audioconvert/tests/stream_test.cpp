// Pipes end to end: standard input is read as it arrives for the types that
// can be read front to back, and WAV goes out to a pipe as it converts.
#include <gtest/gtest.h>

#include <cstring>

#include "cli_harness.h"

namespace {

using cli::run_tool;

uint32_t le32(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Where a chunk's size stands in a RIFF header ("data" -> its size field).
size_t chunk_size_at(const std::string &bytes, const char *tag) {
    const size_t at = bytes.find(tag, 12);
    return at == std::string::npos ? 0 : at + 4;
}

cli::audio stereo_noise(int format, int64_t frames) {
    cli::audio a;
    a.format = format;
    a.rate = 44100;
    a.channels = 2;
    a.samples = cli::noise(size_t(frames) * 2, 16, 99);
    return a;
}

TEST(Streams, PipedInputAndWavOutputStreamWithoutATemporaryFile) {
    cli::temp_dir dir;
    // More than the header space kept for libsndfile's seeks (1 MiB).
    const int64_t frames = 300000;
    const struct {
        const char *name;
        int format;
        bool spooled;  // needs seeking: copied to a temporary file, with a note
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
        {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
        {"in.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, false},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const cli::audio in = stereo_noise(c.format, frames);
        cli::write_audio(dir.path(c.name), in);
        cli::run_options pipes;
        pipes.stdin_path = dir.path(c.name);
        pipes.stdin_through_pipe = true;
        pipes.stdout_through_pipe = true;
        // A temporary file cannot be made there: only the spooled type needs one.
        if (!c.spooled) pipes.env = {"TMPDIR=" + dir.path("none")};
        auto r = run_tool({"-", "-"}, pipes);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("copied to a temporary file") != std::string::npos, c.spooled)
            << r.err;
        ASSERT_GT(r.out.size(), 44u);
        EXPECT_EQ(r.out.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(r.out, 4), 0xFFFFFFFFu);
        ASSERT_NE(chunk_size_at(r.out, "data"), 0u);
        EXPECT_EQ(le32(r.out, chunk_size_at(r.out, "data")), 0xFFFFFFFFu);
        cli::write_bytes(dir.path("out.wav"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
        const cli::audio out = cli::read_audio(dir.path("out.wav"));
        EXPECT_EQ(out.rate, 44100);
        EXPECT_TRUE(out.samples == in.samples);
    }
}

TEST(Streams, FirstOutputArrivesWhileTheInputStillFlows) {
    cli::temp_dir dir;
    cli::write_audio(dir.path("in.wav"), stereo_noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000));
    const std::vector<uint8_t> bytes = cli::read_bytes(dir.path("in.wav"));
    cli::running_tool tool({"--rate", "48000", "--bits", "24", "-", "-"},
                           {"TMPDIR=" + dir.path("none")});
    // The header and about 0.2 s of audio: a few of the tool's reads.
    const size_t first = 44 + 4 * 8820;
    tool.write(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(first)));
    const std::string early = tool.read_output(44 + 6 * 4096, 5000);
    EXPECT_GE(early.size(), 44u + 6 * 4096) << "output before the input ended";
    tool.write(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(first), bytes.end()));
    const cli::run_result r = tool.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    cli::write_bytes(dir.path("out.wav"), std::vector<uint8_t>(r.out.begin(), r.out.end()));
    const cli::audio out = cli::read_audio(dir.path("out.wav"));
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.frames(), 96000 * 480 / 441);
}

}  // namespace
