// Standard input as libsndfile sees it when it is a pipe: a stream read front
// to back through libsndfile's virtual I/O. The first bytes are kept, so
// that the header can be parsed with the short backward seeks libsndfile
// makes; a seek that would run past them (such as a look for chunks behind
// the audio data) is refused, so nothing is read that the samples need.
// Memory stays bounded whatever the stream's length.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audioconvert {

class input_stream {
public:
    explicit input_stream(int fd) : fd_(fd) {}

    // The first `bytes` bytes, read and kept (fewer at the end of the stream).
    const std::vector<uint8_t> &peek(size_t bytes);
    // The file type the first bytes show when it is one libsndfile can read
    // front to back ("WAV", "W64", "AIFF", "AU", "FLAC"), else empty.
    std::string streamable_type();
    // Everything read so far and the rest of the stream into `fd`.
    void copy_to(int fd);

    SF_VIRTUAL_IO *virtual_io();

    // Reading on from where libsndfile left off, without it: moves to
    // `offset` (within the kept head, or the next byte not yet taken);
    // false when it cannot.
    bool seek_to(uint64_t offset);
    // Up to `bytes` from the position on: what the kept head still holds, or
    // what one read of the descriptor gives (0 only at the end).
    size_t read_some(uint8_t *destination, size_t bytes);

private:
    static sf_count_t length(void *self);
    static sf_count_t seek(sf_count_t offset, int whence, void *self);
    static sf_count_t read(void *destination, sf_count_t bytes, void *self);
    static sf_count_t write(const void *, sf_count_t, void *);
    static sf_count_t tell(void *self);

    // Reads up to `bytes` from the descriptor; fewer only at its end.
    size_t read_fd(uint8_t *destination, size_t bytes);
    // Extends the kept head to `bytes` (the stream allowing).
    void fill_head(size_t bytes);

    int fd_;
    std::vector<uint8_t> head_;  // the stream's first bytes
    uint64_t position_ = 0;      // libsndfile's position
    uint64_t consumed_ = 0;      // bytes taken from the descriptor
    SF_VIRTUAL_IO io_{};
};

}  // namespace audioconvert
