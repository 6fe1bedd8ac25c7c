// Where an output's bytes go until it is complete. A file is written under a
// temporary name beside its final name and renamed only when the conversion
// succeeded, so a failure never leaves a truncated file that looks complete
// (and never harms an existing file of that name). Standard output and
// devices are written directly, or, for file types that must seek back to
// their header, through a temporary file copied out at the end.
#pragma once

#include <string>

namespace audioconvert {

class output_target {
public:
    // An existing read-only file is refused unless replace_read_only; a
    // symbolic link is written through (its target replaced, the link kept).
    output_target(const std::string &path, bool needs_seek, bool replace_read_only);
    ~output_target();
    output_target(const output_target &) = delete;
    output_target &operator=(const output_target &) = delete;

    // Where to write now.
    int fd() const { return fd_; }
    // The name to show in messages.
    const std::string &name() const { return name_; }
    // The output is complete: give it its name. Throws a conversion error.
    void commit();

private:
    std::string name_;
    std::string final_path_;  // name_, or the file a symbolic link of that name points to
    std::string temp_path_;   // renamed to final_path_ on commit, removed otherwise
    int fd_ = -1;
    int final_fd_ = -1;  // copy the temporary file into this on commit
    bool owns_final_fd_ = false;
    bool committed_ = false;
};

// A file in the temporary directory that is already unlinked; closed by the
// caller.
int anonymous_temporary_file();

// Writes all bytes to a descriptor; throws a conversion error naming `name`.
void write_all(int fd, const void *data, size_t bytes, const std::string &name);

}  // namespace audioconvert
