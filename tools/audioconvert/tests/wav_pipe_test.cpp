// A WAV read from a pipe goes to the end of its audio: past 4 GiB when its
// header's sizes say 0xFFFFFFFF (unknown) or were cut to 32 bits, and a
// stream that goes on in a way no size accounts for fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "cli_harness.h"

namespace {

using cli::run_tool;

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stereo 16-bit 48 kHz WAV header whose data chunk says `size`, then
// `data_bytes` of samples, written into a pipe by a child process; the
// tool reads the other end as its standard input.
cli::run_result convert_streamed(uint32_t size, uint64_t data_bytes) {
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    put32(header, size == 0xFFFFFFFFu ? size : size + 36);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(header, 16);
    header.insert(header.end(), {1, 0, 2, 0});
    put32(header, 48000);
    put32(header, 48000 * 4);
    header.insert(header.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
    put32(header, size);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        (void)fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        std::vector<uint8_t> block(1 << 20);
        // Samples of bytes 0x80 and above: no chunk identifier is made of them.
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x80 | (i * 7 + 1));
        bool ok = write(fds[1], header.data(), header.size()) == ssize_t(header.size());
        for (uint64_t left = data_bytes; ok && left > 0;) {
            const size_t n = left < block.size() ? size_t(left) : block.size();
            const ssize_t w = write(fds[1], block.data(), n);
            ok = w > 0;
            left -= ok ? uint64_t(w) : 0;
        }
        _exit(0);
    }
    close(fds[1]);
    cli::run_options from_pipe;
    from_pipe.stdin_path = "/dev/fd/" + std::to_string(fds[0]);
    auto r = run_tool({"--summary", "-", "--out-type", "raw", "/dev/null"}, from_pipe);
    close(fds[0]);
    waitpid(writer, nullptr, 0);
    return r;
}

std::string frames_line(uint64_t frames) {
    return "standard stream (2 ch, 48000 Hz, 16-bit pcm), " + std::to_string(frames) +
           " frames -> /dev/null (2 ch, 48000 Hz, 16-bit pcm), " + std::to_string(frames) +
           " frames in ";
}

TEST(WavPipe, ADeclaredSizeEndsTheDataAndStrayBytesFail) {
    // The size as given; the bytes after it begin a chunk, or are none.
    auto r = convert_streamed(4000, 4000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(frames_line(1000)), std::string::npos) << r.out;
    // More bytes that begin no chunk, not 4 GiB more: the tool cannot know.
    r = convert_streamed(4000, 4000 + 1000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot tell where the audio of standard input ends: its data chunk "
                         "says 4000 bytes, but 5000 follow"),
              std::string::npos)
        << r.err;
    // Unknown sizes, a short stream: to its end.
    r = convert_streamed(0xFFFFFFFFu, 4800);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(frames_line(1200)), std::string::npos) << r.out;
}

// Over 4 GiB through a pipe: seconds of work, measured in release builds
// only (sanitized and debug builds would take minutes).
TEST(WavPipe, DataPast4GiBIsReadToTheEnd) {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    GTEST_SKIP() << "4 GiB through a pipe: release builds only";
#endif
    const uint64_t data = (uint64_t(1) << 32) + 4800;
    for (const uint32_t size : {0xFFFFFFFFu, uint32_t(data)}) {
        SCOPED_TRACE(size);
        const auto r = convert_streamed(size, data);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(frames_line(data / 4)), std::string::npos) << r.out;
    }
}

}  // namespace
