/*
 * Runs one conversion per input file in forked child processes, with a limit on how many run at
 * once. run_batch first turns every input into a job and refuses name clashes, so that a bad
 * command line fails before a directory or child exists. It then starts children up to the limit,
 * waits for whichever ends next and prints its line, until no job is left. Parent and child share
 * nothing after the fork but the terminal and the exit status, which is how a child reports its
 * result.
 */
#include "batch.h"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "convert.h"
#include "errors.h"

namespace audioconvert {
namespace {

// Two clocks, because they serve different ends: the steady one times the conversion and cannot
// jump, the wall clock can be compared with the modification times of files.
struct job {
    std::string input, output;
    std::chrono::steady_clock::time_point start;
    std::chrono::system_clock::time_point wall_start;
};

std::string base_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both WAV variants share one extension; a null result makes the caller use the type's name
// itself.
const char *extension_of_type(const std::string &type) {
    if (type == "wavex" || type == "wav") return "wav";
    if (type == "aiff") return "aiff";
    return nullptr;  // the type's own name
}

// The processors this process may run on (its affinity mask, as taskset
// or a container's CPU set leaves it), not all the machine has.
unsigned default_jobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the machine has more processors than a cpu_set_t can hold; the count of
    // online processors then serves, and 1 if even that is unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return unsigned(count);
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? unsigned(cores) : 1;
}

// The same file, also under another name.
bool same_file(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, so a link to the input counts as the input. An output that does
    // not exist yet makes the call fail and the answer false. Inode numbers are unique only within
    // a device, hence both comparisons.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Makes the last component only, so the parent must exist. A directory that is already there is
// accepted as it is.
void make_directory(const std::string &dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw usage_error("--output-dir '" + dir + "' is no directory");
        return;
    }
    if (::mkdir(dir.c_str(), 0777) != 0)
        throw conversion_error("cannot make the directory '" + dir + "': " + std::strerror(errno));
}

// A child that died (a signal, a crash) had no chance to remove its
// temporary output: ".NAME.XXXXXX" beside NAME, made since the job began.
void remove_leftovers(const job &j) {
    const size_t slash = j.output.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : j.output.substr(0, slash);
    std::string prefix(1, '.');
    prefix.append(base_name(j.output));
    prefix.push_back('.');
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const auto began = std::chrono::system_clock::to_time_t(j.wall_start);
    while (const dirent *entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // The length must match exactly as well as the prefix: for song.wav the prefix
        // ".song.wav." has 10 characters, so only names of 16 qualify.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        // lstat keeps a symbolic link from passing as a regular file. The age test spares files
        // left by earlier runs; its second of slack allows for file times coarser than the clock.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime >= began - 1)
            ::unlink(path.c_str());
    }
    ::closedir(d);
}

// One conversion in a child process; its status is the child's exit status.
[[noreturn]] void convert_in_child(const options &base, const job &j) {
    // The copy becomes the options of a plain conversion from one input to one output, with no
    // trace of the batch.
    options o = base;
    o.paths = {j.input, j.output};
    o.output_dir.clear();
    o.quiet = true;  // several bars on one terminal would only garble it
    message_subject() = j.input;
    int status = 0;
    try {
        status = run_conversion(o);
    } catch (const tool_error &e) {
        // An empty text means that the message is already printed; the status still counts.
        if (*e.what() != '\0') std::fprintf(stderr, "%s: %s\n", message_prefix().c_str(), e.what());
        status = e.status();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", message_prefix().c_str(), e.what());
        status = exit_conversion_failed;
    }
    // _exit skips the flushing of stdio and the exit handlers inherited from the parent, so the
    // buffers are flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

}  // namespace

std::string batch_output_name(const std::string &input, const std::string &dir,
                              const std::string &out_type) {
    std::string name = base_name(input);
    if (!out_type.empty()) {
        const size_t dot = name.rfind('.');
        // A dot at the start is part of the name and not an extension: with type wav, "a.b.flac"
        // becomes "a.b.wav" but ".flac" becomes ".flac.wav".
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        const char *extension = extension_of_type(out_type);
        name += std::string(".") + (extension != nullptr ? extension : out_type.c_str());
    }
    return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
}

int run_batch(const options &o) {
    if (o.paths.empty()) throw usage_error("--output-dir needs at least one INPUT");
    if (o.join_channels)
        throw usage_error("--output-dir converts each INPUT alone; not with --join-channels");
    std::vector<job> jobs;
    std::set<std::string> outputs;
    for (const std::string &input : o.paths) {
        if (input == "-") throw usage_error("--output-dir reads files; INPUT cannot be '-'");
        job j{input, batch_output_name(input, o.output_dir, o.out_type), {}, {}};
        // With --out-type wav, a/x.flac and b/x.aiff both map to x.wav in the output directory.
        if (!outputs.insert(j.output).second)
            throw usage_error("two inputs would both be written to '" + j.output + "'");
        if (same_file(j.input, j.output))
            throw usage_error("'" + j.input +
                              "' would be written over itself; choose another "
                              "--output-dir or --out-type");
        jobs.push_back(j);
    }
    make_directory(o.output_dir);

    // --info prints a plan per file: one at a time keeps them apart.
    const unsigned at_once = o.info ? 1 : (o.jobs != 0 ? o.jobs : default_jobs());
    const auto start = std::chrono::steady_clock::now();
    std::map<pid_t, job> running;
    size_t next = 0, failed = 0, done = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < at_once && !interrupt_requested()) {
            // Text still buffered at the fork would be copied into the child and printed a second
            // time when the child flushes.
            std::fflush(stdout);
            std::fflush(stderr);
            // Both times are taken before the fork, so no file of the child can be older than its
            // job's start.
            jobs[next].start = std::chrono::steady_clock::now();
            jobs[next].wall_start = std::chrono::system_clock::now();
            const pid_t child = fork();
            if (child < 0)
                throw conversion_error(std::string("cannot start a conversion: ") +
                                       std::strerror(errno));
            if (child == 0) convert_in_child(o, jobs[next]);
            running[child] = jobs[next++];
        }
        // Dropping the jobs not yet started lets the outer loop end once the running children are
        // collected.
        if (interrupt_requested() && next < jobs.size()) next = jobs.size();
        int wait_status = 0;
        const pid_t child = ::waitpid(-1, &wait_status, 0);
        if (child < 0) {
            if (errno == EINTR) {
                // Ctrl-C: the children stop too, and remove their outputs.
                for (const auto &[pid, j] : running) ::kill(pid, SIGTERM);
                continue;
            }
            break;
        }
        const auto it = running.find(child);
        if (it == running.end()) continue;
        // A copy, because erasing the entry destroys the job that the report below still needs.
        const job j = it->second;
        running.erase(it);
        // A signal is reported as a shell does, as 128 plus its number: SIGKILL, 9, gives 137.
        const int status =
            WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - j.start).count();
        ++done;
        if (status == 0) {
            std::printf("%s -> %s: done in %.2f s\n", j.input.c_str(), j.output.c_str(), seconds);
        } else {
            ++failed;
            if (!WIFEXITED(wait_status)) remove_leftovers(j);
            std::printf("%s -> %s: FAILED (exit status %d)\n", j.input.c_str(), j.output.c_str(),
                        status);
        }
        std::fflush(stdout);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Jobs dropped by an interrupt count only in the total: with 4 of 10 finished and 1 of those
    // failed, it says 3 of 10 converted, 1 failed.
    std::printf("%zu of %zu files converted, %zu failed, in %.2f s with %u at once\n",
                done - failed, jobs.size(), failed, seconds, at_once);
    if (interrupt_requested()) throw interrupted_error();
    return failed != 0 ? exit_conversion_failed : 0;
}

}  // namespace audioconvert
