// Input one channel at a time.
#include "core/converter.h"
#include "core/pipeline.h"

namespace audioconverter {

int drain_channel_buffers(audio_converter * /*converter*/) {
    // Interleaved input fills no channel buffer, so there is nothing to drain;
    // audioConverterNew refuses separate input until it is built.
    return 0;
}

}  // namespace audioconverter
