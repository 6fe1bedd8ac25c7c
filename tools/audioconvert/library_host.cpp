/*
 * Connects the converter library to the tool: lookup resolves the few functions the library asks
 * for by name, and output_stream forwards its output to an audio_writer. The converter acquires
 * the fixed buffer, fills it and commits it, and the commit passes the bytes on. An exception from
 * the writer is stored in failure, which turns later acquires and commits away until check
 * rethrows it on the tool's side.
 */
#include "library_host.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "errors.h"
#include "progress.h"

namespace audioconvert {
namespace {

unsigned messages_printed = 0;
progress_bar *active_bar = nullptr;

// The library's validation messages start with an internal code ("V10:")
// that means nothing to a user of the tool: it is left out.
const char *without_code(const char *text) {
    if (text[0] == 'V' && std::isdigit(static_cast<unsigned char>(text[1])) &&
        std::isdigit(static_cast<unsigned char>(text[2])) && text[3] == ':')
        return text + 4;
    return text;
}

int print_error(const char *format, ...) {
    // The bar has to go before the message, since both may share the terminal.
    if (active_bar != nullptr) active_bar->abandon();
    char message[1024];
    va_list args;
    va_start(args, format);
    // A message longer than 1023 characters is cut to fit, while the returned count is the
    // untruncated length, as with printf.
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", message_prefix().c_str(), without_code(message));
    ++messages_printed;
    return n;
}

audio_converter_function lookup(const char *name) {
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_converter_function>(std::malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_converter_function>(std::free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<audio_converter_function>(print_error);
    // Any other name gets a null pointer, which is the answer for a function the host does not
    // provide.
    return nullptr;
}

output_stream &self(bufstream *stream) {
    // Valid because base is the first member of a standard-layout record, so both share one
    // address; the static_assert in the constructor guards this.
    return *reinterpret_cast<output_stream::stream_record *>(stream)->owner;
}

uint32_t stream_writable(bufstream *stream) { return uint32_t(self(stream).buffer.size()); }

uint8_t *stream_acquire(bufstream *stream, uint32_t) {
    output_stream &s = self(stream);
    return s.failure ? nullptr : s.buffer.data();
}

int stream_commit(bufstream *stream, uint32_t bytes) {
    output_stream &s = self(stream);
    if (s.failure) return 1;
    try {
        // Clamped to the buffer, so a count beyond it cannot make the writer read past its end.
        const size_t taken = bytes < s.buffer.size() ? bytes : s.buffer.size();
        s.writer->write(s.buffer.data(), taken);
        s.bytes_committed += taken;
        ++s.commits;
    } catch (...) {
        s.failure = std::current_exception();  // never through the library
        return 1;
    }
    return 0;
}

int stream_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

}  // namespace

resource_lookup library_lookup() { return lookup; }
unsigned library_messages() { return messages_printed; }
void set_active_progress_bar(progress_bar *bar) { active_bar = bar; }

output_stream::output_stream(audio_writer *target, uint32_t frame_size)
    : writer(target), buffer(size_t(frame_size) + 4) {
    static_assert(std::is_standard_layout_v<stream_record>);
    // The record points back at this very object, which is why output_stream cannot be copied.
    handle.owner = this;
    handle.base.writable_bytes = stream_writable;
    handle.base.acquire_buffer = stream_acquire;
    handle.base.commit_bytes = stream_commit;
    handle.base.signal_info = stream_signal;
}

void output_stream::check() const {
    if (failure) std::rethrow_exception(failure);
}

}  // namespace audioconvert
