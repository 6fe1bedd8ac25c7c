// The route of a resampler's steps, planned once at creation: every
// decision of the driver of the vector kernels (polyphase.cpp), and the
// tables that set-up obtains for it.
#include "resample/resample_plan.h"

#include "resample/polyphase.h"
#include "resample/spread_table.h"

namespace audioconverter {

uint32_t polyphase_block_periods(const resampler_state &r) {
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    constexpr uint64_t reach = polyphase_taps;  // frames a window needs beyond periods * M
    if (M + reach > polyphase_window_frames) return 0;
    // Enough periods for about 128 outputs per lane, in whole groups of
    // eight periods (the lane loops share each tap load among a group), as
    // the window allows.
    uint64_t periods = (128 + L - 1) / L;
    periods = (periods + 7) / 8 * 8;
    const uint64_t fit = (polyphase_window_frames - reach) / M;
    if (periods > fit) periods = fit;
    // Each frame of the window is converted once; that pays while there are
    // at most about four of them per output.
    if (periods * M + reach > 4 * periods * L) return 0;
    return static_cast<uint32_t>(periods);
}

bool polyphase_pairs_fit(const resampler_state &r) {
    // The frames up to the last tap of a period's last output.
    const uint64_t last_output = r.up_factor - uint64_t{1};
    const uint64_t frames = (last_output * r.down_factor + r.tap_count - 1) / r.up_factor + 1;
    return 2 * frames <= polyphase_window_frames;
}

bool polyphase_neighbours_pay(const resampler_state &r) {
    // Below this a period is too short: a wrap would fall in too many groups
    // of consecutive outputs, and lanes of periods serve well.
    constexpr uint32_t shortest_period = 512;
    // Runs of consecutive windows at least this long (L / d outputs), so that
    // few groups straddle two.
    constexpr uint32_t shortest_run = 64;
    const uint32_t L = r.up_factor, M = r.down_factor;
    const uint32_t d = M < L ? L - M : M - L;
    return L >= shortest_period && d >= 1 && uint64_t{d} * shortest_run <= L;
}

bool polyphase_ordered_pays(const resampler_state &r) {
    // Periods too long for lanes of periods, and blocks that do not pay:
    // otherwise each output would be summed from the filter with stride L.
    constexpr uint32_t shortest_period = 512;
    return r.up_factor >= shortest_period && polyphase_block_periods(r) == 0 &&
           !polyphase_neighbours_pay(r);
}

resample_tables resample_tables_wanted(const resampler_state &r,
                                       const polyphase_lane_loops &loops) {
    resample_tables t{};
    t.neighbour_taps =
        loops.neighbours != nullptr && (polyphase_neighbours_pay(r) || polyphase_ordered_pays(r));
    t.phase_taps = loops.blocks != nullptr && polyphase_block_periods(r) > 0;
    t.spread = loops.spread != nullptr && spread_table_bytes(r) != 0;
    return t;
}

resample_plan plan_resample_routes(const resampler_state &r, const polyphase_lane_loops &loops) {
    resample_plan plan{};
    plan.made = 1;
    plan.neighbours = loops.neighbours != nullptr && r.neighbour_taps != nullptr;
    // Where the family spreads every single period: two a lane through the
    // pair loops while they fill groups (when blocks pay and two fit a
    // window), the rest to the spread loops; else in groups through the
    // block loops when blocks pay (each frame converted once), the last
    // group spread or padded.
    static_assert(polyphase_window_frames <= UINT16_MAX, "block periods fit 16 bits");
    plan.block_periods =
        static_cast<uint16_t>(loops.blocks != nullptr ? polyphase_block_periods(r) : 0);
    plan.spread = loops.spread != nullptr && r.spread != nullptr;
    const bool spread_all = plan.spread && loops.spread_share > 0;
    const bool pairs =
        spread_all && plan.block_periods > 0 && loops.pairs != nullptr && polyphase_pairs_fit(r);
    plan.singles = pairs                    ? single_route::pairs
                   : spread_all             ? single_route::spread
                   : plan.block_periods > 0 ? single_route::blocks
                                            : single_route::periods;
    return plan;
}

bool plan_fits(const resample_plan &plan, const polyphase_lane_loops &loops) {
    if (!plan.made) return false;
    if (plan.neighbours) return loops.neighbours != nullptr;
    const bool spread_all =
        plan.singles == single_route::spread || plan.singles == single_route::pairs;
    return (plan.block_periods == 0 || loops.blocks != nullptr) &&
           (!plan.spread || loops.spread != nullptr) && (!spread_all || loops.spread_share > 0) &&
           (plan.singles != single_route::pairs || loops.pairs != nullptr) &&
           (plan.singles != single_route::periods || loops.periods != nullptr);
}

}  // namespace audioconverter
