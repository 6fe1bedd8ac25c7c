/*
 * Wraps the C library's malloc and free so that each block records its own size, which lets the
 * free side lower the live count without being told the size. The lookup hands out both functions
 * by name, and both update the same two plain counters.
 */
#include "counting_allocator.h"

#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// Each block carries its size in front of it.
constexpr size_t header_bytes = 16;
uint64_t live_bytes = 0;
uint64_t peak_bytes = 0;

void *counting_malloc(size_t bytes) {
    auto *block = static_cast<uint8_t *>(std::malloc(bytes + header_bytes));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    live_bytes += bytes;
    if (live_bytes > peak_bytes) peak_bytes = live_bytes;
    // The size stays just below the returned pointer, where counting_free steps back to find it.
    return block + header_bytes;
}

void counting_free(void *p) {
    if (p == nullptr) return;
    auto *block = static_cast<uint8_t *>(p) - header_bytes;
    size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    live_bytes -= bytes;
    std::free(block);
}

audio_converter_function counting_lookup_fn(const char *name) {
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_converter_function>(counting_malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_converter_function>(counting_free);
    // Only the two names above are served.
    return nullptr;
}

}  // namespace

resource_lookup counting_lookup() { return counting_lookup_fn; }
void reset_counting() { peak_bytes = live_bytes; }
uint64_t peak_host_bytes() { return peak_bytes; }

}  // namespace bench
