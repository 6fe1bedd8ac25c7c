// The internal sample of a double value, the two ways the stages form it.
#pragma once

#include <cstdint>

namespace audioconverter {

// Truncated toward zero, the nearest limit beyond the 32-bit range, and 0
// for a value that is not a number (no conversion of such values to an
// integer is defined): the float decoder's samples and the mixing sums.
inline int32_t saturated_sample(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v != v) return 0;
    return static_cast<int32_t>(v);
}

// A filter sum (never a NaN) limited to full scale and truncated toward
// zero: the resampler's outputs.
inline int32_t sample_from_sum(double sum) {
    if (sum < -2147483648.0) return INT32_MIN;
    if (sum > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(sum);
}

}  // namespace audioconverter
