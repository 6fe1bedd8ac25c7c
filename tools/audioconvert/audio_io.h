// Audio in and out of the tool. Files are read and written by libsndfile
// (the container is never parsed here); raw streams are bytes in one of the
// library's formats. Readers hand out bytes in the library's input format;
// writers take the bytes the library writes into its output streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts.h"
#include "metadata.h"

namespace audioconvert {

// One side of the conversion as the library sees it.
struct stream_description {
    uint8_t format = 0;  // FORMAT_* code of the bytes the library sees
    uint8_t bits = 0;
    uint32_t rate = 0;
    uint8_t channels = 0;
    std::optional<channel_layout> layout;  // a file's own channel map, when it has one
    std::vector<int> channel_map;          // that map as libsndfile gives it (SF_CHANNEL_MAP_*)
    std::optional<uint64_t> frames;        // length in frames, when known
    std::string kind;                      // "WAV (Microsoft), Signed 24 bit PCM", "raw aes3"
    std::string type_name, sample_name;    // the two halves of `kind`
    int sf_format = 0;                     // libsndfile's SF_FORMAT_* of a file
    file_metadata metadata;                // a file's tags and broadcast information
};

class audio_reader {
public:
    virtual ~audio_reader() = default;
    const stream_description &description() const { return description_; }
    // Deliver the samples of a file as FORMAT_PCM at these bits or as
    // FORMAT_FLOAT (files only: a raw stream is what it is).
    void set_samples(uint8_t format, uint8_t bits) {
        description_.format = format;
        description_.bits = bits;
    }
    // The next block of input in the library's input format; false at the end.
    virtual bool read(std::vector<uint8_t> &bytes) = 0;
    // How far the input has been read: a fraction 0..1, negative when unknown.
    virtual double fraction_read() const = 0;
    // Input frames read so far.
    virtual uint64_t frames_read() const = 0;
    // After the end: why the input holds less than its header promises
    // ("its header promises ..."), or empty when it is whole.
    virtual std::string damage() const { return {}; }

protected:
    stream_description description_;
};

// A file read through libsndfile. `path` "-" is standard input (a pipe is
// first copied to a temporary file, so every type can be read). Samples are
// handed on as little-endian PCM at the file's depth (8, 16, 24, 32 bits) or
// as float for float and lossy files (see set_samples).
std::unique_ptr<audio_reader> open_file_reader(const std::string &path);
// Raw bytes described by the user.
std::unique_ptr<audio_reader> open_raw_reader(const std::string &path,
                                              const stream_description &description);

class audio_writer {
public:
    virtual ~audio_writer() = default;
    // Bytes in the library's output format; throws a conversion error when
    // they cannot be written.
    virtual void write(const uint8_t *data, size_t bytes) = 0;
    // Passes on what is buffered: called after every converter call, so a
    // stream's output keeps pace with its input.
    virtual void flush() {}
    // Completes the output under its temporary name: everything written and
    // closed, but the name not yet given (a failure found now still leaves
    // an existing file of that name as it was).
    virtual void finish() = 0;
    // Gives the finished output its name. Until then it lives under a
    // temporary name that is removed when the writer goes without a commit.
    virtual void commit() {}
    const std::string &kind() const { return kind_; }

protected:
    std::string kind_;
};

// What an output file will hold.
struct output_description {
    uint8_t format = 0;  // FORMAT_PCM or FORMAT_FLOAT for files
    uint8_t bits = 0;
    uint32_t rate = 0;
    uint8_t channels = 0;
    channel_layout layout;
    // The input's own channel map (SF_CHANNEL_MAP_*), written in place of the
    // layout's when the layout does not change: 5.1 with side surrounds
    // stays side, where the layout alone would say back.
    std::vector<int> channel_map;
    std::optional<uint64_t> frames;  // expected length, when known
    file_metadata metadata;          // what to carry over (the time reference at this rate)
    bool replace_read_only = false;  // --force
};

// "raw" or a file type (wav, wavex, rf64, w64, aiff, caf, flac, au) for an
// output name and the type the user asked for ("" when none). A name without
// an extension the tool knows, and "-", are raw when raw_default is set (a
// raw format was given) and otherwise a usage error and wav respectively.
std::string output_type_for(const std::string &path, const std::string &requested,
                            bool raw_default);
// libsndfile's major format of a file type (SF_FORMAT_WAV for "wav"), 0 for raw.
int file_type_major(const std::string &type);
// Whether a file type takes the library's float samples / this many bits.
bool file_type_takes(const std::string &type, uint8_t format, uint8_t bits);

std::unique_ptr<audio_writer> open_file_writer(const std::string &path, const std::string &type,
                                               const output_description &description);
std::unique_ptr<audio_writer> open_raw_writer(const std::string &path, bool replace_read_only);
// WAV into a pipe or device as it converts, the sizes marked unknown; the
// header is WAVE_FORMAT_EXTENSIBLE when asked, for float samples and for more
// than two channels. `info_chunk` is a complete LIST chunk or empty.
std::unique_ptr<audio_writer> open_wav_stream_writer(const std::string &path,
                                                     const output_description &description,
                                                     bool extensible,
                                                     const std::vector<uint8_t> &info_chunk);
// Whether an output name is standard output or a device that cannot seek.
bool output_is_stream(const std::string &path);

}  // namespace audioconvert
