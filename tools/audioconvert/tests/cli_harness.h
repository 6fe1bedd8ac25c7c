// Test support: run the tool as a child process and exchange audio files
// with it through libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output
    std::string err;  // standard error
};

struct run_options {
    std::string stdin_path;            // empty: /dev/null
    bool stdin_through_pipe = false;   // the bytes of stdin_path arrive through a pipe
    long file_size_limit = 0;          // bytes; 0: none
    bool stderr_on_terminal = false;   // standard error is a pseudo-terminal
    bool stdout_through_pipe = false;  // standard output is a pipe (read as the tool runs)
    std::vector<std::string> env;      // NAME=VALUE set for the tool
};

run_result run_tool(const std::vector<std::string> &args, const run_options &options = {});

// The tool running with both standard input and output on pipes, for tests
// that talk to it while it runs. Standard error goes to a file.
class running_tool {
public:
    explicit running_tool(const std::vector<std::string> &args,
                          const std::vector<std::string> &env = {});
    ~running_tool();
    running_tool(const running_tool &) = delete;
    running_tool &operator=(const running_tool &) = delete;
    // Writes all bytes into its standard input.
    void write(const std::vector<uint8_t> &bytes);
    void close_input();
    // Reads what standard output holds after waiting up to `ms` for at
    // least `at_least` bytes in all.
    std::string read_output(size_t at_least, int ms);
    void signal(int number);
    // Closes the input, reads the output to its end, waits for the exit.
    run_result finish();

private:
    int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
    std::string out_text_;
};

// A directory removed with everything in it at the end of the test.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Names of the entries, hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

// Integer samples left-justified in 32 bits, interleaved.
struct audio {
    int format = 0;  // SF_FORMAT_* major | subtype
    int rate = 0;
    int channels = 0;
    std::vector<int32_t> samples;
    std::vector<int> map;  // empty when the file has none
    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
    int32_t at(int64_t frame, int channel) const {
        return samples[size_t(frame * channels + channel)];
    }
};

void write_audio(const std::string &path, const audio &a);
audio read_audio(const std::string &path);
std::vector<float> read_float_samples(const std::string &path);
// Interleaved float samples written through libsndfile's float calls (its
// int calls do not scale them), unclipped: a value beyond full scale stays.
void write_float_samples(const std::string &path, int format, int rate, int channels,
                         const std::vector<float> &samples);

std::vector<uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
void write_text(const std::string &path, const std::string &text);
bool exists(const std::string &path);

// Deterministic test signals.
// Pseudo-random samples with the low 32 - bits bits clear.
std::vector<int32_t> noise(size_t count, unsigned bits, uint32_t seed);
// A sine per channel, left-justified at `bits` bits.
std::vector<int32_t> sines(int64_t frames, int channels, int rate, const std::vector<double> &hz,
                           double amplitude, unsigned bits);

// Measurements of one channel (ints read back as doubles in -1..1).
double frequency_of(const audio &a, int channel, int64_t from, int64_t to);
double rms_of(const audio &a, int channel, int64_t from, int64_t to);

}  // namespace cli
