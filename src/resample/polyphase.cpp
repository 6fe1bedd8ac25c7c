// The polyphase filter: the reference loop, and the driver that spreads a
// run over the lane loops of a vector kernel family.
//
// A run of n outputs (of every channel) is cut into whole periods of L
// outputs, each starting at phase 0 at input frame period * M. Groups of
// (channel, period) lanes, as many as the family's vectors hold, go to a lane
// loop, which walks the L phases once and updates a sum of every lane per
// tap; the periods that fill no group go two a lane from anywhere where the
// family has loops for that, and the rest are spread over the lanes of a
// vector each (resample/spread_table.h) where that pays, else they go as a
// last group padded with copies of a lane. For rates a little apart, and for
// those far apart with long periods, the lanes are consecutive outputs of a
// channel instead. Only the part of a period at the end of a flush is
// filtered by a scalar loop that keeps four consecutive outputs in flight.
#include <cstddef>

#include "resample/polyphase.h"
#include "resample/spread_table.h"

namespace audioconverter {
namespace {

// Outputs 0 .. count - 1 of a run starting at phase 0 at input frame 0, four
// consecutive outputs at a time (each its own sum, taps in ascending order).
void filter_consecutive(const resampler_state &r, const int32_t *x, int32_t *y, uint32_t count) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const double last_tap = h[size_t{polyphase_taps} * L];
    const phase_stepper step = stepper_of(r);
    uint64_t frame = 0;
    uint32_t phase = 0;
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const int32_t *x0 = x + frame;
        const double *h0 = h + phase;
        const bool z0 = phase == 0;
        step.advance(frame, phase);
        const int32_t *x1 = x + frame;
        const double *h1 = h + phase;
        const bool z1 = phase == 0;
        step.advance(frame, phase);
        const int32_t *x2 = x + frame;
        const double *h2 = h + phase;
        const bool z2 = phase == 0;
        step.advance(frame, phase);
        const int32_t *x3 = x + frame;
        const double *h3 = h + phase;
        const bool z3 = phase == 0;
        step.advance(frame, phase);
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        size_t tap = 0;
        for (uint32_t m = 0; m < polyphase_taps; ++m, tap += L) {
            s0 = s0 + static_cast<double>(x0[m]) * h0[tap];
            s1 = s1 + static_cast<double>(x1[m]) * h1[tap];
            s2 = s2 + static_cast<double>(x2[m]) * h2[tap];
            s3 = s3 + static_cast<double>(x3[m]) * h3[tap];
        }
        if (z0) s0 = s0 + static_cast<double>(x0[polyphase_taps]) * last_tap;
        if (z1) s1 = s1 + static_cast<double>(x1[polyphase_taps]) * last_tap;
        if (z2) s2 = s2 + static_cast<double>(x2[polyphase_taps]) * last_tap;
        if (z3) s3 = s3 + static_cast<double>(x3[polyphase_taps]) * last_tap;
        y[k] = sample_from_sum(s0);
        y[k + 1] = sample_from_sum(s1);
        y[k + 2] = sample_from_sum(s2);
        y[k + 3] = sample_from_sum(s3);
    }
    for (; k < count; ++k) {
        const int32_t *x0 = x + frame;
        const double *h0 = h + phase;
        double s0 = 0.0;
        size_t tap = 0;
        for (uint32_t m = 0; m < polyphase_taps; ++m, tap += L)
            s0 = s0 + static_cast<double>(x0[m]) * h0[tap];
        if (phase == 0) s0 = s0 + static_cast<double>(x0[polyphase_taps]) * last_tap;
        y[k] = sample_from_sum(s0);
        step.advance(frame, phase);
    }
}

}  // namespace

void polyphase_filter_reference(const resampler_state &r, const int32_t *input, int32_t *output,
                                uint32_t n) {
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const double *h = r.coefficients;
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t t = k * M;
        const uint64_t first = (t + L - 1) / L;
        const uint64_t last = (t + r.tap_count - 1) / L;
        double sum = 0.0;
        for (uint64_t j = first; j <= last; ++j)
            sum = sum + static_cast<double>(input[j]) * h[j * L - t];
        output[k] = sample_from_sum(sum);
    }
}

void polyphase_planes_reference(const resampler_state &r, const int32_t *const input[],
                                int32_t *const output[], uint32_t channels, uint32_t n) {
    for (uint32_t c = 0; c < channels; ++c) polyphase_filter_reference(r, input[c], output[c], n);
}

namespace {

// How a lane_gatherer's lanes go to the lane loops: those of the plan's
// single periods, or blocks of `periods` periods through the block loops.
using lane_route = single_route;

// Hands lanes of `periods` whole periods each to a family's lane loops, a
// full group at a time, by `route`. The lanes that fill no group wait for
// finish().
class lane_gatherer {
public:
    lane_gatherer(const resampler_state &r, const resample_plan &plan,
                  const polyphase_lane_loops &loops, uint32_t periods, lane_route route)
        : r_(r),
          plan_(plan),
          loops_(loops),
          periods_(periods),
          route_(route),
          group_(route == lane_route::spread  ? loops.spread_share
                 : route == lane_route::pairs ? 2 * loops.lanes
                                              : loops.lanes) {}
    void add(const int32_t *x, int32_t *y) {
        x_[count_] = x;
        y_[count_] = y;
        if (++count_ == group_) {
            run(x_, y_, count_);
            count_ = 0;
        }
    }
    // `periods` consecutive periods from x and y, one lane each.
    void add_periods(const int32_t *x, int32_t *y, uint64_t periods) {
        for (uint64_t p = 0; p < periods; ++p) add(x + p * r_.down_factor, y + p * r_.up_factor);
    }
    // The lanes left over (fewer than a group): spread over the lanes of a
    // vector one period each where the plan has the spread table and that
    // costs less than a group padded with copies of the first lane (which
    // compute the same outputs into the same place again; a padded group of
    // eight costs what a group of four on narrower vectors would).
    void finish() {
        if (count_ == 0) return;
        const bool spread_rest = route_ == lane_route::spread || route_ == lane_route::pairs;
        if (spread_rest || (plan_.spread && spread_pays(*r_.spread, r_, loops_.lanes, count_))) {
            loops_.spread(r_, x_, y_, count_);
        } else {
            for (unsigned lane = count_; lane < loops_.lanes; ++lane) {
                x_[lane] = x_[0];
                y_[lane] = y_[0];
            }
            run(x_, y_, loops_.lanes);
        }
        count_ = 0;
    }
    // Takes the lanes left over instead of running them: `count` of them.
    unsigned take(const int32_t **x, int32_t **y) {
        for (unsigned i = 0; i < count_; ++i) {
            x[i] = x_[i];
            y[i] = y_[i];
        }
        const unsigned count = count_;
        count_ = 0;
        return count;
    }

private:
    void run(const int32_t *const x[], int32_t *const y[], unsigned count) const {
        switch (route_) {
            case lane_route::blocks:
                return loops_.blocks(r_, x, y, periods_);
            case lane_route::periods:
                return loops_.periods(r_, x, y);
            case lane_route::spread:
                return loops_.spread(r_, x, y, count);
            case lane_route::pairs:
                return loops_.pairs(r_, x, y);
        }
    }

    const resampler_state &r_;
    const resample_plan &plan_;
    const polyphase_lane_loops &loops_;
    uint32_t periods_;
    lane_route route_;
    unsigned group_;
    static constexpr unsigned room =
        polyphase_max_lanes > polyphase_max_spread ? polyphase_max_lanes : polyphase_max_spread;
    static_assert(2 * polyphase_max_lanes <= room, "a group of pairs fits");
    const int32_t *x_[room];
    int32_t *y_[room];
    unsigned count_ = 0;
};

}  // namespace

void polyphase_by_lanes(const resampler_state &r, const int32_t *const input[],
                        int32_t *const output[], uint32_t channels, uint32_t n,
                        const polyphase_lane_loops &loops) {
    // The plan made at set-up (see plan_fits).
    const resample_plan plan = plan_fits(r.plan, loops) ? r.plan : plan_resample_routes(r, loops);
    if (plan.neighbours) {
        loops.neighbours(r, input, output, channels, n);
        return;
    }
    const uint32_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t periods = n / L;
    const uint32_t rest = n - periods * L;

    // Blocks of whole periods first, a group of (channel, block) lanes at a
    // time; the periods of the blocks that fill no group, and those after the
    // last block of each channel, go as single periods by the plan's route.
    const uint32_t block = plan.block_periods;
    const uint32_t blocks_per_channel = block > 1 ? periods / block : 0;
    lane_gatherer blocks(r, plan, loops, block, lane_route::blocks);
    lane_gatherer singles(r, plan, loops, 1, plan.singles);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t b = 0; b < blocks_per_channel; ++b) {
            const uint64_t first = uint64_t{b} * block;
            blocks.add(input[c] + first * M, output[c] + first * L);
        }
        const uint64_t first = uint64_t{blocks_per_channel} * block;
        singles.add_periods(input[c] + first * M, output[c] + first * L, periods - first);
    }
    const int32_t *x[polyphase_max_lanes];
    int32_t *y[polyphase_max_lanes];
    const unsigned left = blocks.take(x, y);
    for (unsigned i = 0; i < left; ++i) singles.add_periods(x[i], y[i], block);
    singles.finish();

    if (rest > 0)
        for (uint32_t c = 0; c < channels; ++c)
            filter_consecutive(r, input[c] + periods * M, output[c] + size_t{periods} * L, rest);
}

}  // namespace audioconverter
