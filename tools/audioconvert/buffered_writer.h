// A writer into an output_target whose bytes gather in a buffer: flush()
// passes them on, finish() passes on the rest and commit() gives the output
// its name.
// What gathers, and when a write flushes, is the subclass's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio_io.h"
#include "output_target.h"

namespace audioconvert {

class buffered_writer : public audio_writer {
public:
    void flush() override {
        write_all(target_.fd(), buffer_.data(), buffer_.size(), target_.name());
        buffer_.clear();
    }

    void finish() override { flush(); }
    void commit() override { target_.commit(); }

protected:
    // A stream written as it comes: it never seeks back.
    buffered_writer(const std::string &path, bool replace_read_only)
        : target_(path, false, replace_read_only) {}

    output_target target_;
    std::vector<uint8_t> buffer_;
};

}  // namespace audioconvert
