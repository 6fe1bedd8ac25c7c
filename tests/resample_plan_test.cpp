// The route a resampler's steps take, planned once at creation: for each
// rate pair, which lane loops take its outputs and which copies of the
// filter they read, and that a plan sends periods only to loops its family
// has. (That every route gives the reference's bits: polyphase_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "parts.h"
#include "resample/polyphase.h"
#include "test_host.h"

namespace {

using namespace audioconverter;

// The fastest family this processor runs (also in a build that chooses the
// reference).
const kernel_family &fastest_family() {
    const kernel_family *fastest = &kernel_families().front();
    for (const kernel_family &family : kernel_families())
        if (family.runs_here()) fastest = &family;
    return *fastest;
}

std::string name_of(uint32_t in, uint32_t out) {
    return std::to_string(in) + " -> " + std::to_string(out);
}

// The decisions by rate pair alone: blocks of periods where a window takes
// them and converting it pays, the neighbour loops for rates a little apart
// (runs of at least 64 consecutive windows in periods of 512 outputs or
// more), the ordered loops for long periods far apart, the spread table
// where a period's stretches fit its window.
TEST(ResamplePlan, DecisionsFollowTheRatePair) {
    const struct {
        uint32_t in, out;
        bool blocks, neighbours, ordered, spread;
    } cases[] = {
        {48000, 44100, true, false, false, true},
        {96000, 48000, true, false, false, false},  // a period of one output
        {48000, 22050, true, false, false, true},   // windows near the spread's longest
        {44100, 8000, false, false, false, false},  // windows too long for blocks or spreading
        {44100, 44101, false, true, false, false},
        {48000, 47999, false, true, false, false},
        {48000, 48007, false, true, false, false},
        {44100, 48001, false, false, true, false},  // runs of 12 windows (d = 3901)
        {8000, 44101, false, false, true, false},
        {32000, 48000, true, false, false, false},  // M = L - 1, but a period of 3
        {44100, 48000, true, false, false, true},
    };
    for (const auto &c : cases) {
        test_host::host h;
        const test_host::standalone_resampler made(c.in, c.out, 2, test_host::host::lookup(),
                                                   fastest_family());
        ASSERT_EQ(made.created, status::ok);
        const resampler_state &f = made.resampler.filter;
        const polyphase_lane_loops &loops = fastest_family().resample->lanes;
        EXPECT_EQ(polyphase_block_periods(f) > 0, c.blocks) << name_of(c.in, c.out);
        EXPECT_EQ(polyphase_neighbours_pay(f), c.neighbours) << name_of(c.in, c.out);
        EXPECT_EQ(polyphase_ordered_pays(f), c.ordered) << name_of(c.in, c.out);
        // The plan of the family the resampler was made with, and the copies
        // of the filter it wanted, obtained.
        const resample_plan &plan = f.plan;
        EXPECT_TRUE(plan.made);
        EXPECT_TRUE(plan_fits(plan, loops)) << name_of(c.in, c.out);
        const bool neighbour_loops = loops.neighbours != nullptr && (c.neighbours || c.ordered);
        EXPECT_EQ(bool(plan.neighbours), neighbour_loops) << name_of(c.in, c.out);
        EXPECT_EQ(f.neighbour_taps != nullptr, neighbour_loops) << name_of(c.in, c.out);
        const bool block_loops = loops.blocks != nullptr && c.blocks;
        EXPECT_EQ(plan.block_periods > 0, block_loops) << name_of(c.in, c.out);
        EXPECT_EQ(f.phase_taps != nullptr, block_loops) << name_of(c.in, c.out);
        const bool spread = loops.spread != nullptr && c.spread;
        EXPECT_EQ(bool(plan.spread), spread) << name_of(c.in, c.out);
        EXPECT_EQ(f.spread != nullptr, spread) << name_of(c.in, c.out);
        // Single periods: spread (two a lane first where pairs fit) by a
        // family that spreads every single period, else blocks or periods.
        const bool spread_all = spread && loops.spread_share > 0;
        const single_route singles =
            spread_all && block_loops && loops.pairs != nullptr && polyphase_pairs_fit(f)
                ? single_route::pairs
            : spread_all  ? single_route::spread
            : block_loops ? single_route::blocks
                          : single_route::periods;
        EXPECT_EQ(plan.singles, singles) << name_of(c.in, c.out);
    }
}

// Every family's resampler plans only loops the family has (the reference
// has none), and a zeroed plan fits no family.
TEST(ResamplePlan, EveryFamilyPlansItsOwnLoops) {
    for (const auto &pair : {std::pair{48000u, 44100u}, {44100u, 44101u}, {44100u, 48001u}}) {
        for (const kernel_family &family : kernel_families()) {
            if (!family.runs_here()) continue;
            test_host::host h;
            const test_host::standalone_resampler made(pair.first, pair.second, 2,
                                                       test_host::host::lookup(), family);
            ASSERT_EQ(made.created, status::ok);
            const resample_plan &plan = made.resampler.filter.plan;
            if (family.resample->lanes.periods == nullptr) {
                // The reference: no lane loops, nothing planned for them.
                EXPECT_FALSE(plan.neighbours || plan.block_periods > 0 || plan.spread)
                    << family.name;
            } else {
                EXPECT_TRUE(plan_fits(plan, family.resample->lanes))
                    << family.name << " " << name_of(pair.first, pair.second);
            }
        }
    }
    EXPECT_FALSE(plan_fits(resample_plan{}, fastest_family().resample->lanes));
}

// Without the memory for the output-order copy of the filter (the second
// block a resampler obtains, after the filter) the plan goes through the
// other loops.
TEST(ResamplePlan, WithoutTheOutputOrderCopyThePlanGoesWithout) {
    if (fastest_family().resample->lanes.neighbours == nullptr)
        GTEST_SKIP() << "no family with neighbour loops runs here";
    for (const auto &pair : {std::pair{44100u, 44101u}, {44100u, 48001u}}) {
        test_host::host h;
        h.fail_allocation = 2;
        const test_host::standalone_resampler made(pair.first, pair.second, 2,
                                                   test_host::host::lookup(), fastest_family());
        ASSERT_EQ(made.created, status::ok);
        EXPECT_EQ(made.resampler.filter.neighbour_taps, nullptr);
        EXPECT_FALSE(made.resampler.filter.plan.neighbours) << name_of(pair.first, pair.second);
    }
}

}  // namespace
