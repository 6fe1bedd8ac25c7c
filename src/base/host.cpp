// The host's memory functions and printers, and the defaults that stand in
// when the host supplies none.
#include "base/host.h"

#include <cstdlib>

namespace audioconverter {
namespace {

// Takes and ignores variadic arguments, so a host without printers still gets a callable function
// and callers need no null test.
int null_printer(const char *, ...) { return 0; }
int null_progress_printer(int, int, const char *, ...) { return 0; }

// The cast is unchecked: the type named at each call must match the function the host returns for
// that name.
template <typename Function>
Function looked_up(resource_lookup lookup, const char *name, Function fallback) {
    const auto found = lookup != nullptr ? reinterpret_cast<Function>(lookup(name)) : nullptr;
    return found != nullptr ? found : fallback;
}

}  // namespace

audio_converter_malloc_fn host_malloc_from_lookup(resource_lookup lookup) {
    return looked_up<audio_converter_malloc_fn>(lookup, "malloc", std::malloc);
}

// The allocator is passed in, not looked up again, so these services keep using the one already
// obtained.
void host_services_from_lookup(host_services *host, resource_lookup lookup,
                               audio_converter_malloc_fn malloc_fn) {
    host->malloc_fn = malloc_fn;
    host->free_fn = looked_up<audio_converter_free_fn>(lookup, "free", std::free);
    host->err_printf = looked_up<audio_converter_printer>(lookup, "err_printf", null_printer);
    host->prg_printf =
        looked_up<audio_converter_progress_printer>(lookup, "prg_printf", null_progress_printer);
    host->wrn_printf = looked_up<audio_converter_printer>(lookup, "wrn_printf", null_printer);
    host->inf_printf = looked_up<audio_converter_printer>(lookup, "inf_printf", null_printer);
}

void *host_alloc(const host_services &host, uint64_t bytes) {
    // Zero bytes gives null, just like a failure. The upper bound stops the cast from wrapping:
    // with a 32-bit size_t, 2^32 + 16 bytes would become a request for 16.
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    return host.malloc_fn(static_cast<size_t>(bytes));
}

void host_release(const host_services &host, void *block) {
    if (block != nullptr) host.free_fn(block);
}

status host_report(const host_services &host, status outcome) {
    // The message is itself the format string and no arguments follow, so a status text must not
    // contain a percent sign.
    if (const char *message = status_message(outcome)) host.err_printf(message);
    return outcome;
}

}  // namespace audioconverter
