// The host's memory functions and printers, and the defaults that stand in
// when the host supplies none.
#include <cstdint>
#include <cstdlib>

#include "core/converter.h"

namespace audioconverter {

void *converter_alloc(audio_converter *converter, uint64_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    return converter->malloc_fn(static_cast<size_t>(bytes));
}

void converter_release(audio_converter *converter, void *block) {
    if (block != nullptr) converter->free_fn(block);
}

void converter_error(audio_converter *converter, const char *message) {
    converter->err_printf(message);  // complete text, passed as the format
}

}  // namespace audioconverter
