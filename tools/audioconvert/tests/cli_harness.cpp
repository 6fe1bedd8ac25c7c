/*
 * Runs the command line tool as a child process, collects its output and exit status, and makes,
 * reads and measures the audio that tests feed it. run_tool does a whole run in one call, while
 * running_tool keeps the child alive so that a test can write, read and signal before finish()
 * collects the result. Streams go through pipes, a pseudo-terminal or unlinked temporary files,
 * and much of the order of steps here keeps parent and child from waiting on each other. Integer
 * samples are interleaved and left-justified in 32 bits, whatever the bit depth.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cli {
namespace {

std::string slurp(int fd) {
    std::string text;
    // The child writes through the same open file description, so the shared offset stands at the
    // end of its output until it is moved back.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

int capture_file() {
    char name[] = "/tmp/audioconvert-test.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // The name goes at once and the descriptor keeps the file alive, so nothing is left in /tmp
    // even if a test crashes. Unlike a pipe, a file does not fill up and block a tool that nobody
    // is reading from.
    unlink(name);
    return fd;
}

}  // namespace

run_result run_tool(const std::vector<std::string> &args, const run_options &options) {
    std::vector<std::string> argv_text{AUDIOCONVERT_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers reach into argv_text, which must not change or go away before execv.
    for (std::string &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int out_fd = capture_file();
    int err_fd = -1, terminal = -1;
    std::string terminal_name;
    if (options.stderr_on_terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminal_name = ptsname(terminal);
    } else {
        err_fd = capture_file();
    }
    // With no input named, the tool reads end of file at once instead of the test runner's own
    // stdin.
    const std::string in_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;
    int in_pipe[2] = {-1, -1};
    if (options.stdin_through_pipe && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    int out_pipe[2] = {-1, -1};
    if (options.stdout_through_pipe && pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child == 0) {
        if (in_pipe[0] >= 0) {
            dup2(in_pipe[0], STDIN_FILENO);
            // If the child kept this write end, it would hold its own stdin open and never see end
            // of file.
            close(in_pipe[1]);
        } else {
            int in = open(in_path.c_str(), O_RDONLY);
            // _exit leaves without running the exit handlers or flushing the stdio buffers copied
            // from the test process. Status 125 means the setup failed, 126 that execv did.
            if (in < 0) _exit(125);
            dup2(in, STDIN_FILENO);
        }
        if (out_pipe[1] >= 0) {
            dup2(out_pipe[1], STDOUT_FILENO);
            close(out_pipe[0]);
        } else {
            dup2(out_fd, STDOUT_FILENO);
        }
        // putenv keeps the pointer it is given, so each setting gets its own writable copy. This
        // runs after fork and leaves the test's environment alone.
        for (const std::string &setting : options.env) putenv(strdup(setting.c_str()));
        if (terminal >= 0) {
            int slave = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
            if (slave < 0) _exit(125);
            dup2(slave, STDERR_FILENO);
        } else {
            dup2(err_fd, STDERR_FILENO);
        }
        // The limit holds for regular files, so it also covers stdout and stderr when they go to
        // capture files.
        if (options.file_size_limit > 0) {
            rlimit limit{rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(126);
    }

    run_result result;
    // While the parent holds a write end, the read loop below cannot reach end of file.
    if (out_pipe[1] >= 0) close(out_pipe[1]);
    if (in_pipe[0] >= 0) {
        // With the parent's read end closed, the tool's exit shows up as POLLERR on the write end.
        close(in_pipe[0]);
        const std::vector<uint8_t> bytes = read_bytes(in_path);
        // A tool may exit before it has read everything. The write then fails with EPIPE instead
        // of killing the test process.
        signal(SIGPIPE, SIG_IGN);
        // Feed the input and drain the output together, so neither pipe
        // stops the tool.
        size_t done = 0;
        // POLLOUT promises only some room, and a blocking write of the whole rest could hang while
        // the tool waits for its output to be drained. Non-blocking writes take what fits and move
        // done on by that much.
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        while (done < bytes.size()) {
            pollfd p[2] = {{in_pipe[1], POLLOUT, 0}, {out_pipe[0], POLLIN, 0}};
            poll(p, out_pipe[0] >= 0 ? 2 : 1, 1000);
            // The tool has stopped reading. The rest of the input is dropped and its exit status
            // tells the outcome.
            if (p[0].revents & (POLLERR | POLLHUP)) break;
            if (p[0].revents & POLLOUT) {
                ssize_t n = write(in_pipe[1], bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno != EAGAIN) break;
                if (n > 0) done += size_t(n);
            }
            if (out_pipe[0] >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
                char buffer[65536];
                ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
                if (n > 0) result.out.append(buffer, size_t(n));
            }
        }
        // This gives the tool its end of input, so it must come before the reads and waits that
        // follow.
        close(in_pipe[1]);
    }
    if (out_pipe[0] >= 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, size_t(n));
        close(out_pipe[0]);
    }

    int wait_status = 0;
    if (terminal >= 0) {
        // Read the terminal while the tool runs, so that it never blocks on it.
        for (;;) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                ssize_t n = read(terminal, buffer, sizeof buffer);
                if (n > 0) result.err.append(buffer, size_t(n));
                continue;
            }
            // Exit is checked only after a poll that brought no data, up to 20 ms long, so pending
            // text is read first.
            if (waitpid(child, &wait_status, WNOHANG) == child) break;
        }
        // The tool may have written between the last poll and its exit. A zero timeout picks up
        // what is left without waiting for more.
        for (;;) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
            char buffer[4096];
            ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0) break;
            result.err.append(buffer, size_t(n));
        }
        close(terminal);
    } else {
        // Capture files need no draining, so it is enough to wait first and read them once they
        // are complete.
        waitpid(child, &wait_status, 0);
        result.err = slurp(err_fd);
        close(err_fd);
    }
    if (out_pipe[0] < 0) result.out = slurp(out_fd);
    close(out_fd);
    // Death by a signal is reported the way shells do it: SIGKILL, number 9, gives 137.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

running_tool::running_tool(const std::vector<std::string> &args,
                           const std::vector<std::string> &env) {
    std::vector<std::string> argv_text{AUDIOCONVERT_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    // Stderr goes to a file, so write() and read_output() have only stdout to drain.
    err_ = capture_file();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_, STDERR_FILENO);
        // Without this the child would hold its own stdin open and close_input() could not signal
        // end of input.
        close(in_pipe[1]);
        close(out_pipe[0]);
        for (const std::string &setting : env) putenv(strdup(setting.c_str()));
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
    ::signal(SIGPIPE, SIG_IGN);
}

running_tool::~running_tool() {
    // finish() sets pid_ to -1 once the child is reaped. The test matters because kill with -1
    // addresses every process the caller may signal. A child still running is killed and reaped
    // here.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

void running_tool::write(const std::vector<uint8_t> &bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // Drain the output meanwhile, so that the tool never waits on it.
        pollfd p[2] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}};
        poll(p, 2, 1000);
        if (p[1].revents & POLLIN) {
            char buffer[65536];
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n > 0) out_text_.append(buffer, size_t(n));
        }
        if (p[0].revents & POLLOUT) {
            // in_ is a blocking pipe, and on Linux POLLOUT means that 4096 bytes fit, so pieces of
            // that size do not block. 10000 bytes go out as 4096, 4096 and 1808.
            ssize_t n =
                ::write(in_, bytes.data() + done, std::min<size_t>(bytes.size() - done, 4096));
            // A tool that has closed its input ends the write quietly, with the remaining bytes
            // unsent.
            if (n <= 0) return;
            done += size_t(n);
        }
        if (p[0].revents & (POLLERR | POLLHUP)) return;
    }
}

void running_tool::close_input() {
    if (in_ >= 0) close(in_);
    // The -1 lets finish() and the destructor run after an explicit close without closing a reused
    // descriptor.
    in_ = -1;
}

// Returns all output since the start, including what write() drained, and removes none of it.
// at_least counts from the start too: after a call for 10 bytes, a call for 20 waits until the
// total is 20. The result is shorter if time runs out or the output ends.
std::string running_tool::read_output(size_t at_least, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out_text_.size() < at_least && std::chrono::steady_clock::now() < until) {
        pollfd p{out_, POLLIN, 0};
        // POLLHUP is accepted so that a closed output is read as end of file and ends the loop,
        // instead of spinning until the deadline.
        if (poll(&p, 1, 20) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char buffer[65536];
            ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            out_text_.append(buffer, size_t(n));
        }
    }
    return out_text_;
}

// Call this before finish(), since afterwards pid_ is -1 and no longer names the child.
void running_tool::signal(int number) { kill(pid_, number); }

run_result running_tool::finish() {
    // The order matters: end of input lets the tool finish, reading to end of file keeps it from
    // blocking on a full pipe, and only then is it waited for.
    close_input();
    char buffer[65536];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) out_text_.append(buffer, size_t(n));
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    pid_ = -1;
    run_result result;
    result.out = out_text_;
    result.err = slurp(err_);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

temp_dir::temp_dir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/audioconvert-cli.XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = name;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    std::filesystem::remove_all(dir_, ignored);
}

// Gives bare names from the top level only, in no particular order, so sort them before comparing
// lists.
std::vector<std::string> temp_dir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    return names;
}

void write_audio(const std::string &path, const audio &a) {
    SF_INFO info{};
    info.samplerate = a.rate;
    info.channels = a.channels;
    info.format = a.format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    if (!a.map.empty())
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int *>(a.map.data()),
                   int(a.map.size() * sizeof(int)));
    // libsndfile takes ints as full 32-bit scale, so a 16-bit file stores the upper half of each
    // sample. The channel map is set before this so that it can go into the header.
    sf_writef_int(file, a.samples.data(), a.frames());
    sf_close(file);
}

audio read_audio(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    audio a;
    a.format = info.format;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_int(file, a.samples.data(), info.frames);
    std::vector<int> map(size_t(info.channels));
    // The map stays empty when the file carries none, which is how callers tell the two cases
    // apart.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) ==
        SF_TRUE)
        a.map = map;
    sf_close(file);
    return a;
}

std::vector<float> read_float_samples(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

void write_float_samples(const std::string &path, int format, int rate, int channels,
                         const std::vector<float> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    // Counts whole frames, so 7 samples in 2 channels write 3 frames. channels must not be zero.
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(file);
}

// A file that cannot be opened gives an empty vector, not an exception.
std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream file(path);
    file << text;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::vector<int32_t> noise(size_t count, unsigned bits, uint32_t seed) {
    std::vector<int32_t> samples(count);
    uint32_t state = seed;
    // Keeps the top bits and clears the rest: 16 bits give the mask 0xFFFF0000. bits must be at
    // least 1, as 0 would shift by the full width of the type. The same seed gives the same
    // samples.
    const uint32_t keep = bits >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1u);
    for (int32_t &s : samples) {
        state = state * 1664525u + 1013904223u;
        s = int32_t(state & keep);
    }
    return samples;
}

std::vector<int32_t> sines(int64_t frames, int channels, int rate, const std::vector<double> &hz,
                           double amplitude, unsigned bits) {
    std::vector<int32_t> samples(size_t(frames) * size_t(channels));
    // The largest positive value at this depth, 32767 for 16 bits, so an amplitude of 1.0 does not
    // overflow.
    const double full = std::ldexp(1.0, int(bits) - 1) - 1.0;
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Channels take the tones in turn: with two tones, a third channel gets the first
            // again. hz must not be empty.
            const double v =
                amplitude * std::sin(2.0 * M_PI * hz[size_t(c) % hz.size()] * double(i) / rate);
            // The shift is done unsigned because shifting a negative int left is undefined before
            // C++20. 32767 at 16 bits becomes 0x7FFF0000.
            samples[size_t(i * channels + c)] =
                int32_t(uint32_t(int32_t(std::lround(v * full))) << (32 - bits));
        }
    return samples;
}

double frequency_of(const audio &a, int channel, int64_t from, int64_t to) {
    // Upward zero crossings, placed between samples by linear interpolation.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int64_t i = from + 1; i < to; ++i) {
        const double x0 = a.at(i - 1, channel), x1 = a.at(i, channel);
        if (x0 < 0.0 && x1 >= 0.0) {
            // For x0 = -1 and x1 = 3 the crossing lies a quarter of a sample after i - 1. The
            // strict test on x0 keeps the divisor above zero and counts a sample of exactly zero
            // once.
            const double t = double(i - 1) + (-x0) / (x1 - x0);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // n crossings span n - 1 periods: 11 crossings over 480 samples at 48000 Hz give 10 * 48000 /
    // 480 = 1000 Hz.
    return (crossings - 1) * a.rate / (last - first);
}

double rms_of(const audio &a, int channel, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i) {
        // Dividing by 2^31 makes full scale 1.0, so a sine of amplitude 0.5 measures about 0.354.
        // The range excludes to, which must be greater than from, as an empty range divides zero
        // by zero.
        const double x = a.at(i, channel) / 2147483648.0;
        sum += x * x;
    }
    return std::sqrt(sum / double(to - from));
}

}  // namespace cli
