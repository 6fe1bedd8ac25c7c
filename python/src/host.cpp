/*
 * Resolves three service names to functions and records their errors in the thread's current
 * report. Without a live report_scope, messages and allocation failures go unrecorded, but memory
 * calls still work. The failure countdown is separate per-thread state that outlasts any scope.
 */
#include "host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace audioconverter_python {
namespace {

thread_local call_report *current_report = nullptr;
thread_local long allocations_until_failure = -1;

int record_error(const char *format, ...) {
    callback_probe();
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Later messages usually follow from the first, so they are dropped; text beyond 1023
    // characters is cut.
    if (current_report != nullptr && current_report->message.empty())
        current_report->message = text;
    return 0;
}

void *host_malloc(size_t bytes) {
    callback_probe();
    bool refuse = false;
    // Set to 2, two calls succeed, the third sees 0 and is refused, leaving -1, so later calls
    // succeed again.
    if (allocations_until_failure >= 0) refuse = allocations_until_failure-- == 0;
    void *block = refuse ? nullptr : std::malloc(bytes);
    if (block == nullptr && current_report != nullptr) current_report->allocation_failed = true;
    return block;
}

void host_free(void *block) {
    callback_probe();
    std::free(block);
}

audio_converter_function lookup(const char *name) {
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_converter_function>(host_malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_converter_function>(host_free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<audio_converter_function>(record_error);
    return nullptr;
}

}  // namespace

// Saving the outer report lets scopes nest, provided they end in reverse order on the same thread.
report_scope::report_scope(call_report &report) : previous_(current_report) {
    current_report = &report;
}

report_scope::~report_scope() { current_report = previous_; }

resource_lookup host_lookup() { return lookup; }

void fail_allocation_after(long countdown) {
    allocations_until_failure = countdown < 0 ? -1 : countdown;
}

}  // namespace audioconverter_python
