/*
 * Turns a descriptor that cannot seek, such as a pipe, into a source whose first bytes can be read
 * again. head_ holds that replayable start, consumed_ counts what the descriptor has given, and
 * position_ is where the next read begins, at or before consumed_. While consumed_ equals the
 * head's size the head may still grow; once bytes are taken without being kept, it is frozen.
 * Reads are served from the head first and reach the descriptor only when position_ has caught up
 * with consumed_.
 */
#include "input_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errors.h"
#include "output_target.h"

namespace audioconvert {
namespace {

// Headers and the chunks before the audio data fit in this.
constexpr size_t head_limit = 1 << 20;
// The longest forward seek that reads on: skipping a small chunk of the
// header. A longer one (past the audio data, to look for chunks behind it)
// is refused, so that the stream is not read ahead.
constexpr uint64_t skip_limit = 1 << 16;

input_stream &self_of(void *p) { return *static_cast<input_stream *>(p); }

bool starts_with(const std::vector<uint8_t> &bytes, size_t at, const char *text) {
    const size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

}  // namespace

// Loops because a pipe may return fewer bytes than asked for; a short count therefore means the
// end of the stream.
size_t input_stream::read_fd(uint8_t *destination, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::read(fd_, destination + done, bytes - done);
        // Tested before the EINTR retry, so that a signal asking to stop ends the wait instead of
        // restarting it.
        if (interrupt_requested()) throw interrupted_error();
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw conversion_error(std::string("cannot read standard input: ") +
                                   std::strerror(errno));
        if (n == 0) break;
        done += size_t(n);
    }
    consumed_ += done;
    return done;
}

void input_stream::fill_head(size_t bytes) {
    // Once bytes were taken past the head, the descriptor's next byte no longer follows head_, and
    // appending it would leave a gap.
    if (bytes <= head_.size() || consumed_ > head_.size()) return;
    const size_t had = head_.size();
    head_.resize(bytes);
    // With 12 bytes kept, 44 asked for and a stream of 30, the vector grows to 44, receives 18 and
    // is cut back to 30.
    head_.resize(had + read_fd(head_.data() + had, bytes - had));
}

const std::vector<uint8_t> &input_stream::peek(size_t bytes) {
    fill_head(bytes);
    return head_;
}

std::string input_stream::streamable_type() {
    const std::vector<uint8_t> &h = peek(12);
    if ((starts_with(h, 0, "RIFF") || starts_with(h, 0, "RIFX") || starts_with(h, 0, "RF64")) &&
        starts_with(h, 8, "WAVE"))
        return "WAV";
    if (starts_with(h, 0, "riff")) return "W64";
    if (starts_with(h, 0, "FORM") && (starts_with(h, 8, "AIFF") || starts_with(h, 8, "AIFC")))
        return "AIFF";
    if (starts_with(h, 0, ".snd") || starts_with(h, 0, "dns.")) return "AU";
    if (starts_with(h, 0, "fLaC")) return "FLAC";
    return {};
}

void input_stream::copy_to(int fd) {
    // The head goes first because its bytes have already left the descriptor. Bytes read past the
    // head cannot be replayed, so this has to run before any such read.
    write_all(fd, head_.data(), head_.size(), "a temporary file");
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const size_t n = read_fd(buffer.data(), buffer.size());
        if (n == 0) break;
        write_all(fd, buffer.data(), n, "a temporary file");
    }
}

SF_VIRTUAL_IO *input_stream::virtual_io() {
    io_.get_filelen = length;
    io_.seek = seek;
    io_.read = read;
    io_.write = write;
    io_.tell = tell;
    return &io_;
}

// Unknown: as long as the stream goes on.
sf_count_t input_stream::length(void *) { return SF_COUNT_MAX; }

sf_count_t input_stream::seek(sf_count_t offset, int whence, void *p) {
    input_stream &s = self_of(p);
    // SEEK_END matches neither case below and is refused through this -1, since the end of a pipe
    // is not known.
    sf_count_t target = -1;
    if (whence == SEEK_SET) target = offset;
    if (whence == SEEK_CUR) target = sf_count_t(s.position_) + offset;
    if (target < 0) return -1;
    const uint64_t t = uint64_t(target);
    // Within the kept head, or forward into it while the head still grows.
    if (t <= s.head_.size() ||
        (t <= head_limit && s.consumed_ == s.head_.size() && t - s.consumed_ <= skip_limit)) {
        // With 44 bytes kept and consumed, a seek to 100 reads 56 more into the head; a target
        // already inside the head reads nothing.
        s.fill_head(size_t(t));
        if (t > s.head_.size()) return -1;
        s.position_ = t;
        return target;
    }
    // Forward past the head is only a skip of what has not been read yet.
    if (t >= s.consumed_ && s.position_ == s.consumed_ && t - s.consumed_ <= skip_limit) {
        std::vector<uint8_t> skipped(size_t(t - s.consumed_));
        const size_t n = s.read_fd(skipped.data(), skipped.size());
        // Advances by what was really read, even when the stream ends early, so that position_
        // stays equal to consumed_.
        s.position_ += n;
        return n == skipped.size() ? target : -1;
    }
    return -1;
}

sf_count_t input_stream::read(void *destination, sf_count_t bytes, void *p) {
    input_stream &s = self_of(p);
    auto *out = static_cast<uint8_t *>(destination);
    size_t done = 0;
    const size_t wanted = size_t(bytes);
    // While the head still grows, what is read joins it.
    if (s.consumed_ == s.head_.size() && s.position_ <= s.consumed_ && s.head_.size() < head_limit)
        s.fill_head(std::min<size_t>(head_limit, size_t(s.position_) + wanted));
    if (s.position_ < s.consumed_) {
        // Only the kept head can be read again.
        if (s.position_ >= s.head_.size()) return 0;
        const size_t n = std::min<size_t>(wanted, s.head_.size() - size_t(s.position_));
        std::memcpy(out, s.head_.data() + s.position_, n);
        s.position_ += n;
        done = n;
        // Still behind consumed_ means the request is met or the following bytes are gone.
        // Otherwise the descriptor continues seamlessly: with a full head of 1048576 bytes, a read
        // of 4096 at 1048000 copies 576 here and takes 3520 below.
        if (s.position_ < s.consumed_) return sf_count_t(done);
    }
    if (done < wanted) {
        const size_t n = s.read_fd(out + done, wanted - done);
        s.position_ += n;
        done += n;
    }
    return sf_count_t(done);
}

sf_count_t input_stream::write(const void *, sf_count_t, void *) { return 0; }

bool input_stream::seek_to(uint64_t offset) {
    return seek(sf_count_t(offset), SEEK_SET, this) == sf_count_t(offset);
}

size_t input_stream::read_some(uint8_t *destination, size_t bytes) {
    if (position_ < head_.size()) {
        const size_t n = std::min<size_t>(bytes, head_.size() - size_t(position_));
        std::memcpy(destination, head_.data() + position_, n);
        position_ += n;
        return n;
    }
    if (position_ != consumed_) return 0;
    // One successful read is enough, so data from a slow pipe is passed on as it arrives; only
    // EINTR repeats the call.
    for (;;) {
        const ssize_t n = ::read(fd_, destination, bytes);
        if (interrupt_requested()) throw interrupted_error();
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw conversion_error(std::string("cannot read standard input: ") +
                                   std::strerror(errno));
        consumed_ += size_t(n);
        position_ += size_t(n);
        return size_t(n);
    }
}

sf_count_t input_stream::tell(void *p) { return sf_count_t(self_of(p).position_); }

}  // namespace audioconvert
