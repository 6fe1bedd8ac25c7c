/*
 * Implements the callbacks the converter is handed and checks each call against the state that
 * earlier calls left. The memory callbacks reach their bookkeeping through one global pointer, set
 * by the allocator's constructor and cleared by its destructor, so an allocator must be alive
 * whenever the library allocates or releases. The stream callbacks find their state from the
 * stream pointer and step it through idle, acquired, room_told and committed, then back to idle. A
 * failed check ends in fail, which prints its message and aborts.
 */
#include "fuzz_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_host {
namespace {

allocator *current_allocator = nullptr;
constexpr size_t guard_bytes = 16;
constexpr uint8_t guard_value = 0xA5;
constexpr uint32_t committed_signal = 0xF0002;

void *tracked_malloc(size_t bytes) {
    allocator *a = current_allocator;
    check(a != nullptr, "allocation outside a run");
    check(bytes > 0, "allocation of 0 bytes");
    // Counted before any refusal, so the attempts of an undisturbed run give the range from which
    // fail_attempt can be chosen.
    ++a->attempts;
    if (a->attempts == a->fail_attempt) {
        a->failed = true;
        return nullptr;
    }
    // A refusal by size counts as an attempt but leaves failed clear: that flag marks only the
    // chosen refusal.
    if (bytes > a->max_block) return nullptr;
    void *block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    std::memset(block, 0xCD, bytes);  // what a fresh block holds is never output
    a->live[block] = bytes;
    return block;
}

void tracked_free(void *block) {
    allocator *a = current_allocator;
    check(a != nullptr, "release outside a run");
    check(block != nullptr, "release of NULL");
    // The entry is removed before the block is freed, so a second release of the same address
    // finds nothing, until malloc hands that address out again.
    const auto it = a->live.find(block);
    check(it != a->live.end(), "release of a block not handed out, or released twice");
    a->live.erase(it);
    std::free(block);
}

int formatting_printer(const char *format, ...) {
    check(format != nullptr, "printer given a NULL format");
    char text[1024];
    va_list args;
    va_start(args, format);
    // The text is discarded; formatting it makes vsnprintf read the arguments that the format
    // names. Longer texts are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (current_allocator != nullptr) ++current_allocator->messages;
    return 0;
}

audio_converter_function lookup_function(const char *name) {
    check(name != nullptr, "lookup of NULL");
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_converter_function>(tracked_malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_converter_function>(tracked_free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<audio_converter_function>(formatting_printer);
    // Other names, such as "wrn_printf", get NULL, which leaves the converter its default.
    return nullptr;
}

guarded_stream *self(bufstream *s) { return reinterpret_cast<guarded_stream *>(s); }

uint8_t *acquire(bufstream *s, uint32_t want) {
    guarded_stream *g = self(s);
    // room_told is accepted because, with separate output, a pass may end at a later stream and
    // leave this buffer without a commit.
    check(g->at == guarded_stream::state::idle || g->at == guarded_stream::state::committed ||
              g->at == guarded_stream::state::room_told,
          "acquire_buffer while a buffer is held without its room asked");
    check(want > 0, "acquire_buffer asked for 0 bytes");
    const uint64_t index = g->acquires++;
    // With refuse_every = 3, indices 2, 5 and 8 are refused; with 1, every acquire is. A refused
    // acquire still advances the index, so its entry in rooms is skipped.
    if (g->refuse_every != 0 && index % g->refuse_every == g->refuse_every - 1) {
        g->at = guarded_stream::state::idle;
        return nullptr;
    }
    g->asked = want;
    g->room = g->rooms.empty() ? want : g->rooms[index % g->rooms.size()];
    // The converter never writes beyond what it asked for nor beyond the
    // bound of one write, so a larger room (0xFFFFFFFF stands for ample)
    // needs no more memory: a write costs the harness its own size only.
    uint32_t usable = g->room < want ? g->room : want;
    if (usable > g->max_write) usable = g->max_write;
    // Refilling everything also wipes the previous write. With want 4096, room 100 and no tighter
    // max_write, usable is 100 and the buffer 132 bytes. A room of 0 still gives a non-null
    // pointer, distinct from a refusal.
    g->buffer.assign(usable + 2 * guard_bytes, guard_value);
    g->at = guarded_stream::state::acquired;
    return g->buffer.data() + guard_bytes;
}

uint32_t writable(bufstream *s) {
    guarded_stream *g = self(s);
    check(g->at == guarded_stream::state::acquired, "writable_bytes without acquire_buffer");
    g->at = guarded_stream::state::room_told;
    return g->room;
}

int commit(bufstream *s, uint32_t bytes) {
    guarded_stream *g = self(s);
    check(g->at == guarded_stream::state::room_told, "commit_bytes without acquire and room");
    check(bytes > 0, "commit of 0 bytes");
    check(bytes <= g->room, "commit beyond the room");
    check(bytes <= g->asked, "commit beyond what was asked for");
    check(bytes <= g->max_write, "write beyond out_frame_size");
    const size_t usable = g->buffer.size() - 2 * guard_bytes;
    for (size_t i = 0; i < guard_bytes; ++i) {
        check(g->buffer[i] == guard_value, "write before the buffer");
        check(g->buffer[guard_bytes + usable + i] == guard_value, "write after the buffer");
    }
    // acquire filled this tail with the guard value, so a different value shows a write that the
    // commit did not cover.
    for (size_t i = bytes; i < usable; ++i)
        check(g->buffer[guard_bytes + i] == guard_value, "write beyond the committed bytes");
    const uint8_t *written = g->buffer.data() + guard_bytes;
    if (g->packets) {
        check(bytes >= 4, "packet shorter than its header");
        // The size field is the upper half of the big-endian header: a 104-byte packet must hold 0
        // and 100 in its first two bytes.
        const uint32_t size_field = uint32_t(written[0]) << 8 | written[1];
        check(size_field == bytes - 4, "packet size field differs from its payload");
    }
    g->data.insert(g->data.end(), written, written + bytes);
    g->committed_bytes = bytes;
    g->at = guarded_stream::state::committed;
    return 0;
}

int signal_info(bufstream *s, uint32_t bytes, uint32_t id, void *data, uint32_t size) {
    guarded_stream *g = self(s);
    check(g->at == guarded_stream::state::committed, "signal_info without a commit");
    check(bytes == g->committed_bytes && id == committed_signal && data == nullptr && size == 0,
          "signal_info differs from its commit");
    // Going back to idle makes a second signal_info for the same commit fail the state check.
    g->at = guarded_stream::state::idle;
    return 0;
}

}  // namespace

void fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

allocator::allocator() {
    check(current_allocator == nullptr, "two allocators at once");
    current_allocator = this;
}
allocator::~allocator() { current_allocator = nullptr; }
allocator *allocator::current() { return current_allocator; }
resource_lookup allocator::lookup() { return lookup_function; }

// base{} leaves the two unused members null, so a converter that called them would not find a
// function there.
guarded_stream::guarded_stream() : base{} {
    base.acquire_buffer = acquire;
    base.writable_bytes = writable;
    base.commit_bytes = commit;
    base.signal_info = signal_info;
}

}  // namespace fuzz_host
