// Reordering planes between the input and the output order map.
#include "channels/channels.h"

namespace audioconverter {

int reorder_channels(int32_t *const /*planes*/[8], uint32_t /*n*/, const int8_t /*in_map*/[8],
                     const int8_t /*out_map*/[8], uint8_t /*channels*/) {
    return 1;  // not built yet: audioConverterNew refuses settings that need it
}

}  // namespace audioconverter
