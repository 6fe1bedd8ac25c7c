// The resampler's lane loops, written once over a lane type V (see
// kernels/lanes.h) and compiled in each lane file for its instruction set:
// V::width lanes (four, or eight for AVX-512) that share every tap, one
// vector element per lane.
//
// The block loops first convert the lanes' input window to doubles, stored
// lane by lane for each frame, so that a tap then costs one load of all the
// lanes' samples, a multiply and an add. Outputs k of consecutive periods
// share every tap, so the block is walked phase by phase, and at each phase
// the output of several periods is summed side by side: one tap load serves
// them all, and independent sums hide the latency of the adds. A block of
// only a few periods (long periods, large M) sums a few consecutive phases of
// each of them side by side instead; where those phases start on nearby
// frames, each window load serves all of them too (the diagonal walk).
// Groups of four consecutive outputs leave through a transpose. The period
// loops, for windows too long to convert or too short to pay for it, load
// four consecutive samples of each lane and transpose them, converting as
// they go; the pair loops walk two single periods a lane from anywhere (a
// 10 ms call of 5.1 has three periods a channel, too few for blocks) as a
// block, each period's frames converted on their own; the spread loops take
// single periods cut into stretches of consecutive outputs, a lane each,
// with a table of the stretches' taps; the
// neighbour loops take rates a little apart, and the ordered loops rates far
// apart with long periods, both from an output-order copy of the filter.
//
// Each element of a vector is its own sum, built in ascending tap order with
// a multiply and a separate add, so the results are the bits of the plain
// loop.
//
// Included only by lane files, after their target switch; everything here is
// in the including file's own (anonymous) namespace, compiled for its
// instruction set.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

#include "resample/block_lanes.h"
#include "resample/lanes_common.h"
#include "resample/neighbour_lanes.h"
#include "resample/period_lanes.h"
#include "resample/spread_lanes.h"

namespace audioconverter {
namespace {

// The lane loops of V.
template <class V>
constexpr polyphase_lane_loops lane_loops_of() {
    return {V::width, block_lanes<V>, period_lanes<V>, neighbour_lanes<V>, spread_lanes<V>, nullptr,
            0};
}

// The resampling kernel of V: the driver over `loops` (V's lane loops).
template <const polyphase_lane_loops &loops>
void planes_by_lanes(const resampler_state &r, const int32_t *const input[],
                     int32_t *const output[], uint32_t channels, uint32_t n) {
    polyphase_by_lanes(r, input, output, channels, n, loops);
}

}  // namespace
}  // namespace audioconverter
