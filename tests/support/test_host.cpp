/*
 * Implements the host callbacks handed to the library and the byte helpers tests build input with.
 * The lookup functions and the allocator take no context, so they reach their counters through one
 * global pointer that the host constructor sets and the destructor clears. Stream callbacks
 * instead recover their recorder from the bufstream pointer. An acquire prepares a buffer, and a
 * commit copies from the start of that buffer into the recorded data.
 */
#include "test_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace test_host {
namespace {

host *current_host = nullptr;

// Text beyond 4095 characters is cut off. The unformatted string is kept at the same index in
// formats.
int capture_printer(const char *format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (current_host != nullptr) {
        current_host->messages.emplace_back(text);
        current_host->formats.emplace_back(format);
    }
    return 0;
}

// Every call counts as an attempt, even a refused one, while allocations and the byte totals grow
// only on success. With fail_allocation 3, attempt 3 returns null and attempt 4 goes through,
// unless fail_from_then_on is set.
void *counting_malloc(size_t bytes) {
    host *h = current_host;
    if (h == nullptr) return std::malloc(bytes);
    const long attempt = ++h->attempts;
    h->sizes_asked.push_back(bytes);
    if (h->fail_allocation != 0 &&
        (attempt == h->fail_allocation || (h->fail_from_then_on && attempt > h->fail_allocation)))
        return nullptr;
    if (h->max_block_bytes != 0 && bytes > h->max_block_bytes) return nullptr;
    void *block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    ++h->allocations;
    h->block_sizes[block] = bytes;
    h->bytes_handed_out += bytes;
    h->live_bytes += bytes;
    if (h->live_bytes > h->peak_bytes) h->peak_bytes = h->live_bytes;
    return block;
}

void counting_free(void *block) {
    if (current_host != nullptr && block != nullptr) {
        ++current_host->releases;
        // The size comes from the map because free receives only the address. Erasing the entry
        // matters since malloc may hand out the same address again.
        const auto it = current_host->block_sizes.find(block);
        if (it != current_host->block_sizes.end()) {
            current_host->live_bytes -= it->second;
            current_host->block_sizes.erase(it);
        }
    }
    std::free(block);
}

audio_converter_function full_lookup(const char *name) {
    if (current_host != nullptr) current_host->names_asked.emplace_back(name);
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_converter_function>(counting_malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_converter_function>(counting_free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<audio_converter_function>(capture_printer);
    return nullptr;
}

audio_converter_function printer_lookup(const char *name) {
    if (current_host != nullptr) current_host->names_asked.emplace_back(name);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<audio_converter_function>(capture_printer);
    return nullptr;
}

// The cast relies on base being the first member of recording_stream.
recording_stream *self(bufstream *s) { return reinterpret_cast<recording_stream *>(s); }

uint32_t stream_writable(bufstream *s) {
    self(s)->events.push_back('w');
    return self(s)->buffer_size;
}

uint8_t *stream_acquire(bufstream *s, uint32_t bytes) {
    recording_stream *r = self(s);
    r->events.push_back('a');
    r->acquires.push_back(bytes);
    // The previous buffer ends with each new acquire, even a refused one, so a pointer kept from
    // an earlier call is dangling.
    std::free(r->buffer);
    r->buffer = nullptr;
    r->buffer_size = 0;
    if (r->refuse_buffer || r->acquires.size() == r->refuse_acquire) return nullptr;
    // This acquire is already in the list, hence the minus one. With rooms {0, -1}, the first and
    // third acquires get no room and the second gets what it asked for.
    const int64_t room =
        r->rooms.empty() ? r->room : r->rooms[(r->acquires.size() - 1) % r->rooms.size()];
    r->buffer_size = room >= 0 ? static_cast<uint32_t>(room) : bytes;
    // A room of zero still allocates one byte, so the result is a real pointer and differs from a
    // refusal.
    r->buffer = static_cast<uint8_t *>(std::malloc(r->buffer_size ? r->buffer_size : 1));
    // A fixed fill makes bytes that are committed but never written come out the same in each run.
    std::memset(r->buffer, 0xCD, r->buffer_size);
    return r->buffer;
}

int stream_commit(bufstream *s, uint32_t bytes) {
    recording_stream *r = self(s);
    r->events.push_back('c');
    r->commits.push_back(bytes);
    // An oversized commit is recorded but copies nothing, since reading that many bytes would run
    // past the buffer.
    if (bytes > r->buffer_size) {
        r->overrun = true;
        return r->callback_result;
    }
    r->data.insert(r->data.end(), r->buffer, r->buffer + bytes);
    return r->callback_result;
}

int stream_signal(bufstream *s, uint32_t bytes, uint32_t id, void *data, uint32_t size) {
    recording_stream *r = self(s);
    r->events.push_back('s');
    r->signals.push_back({bytes, id, data, size});
    return r->callback_result;
}

}  // namespace

host::host() {
    // Throwing before the assignment leaves the first host current; the destructor does not run
    // for an object whose constructor threw.
    if (current_host != nullptr) throw std::logic_error("one test host at a time");
    current_host = this;
}
host::~host() { current_host = nullptr; }
host *host::current() { return current_host; }
resource_lookup host::lookup() { return full_lookup; }
resource_lookup host::printer_only_lookup() { return printer_lookup; }

recording_stream::recording_stream() {
    std::memset(&base, 0, sizeof base);
    base.writable_bytes = stream_writable;
    base.acquire_buffer = stream_acquire;
    base.commit_bytes = stream_commit;
    base.signal_info = stream_signal;
}
recording_stream::~recording_stream() { std::free(buffer); }

audio_converter_settings make_settings(uint8_t channels, uint8_t bits, uint8_t format,
                                       uint32_t rate, uint32_t frame_size) {
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    s.in_channels = channels;
    s.in_bits = bits;
    s.in_format = format;
    s.in_sample_rate = rate;
    s.out_frame_size = frame_size;
    return s;
}

bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first, whatever the machine's byte order: -2 becomes 0xFFFE and is stored as FE FF.
std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> out;
    for (int16_t v : samples) {
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::vector<uint8_t> pcm32_bytes(const std::vector<int32_t> &samples) {
    std::vector<uint8_t> out;
    for (int32_t v : samples) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
    }
    return out;
}

std::vector<int32_t> pcm32_samples(const std::vector<uint8_t> &in) {
    // Bytes after the last whole sample are ignored: 10 bytes give 2 samples.
    std::vector<int32_t> samples(in.size() / 4);
    // Each byte is widened to unsigned before shifting, so the top byte never shifts into the sign
    // bit of an int.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int32_t(uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 |
                             uint32_t(in[4 * i + 2]) << 16 | uint32_t(in[4 * i + 3]) << 24);
    return samples;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    std::mt19937 random(seed);
    // One draw per byte, so with the same seed a shorter result is a prefix of a longer one.
    for (auto &b : out) b = static_cast<uint8_t>(random());
    return out;
}

}  // namespace test_host
