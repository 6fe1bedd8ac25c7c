// The host's allocation functions for benchmarks that report the bytes a
// converter holds: every block is counted, live and at the peak (one counter
// for the whole program: count one converter at a time).
#pragma once

#include <cstdint>

#include "audio_converter.h"

namespace bench {

resource_lookup counting_lookup();
// The peak starts again from the bytes held now.
void reset_counting();
uint64_t peak_host_bytes();

}  // namespace bench
