// The host services part: the memory functions and printers a converter
// obtained through the host's lookup, and the three ways every part uses
// them. Blocks come only from here.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "base/status.h"

namespace audioconverter {

using audio_converter_progress_printer = int (*)(int, int, const char *, ...);

struct host_services {
    audio_converter_malloc_fn malloc_fn;
    audio_converter_free_fn free_fn;
    audio_converter_printer err_printf;
    audio_converter_progress_printer prg_printf;  // stored, never called
    audio_converter_printer wrn_printf;           // stored, never called
    audio_converter_printer inf_printf;           // stored, never called
};

// The host's allocation function from the lookup (which may be null), or the
// C library's. Asked first and alone: the converter's own block comes from it
// before any other name is looked up.
audio_converter_malloc_fn host_malloc_from_lookup(resource_lookup lookup);

// Fills `host` with `malloc_fn` and the other functions from the lookup, the
// C library's release function and silent printers standing in for what it
// does not give.
void host_services_from_lookup(host_services *host, resource_lookup lookup,
                               audio_converter_malloc_fn malloc_fn);

// Obtains a block through the host's allocation function; null when it fails
// or when the size is beyond what the host function can be asked for.
void *host_alloc(const host_services &host, uint64_t bytes);

// Gives a block back through the host's release function; null is ignored.
void host_release(const host_services &host, void *block);

// Sends the message of `outcome`, if it has one, to the host's error printer
// as a complete text. Returns `outcome`.
status host_report(const host_services &host, status outcome);

}  // namespace audioconverter
