// The filter loops themselves: every fast kernel this machine runs gives the
// bits of the plain reference loop, on random full-scale input, over several
// rate pairs, channel counts and output counts, sums that clamp included.
// Each input plane is exactly as long as the outputs' windows reach, so the
// address sanitizer catches a loop that reads beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "parts.h"
#include "resample/polyphase.h"
#include "test_host.h"

namespace {

using namespace audioconverter;

// The filter of a resampler created on its own, as a converter creates it.
struct filter {
    filter(uint32_t in_rate, uint32_t out_rate,
           const kernel_family &family = choose_kernel_family())
        : made(in_rate, out_rate, 1, nullptr, family), state(made.resampler.filter) {}
    // Input frames that n outputs reach.
    size_t frames_for(uint32_t n) const {
        return size_t(
            (uint64_t(n - 1) * state.down_factor + state.tap_count - 1) / state.up_factor + 1);
    }
    test_host::standalone_resampler made;
    const resampler_state &state;
};

// The fastest family this processor runs, whose resampler has every table
// the vector kernels read (also in a build that chooses the reference).
const kernel_family &fastest_family() {
    const kernel_family *fastest = &kernel_families().front();
    for (const kernel_family &family : kernel_families())
        if (family.runs_here()) fastest = &family;
    return *fastest;
}

// The resampling kernel of every family this processor runs, the reference
// first.
struct named_kernel {
    const char *name;
    polyphase_kernel kernel;
};
std::vector<named_kernel> kernels() {
    std::vector<named_kernel> all;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here()) all.push_back({family.name, family.resample->filter});
    return all;
}

// Runs `kernel` over `channels` planes and returns the outputs, channel after
// channel.
std::vector<int32_t> run(polyphase_kernel kernel, const resampler_state &state,
                         const std::vector<std::vector<int32_t>> &in, uint32_t n) {
    const auto channels = uint32_t(in.size());
    std::vector<std::vector<int32_t>> out(channels, std::vector<int32_t>(n, 0x5A5A5A5A));
    const int32_t *input[8];
    int32_t *output[8];
    for (uint32_t c = 0; c < channels; ++c) {
        input[c] = in[c].data();
        output[c] = out[c].data();
    }
    kernel(state, input, output, channels, n);
    std::vector<int32_t> all;
    for (auto &plane : out) all.insert(all.end(), plane.begin(), plane.end());
    return all;
}

std::vector<int32_t> run(polyphase_kernel kernel, const filter &f,
                         const std::vector<std::vector<int32_t>> &in, uint32_t n) {
    return run(kernel, f.state, in, n);
}

// Every kernel against the reference on n outputs of `channels` planes of
// full-scale noise; `what` names the case in a failure.
void expect_kernels_give_the_reference(const filter &f, uint32_t channels, uint32_t n,
                                       std::mt19937 &random, const std::string &what) {
    std::vector<std::vector<int32_t>> in(channels, std::vector<int32_t>(f.frames_for(n)));
    for (auto &plane : in)
        for (auto &v : plane) v = int32_t(random());
    const auto expected = run(polyphase_planes_reference, f, in, n);
    for (const auto &k : kernels())
        ASSERT_EQ(run(k.kernel, f, in, n), expected)
            << k.name << " " << what << " channels " << channels << " n " << n;
}

// The resampler's definition read literally: insert L - 1 zeros after each
// input frame, filter with all taps, keep every M-th sample. Taps that meet an
// inserted zero add nothing, so the sum runs over the taps that meet input
// frames, in ascending order.
std::vector<int32_t> zero_stuffed(const filter &f, const std::vector<int32_t> &x, uint32_t n) {
    const uint64_t L = f.state.up_factor, M = f.state.down_factor;
    std::vector<int32_t> y(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t t = k * M;
        double sum = 0.0;
        for (uint64_t i = 0; i < f.state.tap_count; ++i)
            if ((t + i) % L == 0) sum = sum + double(x[(t + i) / L]) * f.state.coefficients[i];
        y[k] = sum < -2147483648.0 ? INT32_MIN : sum > 2147483647.0 ? INT32_MAX : int32_t(sum);
    }
    return y;
}

TEST(Polyphase, ReferenceIsTheZeroStuffedFilter) {
    std::mt19937 random(11);
    for (const auto &pair :
         {std::pair{48000u, 44100u}, {44100u, 48000u}, {48000u, 96000u}, {96000u, 48000u}}) {
        const filter f(pair.first, pair.second);
        const uint32_t n = 2 * f.state.up_factor + 7;
        std::vector<int32_t> x(f.frames_for(n));
        for (auto &v : x) v = int32_t(random());
        std::vector<int32_t> y(n);
        polyphase_filter_reference(f.state, x.data(), y.data(), n);
        EXPECT_EQ(y, zero_stuffed(f, x, n)) << pair.first << "->" << pair.second;
    }
}

TEST(Polyphase, FastKernelsEqualTheReference) {
    const auto available = kernels();
    // (The routes these pairs take: resample_plan_test.cpp.)
    ASSERT_EQ(std::string(available.front().name), "reference");
    ASSERT_GE(available.size(), 3u);  // the portable loops and at least one instruction set
    // The kernel a resampling converter holds: the fastest this processor
    // runs, or the reference in a build that asks for it.
    {
        // A resampler with the family a converter chooses.
        test_host::host h;
        const test_host::standalone_resampler made(48000, 44100, 2, test_host::host::lookup());
        ASSERT_EQ(made.created, status::ok);
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
        EXPECT_EQ(made.resampler.filter.kernel, available.front().kernel);
#else
        EXPECT_EQ(made.resampler.filter.kernel, available.back().kernel) << available.back().name;
#endif
    }

    const uint32_t pairs[][2] = {{48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000},
                                 {32000, 48000}, {8000, 44100},  {44100, 8000},  {48000, 16000},
                                 {16000, 48000}, {48000, 32000}, {48000, 22050}, {11025, 48000}};
    std::mt19937 random(2024);
    long clamped_high = 0, clamped_low = 0;
    for (const auto &pair : pairs) {
        const filter f(pair[0], pair[1]);
        const uint32_t L = f.state.up_factor;
        // Whole periods (the steps), parts of one (the flush), fewer outputs
        // than a period, counts that leave lanes over, and enough periods
        // for the loops that take blocks of them.
        const uint32_t block = std::max(1u, polyphase_block_periods(f.state));
        const uint32_t counts[] = {
            1, L, 3 * L, 5 * L + 3, 7 * L, L > 2 ? L - 1 : 2, (4 * block + 5) * L + 3};
        for (uint32_t channels = 1; channels <= 8; ++channels) {
            for (uint32_t n : counts) {
                std::vector<std::vector<int32_t>> in(channels,
                                                     std::vector<int32_t>(f.frames_for(n)));
                for (auto &plane : in)
                    for (auto &v : plane) v = int32_t(random());
                const auto expected = run(polyphase_planes_reference, f, in, n);
                clamped_high += std::count(expected.begin(), expected.end(), INT32_MAX);
                clamped_low += std::count(expected.begin(), expected.end(), INT32_MIN);
                for (const auto &k : available)
                    ASSERT_EQ(run(k.kernel, f, in, n), expected)
                        << k.name << " " << pair[0] << "->" << pair[1] << " channels " << channels
                        << " n " << n;
            }
        }
    }
    // Full-scale noise overshoots: the comparison covered limited sums.
    EXPECT_GT(clamped_high, 0);
    EXPECT_GT(clamped_low, 0);
}

// The block lane loops of every family on their own, for every period count a window takes
// up to a few beyond a group of eight: they pick a different shape of sums in
// flight (periods of one phase, phases of a few periods) by the count and
// finish the phases and periods that fill no group one at a time, so each
// count reaches a different mix of them. Every lane of full-scale noise
// against the reference.
TEST(Polyphase, BlockLanesEqualTheReferenceForEveryPeriodCount) {
    struct loop {
        const char *name;
        polyphase_block_lanes blocks;
        unsigned lanes;
    };
    std::vector<loop> loops;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here() && family.resample->lanes.blocks != nullptr)
            loops.push_back(
                {family.name, family.resample->lanes.blocks, family.resample->lanes.lanes});
    ASSERT_GE(loops.size(), 2u);  // the portable loops and at least one instruction set
    // L = 1, 2, 3 with M = 1, 2, 3; L = 147 and 160 (two and three periods
    // to a window); L = 160 with M = 441 (one).
    const uint32_t pairs[][2] = {{96000, 48000}, {48000, 96000}, {32000, 48000}, {16000, 48000},
                                 {48000, 32000}, {48000, 44100}, {44100, 48000}, {22050, 8000}};
    std::mt19937 random(99);
    long clamped = 0;
    for (const auto &pair : pairs) {
        const filter f(pair[0], pair[1]);
        const uint32_t L = f.state.up_factor, M = f.state.down_factor;
        const uint32_t fit = (polyphase_window_frames - polyphase_taps) / M;
        for (uint32_t periods = 1; periods <= std::min(fit, 19u); ++periods) {
            const uint32_t n = periods * L;
            std::vector<std::vector<int32_t>> in(polyphase_max_lanes,
                                                 std::vector<int32_t>(f.frames_for(n)));
            std::vector<std::vector<int32_t>> expected(polyphase_max_lanes,
                                                       std::vector<int32_t>(n));
            const int32_t *input[polyphase_max_lanes];
            for (unsigned i = 0; i < polyphase_max_lanes; ++i) {
                for (auto &v : in[i]) v = int32_t(random());
                input[i] = in[i].data();
                polyphase_filter_reference(f.state, input[i], expected[i].data(), n);
                clamped += std::count(expected[i].begin(), expected[i].end(), INT32_MAX);
            }
            // With the taps phase by phase (where the chosen family made
            // them) and from the filter itself.
            resampler_state plain = f.state;
            plain.phase_taps = nullptr;
            for (const resampler_state *state :
                 {&f.state, static_cast<const resampler_state *>(&plain)})
                for (const auto &l : loops) {
                    std::vector<std::vector<int32_t>> got(l.lanes,
                                                          std::vector<int32_t>(n, 0x5A5A5A5A));
                    int32_t *output[polyphase_max_lanes];
                    for (unsigned i = 0; i < l.lanes; ++i) output[i] = got[i].data();
                    l.blocks(*state, input, output, periods);
                    for (unsigned i = 0; i < l.lanes; ++i)
                        ASSERT_EQ(got[i], expected[i])
                            << l.name << " lane " << i << " " << pair[0] << "->" << pair[1]
                            << " periods " << periods
                            << (state == &plain ? " (filter itself)" : "");
                }
        }
    }
    EXPECT_GT(clamped, 0);
}

// The pair loops: two single periods a lane, each from its own plane exactly
// as long as its outputs reach (the address sanitizer catches a read beyond)
// into its own output plane, with the taps phase by phase and from the
// filter itself.
TEST(Polyphase, PairLanesEqualTheReference) {
    std::vector<const kernel_family *> families;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here() && family.resample->lanes.pairs != nullptr)
            families.push_back(&family);
    if (families.empty()) GTEST_SKIP() << "no family with pair loops runs here";
    std::mt19937 random(5);
    long pairs_run = 0;
    for (const auto &pair : {std::pair{48000u, 44100u},
                             {44100u, 48000u},
                             {32000u, 48000u},
                             {48000u, 32000u},
                             {44100u, 32000u},
                             {22050u, 8000u}}) {
        const filter f(pair.first, pair.second);
        if (!polyphase_pairs_fit(f.state)) continue;
        const uint32_t L = f.state.up_factor;
        constexpr unsigned periods = 2 * polyphase_max_lanes;
        std::vector<std::vector<int32_t>> in(periods, std::vector<int32_t>(f.frames_for(L)));
        std::vector<std::vector<int32_t>> expected(periods, std::vector<int32_t>(L));
        const int32_t *input[periods];
        for (unsigned i = 0; i < periods; ++i) {
            for (auto &v : in[i]) v = int32_t(random());
            input[i] = in[i].data();
            polyphase_filter_reference(f.state, input[i], expected[i].data(), L);
        }
        resampler_state plain = f.state;
        plain.phase_taps = nullptr;
        for (const kernel_family *family : families)
            for (const resampler_state *state :
                 {&f.state, static_cast<const resampler_state *>(&plain)}) {
                const polyphase_lane_loops &loops = family->resample->lanes;
                std::vector<std::vector<int32_t>> got(2 * loops.lanes,
                                                      std::vector<int32_t>(L, 0x5A5A5A5A));
                int32_t *output[periods];
                for (unsigned i = 0; i < 2 * loops.lanes; ++i) output[i] = got[i].data();
                loops.pairs(*state, input, output);
                for (unsigned i = 0; i < 2 * loops.lanes; ++i)
                    ASSERT_EQ(got[i], expected[i])
                        << family->name << " period " << i << " " << pair.first << "->"
                        << pair.second << (state == &plain ? " (filter itself)" : "");
                ++pairs_run;
            }
    }
    EXPECT_GE(pairs_run, 4);
}

// Rates a little apart, with long tables: consecutive outputs one frame and
// d taps apart, the phase rising (M = L - d) or falling (M = L + d), and
// wrapping d times a period (d = 1, 3, 7 and 31: runs of consecutive windows
// from the whole period down to a few dozen groups, and groups that straddle
// two runs). A period and a few outputs more (the wrap, phase 0 again, and a
// group cut short), and runs shorter than a group; every channel count,
// which the loops take in different shapes. With short periods, odd and even
// L: several periods, and runs that end in the second half of a period
// (among the outputs that mirror the first half) or in its middle.
TEST(Polyphase, RatesALittleApart) {
    std::mt19937 random(7);
    for (const auto &pair : {std::pair{44100u, 44101u},
                             {48000u, 47999u},
                             {48000u, 48007u},
                             {1000u, 1001u},
                             {1001u, 1000u},
                             {999u, 1000u},
                             {1000u, 999u},
                             {1000u, 1003u},
                             {1003u, 1000u},
                             {8000u, 8031u},
                             {8031u, 8000u}}) {
        const filter f(pair.first, pair.second, fastest_family());
        const uint32_t L = f.state.up_factor;
        const bool short_period = L < 2000;
        for (uint32_t channels = 1; channels <= 8; ++channels) {
            for (uint32_t n :
                 {L + 45, 17u, 1u, 3 * L, 2 * L - 3, 2 * L - 61, L + L / 2 + 1, L + L / 2 - 9}) {
                if (n > L + 45 && !short_period) continue;
                if (n < L && channels % 3 != 1) continue;
                expect_kernels_give_the_reference(
                    f, channels, n, random,
                    std::to_string(pair.first) + "->" + std::to_string(pair.second));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Rates far apart with long periods, where each output's window is
// converted from where it starts: up and down, by a little over and by more
// than twice, and strongly up (several outputs per input frame). A period
// and a few outputs more, and runs that end among the mirrored outputs or in
// the middle of the period; channel counts that the loops take one by one.
TEST(Polyphase, FarRatesWithLongPeriods) {
    std::mt19937 random(5);
    for (const auto &pair : {std::pair{44100u, 48001u},
                             {48001u, 44100u},
                             {96001u, 44100u},
                             {8000u, 44101u},
                             {1000u, 1511u},
                             {1511u, 1000u}}) {
        const filter f(pair.first, pair.second, fastest_family());
        const uint32_t L = f.state.up_factor;
        const bool short_period = L < 2000;
        for (uint32_t channels : {1u, 2u, 3u, 6u, 8u}) {
            for (uint32_t n : {L + 45, 17u, 2 * L - 3, L + L / 2 + 1, L + L / 2 - 9}) {
                if (n > L + 45 && !short_period) continue;
                if (n < L && channels != 3) continue;
                expect_kernels_give_the_reference(
                    f, channels, n, random,
                    std::to_string(pair.first) + "->" + std::to_string(pair.second));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Without the memory for the output-order copy of the filter (the second
// block a resampler obtains, after the filter) the kernels of rates a little
// apart, or far apart with long periods, still give the reference outputs,
// through their other loops.
TEST(Polyphase, RatesALittleApartWithoutTheirCopyOfTheFilter) {
    std::mt19937 random(11);
    for (const auto &pair : {std::pair{44100u, 44101u}, {48000u, 47999u}, {44100u, 48001u}}) {
        test_host::host h;
        h.fail_allocation = 2;
        const test_host::standalone_resampler made(pair.first, pair.second, 2,
                                                   test_host::host::lookup(), fastest_family());
        ASSERT_EQ(made.created, status::ok);
        const resampler_state &state = made.resampler.filter;
        EXPECT_EQ(state.neighbour_taps, nullptr);
        const uint32_t n = state.up_factor + 45;
        const size_t frames = size_t(
            (uint64_t(n - 1) * state.down_factor + state.tap_count - 1) / state.up_factor + 1);
        std::vector<std::vector<int32_t>> in(2, std::vector<int32_t>(frames));
        for (auto &plane : in)
            for (auto &v : plane) v = int32_t(random());
        const auto expected = run(polyphase_planes_reference, state, in, n);
        for (const auto &k : kernels())
            ASSERT_EQ(run(k.kernel, state, in, n), expected) << k.name << " " << pair.second;
    }
    // The reference loops read no copy, and a resampler made for them has none.
    EXPECT_EQ(filter(44100, 44101, kernel_families().front()).state.neighbour_taps, nullptr);
}

// A window that matches the signs of the taps drives the sum beyond full
// scale in either direction; a single tap shows truncation toward zero.
TEST(Polyphase, LimitsAndTruncatesTowardZero) {
    filter f(48000, 44100);
    const uint32_t L = f.state.up_factor;
    std::vector<int32_t> aligned(f.frames_for(1));
    for (size_t j = 0; j < aligned.size(); ++j)
        aligned[j] = f.state.coefficients[j * L] >= 0 ? INT32_MAX : INT32_MIN;
    std::vector<int32_t> opposed(aligned.size());
    std::transform(aligned.begin(), aligned.end(), opposed.begin(),
                   [](int32_t v) { return v == INT32_MAX ? INT32_MIN : INT32_MAX; });
    for (const auto &k : kernels()) {
        EXPECT_EQ(run(k.kernel, f, {aligned}, 1), std::vector<int32_t>{INT32_MAX}) << k.name;
        EXPECT_EQ(run(k.kernel, f, {opposed}, 1), std::vector<int32_t>{INT32_MIN}) << k.name;
    }

    // L = M = 1 and one tap of 0.85 at the centre: output k is 0.85 * x[k + 20]
    // (a filter no rate pair designs, so it is made here).
    std::vector<double> taps(41, 0.0);
    taps[20] = 0.85;
    resampler_state unit{};
    unit.up_factor = unit.down_factor = 1;
    unit.tap_count = 41;
    unit.half_length = 20;
    unit.coefficients = taps.data();
    const std::vector<int32_t> x = {-2, 2, -1, 1, -3, 3, 0, -4};
    const std::vector<int32_t> expected = {-1, 1, 0, 0,
                                           -2, 2, 0, -3};  // -1.7 -> -1, -2.55 -> -2, -3.4 -> -3
    std::vector<int32_t> in(40, 0);
    in.insert(in.begin() + 20, x.begin(), x.end());
    for (const auto &k : kernels())
        EXPECT_EQ(run(k.kernel, unit, {in}, uint32_t(x.size())), expected) << k.name;
}

// Every kernel filters a single plane as it filters several.
TEST(Polyphase, EveryKernelFiltersOneChannelAlone) {
    const filter f(44100, 48000);
    std::mt19937 random(3);
    const uint32_t n = 2 * f.state.up_factor + 11;
    std::vector<int32_t> in(f.frames_for(n));
    for (auto &v : in) v = int32_t(random());
    std::vector<int32_t> expected(n), got(n);
    polyphase_filter_reference(f.state, in.data(), expected.data(), n);
    resampler_state state = f.state;
    for (const auto &k : kernels()) {
        state.kernel = k.kernel;
        const int32_t *const from[1] = {in.data()};
        int32_t *const to[1] = {got.data()};
        state.kernel(state, from, to, 1, n);
        EXPECT_EQ(got, expected) << k.name;
    }
}

}  // namespace
