// Raw streams: bytes in one of the library's formats, passed through as they
// are. The converter carries incomplete frames and AES3 packets between
// calls, so input is read in fixed blocks with no regard for frame edges;
// the reader only follows the AES3 packet headers to count frames.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio_converter.h"
#include "audio_io.h"
#include "buffered_writer.h"
#include "errors.h"
#include "frame_sizes.h"
#include "options.h"
#include "output_target.h"

namespace audioconvert {
namespace {

constexpr size_t block_bytes = 1 << 16;
constexpr size_t output_buffer_bytes = 1 << 18;

class raw_reader final : public audio_reader {
public:
    raw_reader(const std::string &path, const stream_description &d) : name_(path) {
        description_ = d;
        if (path == "-") {
            name_ = "standard input";
            fd_ = STDIN_FILENO;
        } else {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                throw conversion_error("cannot open '" + path + "': " + std::strerror(errno));
        }
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            total_bytes_ = uint64_t(st.st_size);
            // For AES3 an upper bound: the packet headers are not known yet.
            description_.frames = frames_in_bytes(*total_bytes_, d.format, d.channels, d.bits);
        }
        description_.kind =
            std::string("raw ") + (d.format == FORMAT_AES3 ? "AES3 packets" : "samples");
        description_.type_name = "raw stream";
        description_.sample_name =
            std::string(format_name(d.format)) + ", " + std::to_string(d.bits) + " bits";
    }

    ~raw_reader() override {
        if (fd_ > STDIN_FILENO) ::close(fd_);
    }

    bool read(std::vector<uint8_t> &bytes) override {
        bytes.resize(block_bytes);
        for (;;) {
            ssize_t n = ::read(fd_, bytes.data(), bytes.size());
            if (interrupt_requested()) throw interrupted_error();
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw conversion_error("cannot read '" + name_ + "': " + std::strerror(errno));
            bytes.resize(size_t(n));
            bytes_read_ += uint64_t(n);
            if (description_.format == FORMAT_AES3) follow_packets(bytes);
            return n > 0;
        }
    }

    double fraction_read() const override {
        if (!total_bytes_ || *total_bytes_ == 0) return -1.0;
        return double(bytes_read_) / double(*total_bytes_);
    }

    uint64_t frames_read() const override {
        const stream_description &d = description_;
        return frames_in_bytes(d.format == FORMAT_AES3 ? payload_read_ : bytes_read_, d.format,
                               d.channels, d.bits);
    }

private:
    // Each packet is a 4-byte big-endian header word, whose upper 16 bits
    // give the payload bytes that follow. Headers may be cut between blocks.
    void follow_packets(const std::vector<uint8_t> &bytes) {
        for (size_t i = 0; i < bytes.size();) {
            if (payload_left_ > 0) {
                const size_t take = std::min<size_t>(payload_left_, bytes.size() - i);
                payload_left_ -= uint32_t(take);
                payload_read_ += take;
                i += take;
                continue;
            }
            header_ = header_ << 8 | bytes[i++];
            if (++header_bytes_ == 4) {
                payload_left_ = header_ >> 16;
                header_ = 0;
                header_bytes_ = 0;
            }
        }
    }

    std::string name_;
    int fd_ = -1;
    std::optional<uint64_t> total_bytes_;
    uint64_t bytes_read_ = 0;
    uint64_t payload_read_ = 0;  // AES3: the bytes of the packets' frames
    uint32_t payload_left_ = 0;
    uint32_t header_ = 0;
    unsigned header_bytes_ = 0;
};

class raw_writer final : public buffered_writer {
public:
    raw_writer(const std::string &path, bool replace_read_only)
        : buffered_writer(path, replace_read_only) {
        kind_ = "raw stream";
        buffer_.reserve(output_buffer_bytes);
    }

    void write(const uint8_t *data, size_t bytes) override {
        if (buffer_.size() + bytes > output_buffer_bytes) flush();
        if (bytes >= output_buffer_bytes)
            write_all(target_.fd(), data, bytes, target_.name());
        else
            buffer_.insert(buffer_.end(), data, data + bytes);
    }
};

}  // namespace

std::unique_ptr<audio_reader> open_raw_reader(const std::string &path,
                                              const stream_description &description) {
    return std::make_unique<raw_reader>(path, description);
}

std::unique_ptr<audio_writer> open_raw_writer(const std::string &path, bool replace_read_only) {
    return std::make_unique<raw_writer>(path, replace_read_only);
}

}  // namespace audioconvert
