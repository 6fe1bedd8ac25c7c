/*
 * Decides where an output's bytes go while they are produced and how they become the finished
 * output. The constructor settles the route and records it in the members: temp_path_ for a
 * regular file, final_fd_ when a spooled copy must be poured into standard output or a device,
 * neither when the bytes go straight out. Callers write to fd() and then call commit(), which
 * renames or copies according to those members. Without a commit the destructor removes the named
 * temporary file.
 */
#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errors.h"

namespace audioconvert {
namespace {

std::string system_message() { return std::strerror(errno); }

// The mask can only be read by setting another, so it is set to 0 and put back at once. A mask of
// 022 gives 0644.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a name finally stands for: symbolic links followed (relative
// ones from their own directory), also to a target that does not exist yet.
std::string link_target(const std::string &path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        // A name that is missing or is no link ends the walk, so a dangling link yields the name
        // it points to, which can then be created.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) return current;
        std::string next(buffer.data(), size_t(n));
        // A relative target is joined to the link's directory: "a/x" pointing to "b/y" becomes
        // "a/b/y".
        const size_t slash = current.rfind('/');
        if (next.empty() || next[0] != '/')
            next =
                (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        current = next;
    }
    return current;
}

}  // namespace

int anonymous_temporary_file() {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/audioconvert.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw conversion_error("cannot create a temporary file: " + system_message());
    // The name goes at once while the data lives until the descriptor is closed, so no file is
    // left behind however the program ends.
    unlink(name.data());
    return fd;
}

void write_all(int fd, const void *data, size_t bytes, const std::string &name) {
    const auto *p = static_cast<const uint8_t *>(data);
    // One write may take only part of the bytes; the loop goes on from where it stopped.
    while (bytes > 0) {
        ssize_t n = ::write(fd, p, bytes);
        if (n < 0) {
            // A signal merely restarts the write, unless an interrupt was requested: then the
            // write fails.
            if (errno == EINTR && !interrupt_requested()) continue;
            throw conversion_error("cannot write '" + name + "': " + system_message());
        }
        p += n;
        bytes -= size_t(n);
    }
}

output_target::output_target(const std::string &path, bool needs_seek, bool replace_read_only)
    : name_(path) {
    if (path == "-") {
        name_ = "standard output";
        if (needs_seek) {
            fd_ = anonymous_temporary_file();
            final_fd_ = STDOUT_FILENO;
        } else {
            fd_ = STDOUT_FILENO;
        }
        return;
    }
    const std::string target = link_target(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: nothing to rename.
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw conversion_error("cannot open '" + path + "': " + system_message());
        if (needs_seek) {
            final_fd_ = fd;
            owns_final_fd_ = true;
            fd_ = anonymous_temporary_file();
        } else {
            fd_ = fd;
        }
        return;
    }
    // A rename needs no write permission on the file it replaces, so read-only files must be
    // refused here. The mode bits are tested as well because access() grants root writing even
    // without them.
    if (exists && !replace_read_only &&
        ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        throw conversion_error("'" + path + "' is read-only; give --force to replace it");
    final_path_ = target;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file must share the target's directory, since rename cannot cross file
    // systems: "out/a.wav" is written as "out/.a.wav.XXXXXX".
    std::string pattern =
        (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw conversion_error("cannot create '" + path + "': " + system_message());
    temp_path_ = name.data();
    // mkstemp creates the file for its owner only, so it takes the replaced file's mode or that of
    // an ordinary new file.
    fchmod(fd_, exists ? (st.st_mode & 07777) : new_file_mode());
}

output_target::~output_target() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
    if (owns_final_fd_ && final_fd_ >= 0) ::close(final_fd_);
    if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void output_target::commit() {
    if (final_fd_ >= 0) {
        if (::lseek(fd_, 0, SEEK_SET) < 0)
            throw conversion_error("cannot read back '" + name_ + "': " + system_message());
        std::vector<char> buffer(1 << 16);
        for (;;) {
            ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR && !interrupt_requested()) continue;
            if (n < 0)
                throw conversion_error("cannot read back '" + name_ + "': " + system_message());
            if (n == 0) break;
            write_all(final_fd_, buffer.data(), size_t(n), name_);
        }
        if (owns_final_fd_) {
            int fd = final_fd_;
            final_fd_ = -1;
            if (::close(fd) != 0)
                throw conversion_error("cannot write '" + name_ + "': " + system_message());
        }
    } else if (!temp_path_.empty()) {
        // The descriptor is forgotten before closing so that the destructor cannot close it twice.
        // A failed close stops the rename, and committed_ stays false, so the temporary file is
        // removed.
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw conversion_error("cannot write '" + name_ + "': " + system_message());
        if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0)
            throw conversion_error("cannot rename the finished output to '" + name_ +
                                   "': " + system_message());
    }
    committed_ = true;
}

}  // namespace audioconvert
