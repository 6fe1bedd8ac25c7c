// The pipeline over runs of separate input, shared by the feeding call and
// the drain at the end of the stream.
#pragma once

#include <cstdint>

#include "base/status.h"

struct audio_converter;

namespace audioconverter {

// Runs the pipeline over n frames of every channel and drops them from the
// channel buffers. A failed channel stage or resampler step leaves the
// buffers as they were; a failed output write does not.
status separate_run(audio_converter *converter, uint32_t n);

// Runs what the channel buffers still hold, in passes, until none holds
// frames. Nothing to do for interleaved input.
status drain_separate_input(audio_converter *converter);

}  // namespace audioconverter
