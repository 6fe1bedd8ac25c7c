// The core's limit for the filter: how many independent double-precision
// multiplies, each paired with an add (no fused multiply-add), one core
// completes per second at the widest vector width the processor offers.
// Divided by the filter's multiply-add pairs per input frame it bounds the
// input frames per second any kernel of this arithmetic can reach.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct core_limit {
    double pairs_per_second;
    const char *width;  // "AVX-512", "AVX", "SSE2", "NEON", "scalar"
};

// Best of `runs` timings of about `pairs` pairs each.
core_limit measure_core_limit(double pairs, unsigned runs);

// The filter's multiply-add pairs per input frame: channels * tap_count / M.
double filter_pairs_per_input_frame(uint32_t in_rate, uint32_t out_rate, unsigned channels);

// The processor's name as the system reports it, with its family and model.
std::string processor_name();

}  // namespace bench
