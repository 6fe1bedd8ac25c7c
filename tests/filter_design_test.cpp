// The resampling filter as set up by audioConverterNew: L and M, the taps of
// the Kaiser-windowed sinc, the silent history, and the refusals of rate
// pairs whose filter cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/settings_defaults.h"
#include "parts.h"
#include "kernels/kernels.h"
#include "resample/filter_design.h"
#include "resample/preset_filters.h"
#include "resample/resampler.h"
#include "resample/spread_table.h"
#include "resample/tap_sines.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;

namespace {

using namespace audioconverter;

audio_converter_settings rate_settings(uint32_t in_rate, uint32_t out_rate, uint8_t channels = 2) {
    audio_converter_settings s = make_settings(channels, 16, FORMAT_PCM, in_rate);
    s.out_sample_rate = out_rate;
    return s;
}

uint32_t subtracting_gcd(uint32_t a, uint32_t b) {
    while (a != b) {
        if (a > b)
            a -= b;
        else
            b -= a;
    }
    return a;
}

TEST(FilterDesign, RateGcdIsTheSubtractionLoop) {
    const uint32_t pairs[][2] = {{48000, 44100}, {44100, 48000}, {96000, 48000}, {8000, 8000},
                                 {44100, 44101}, {7, 1},         {1, 7},         {12, 18},
                                 {32000, 48000}, {3, 3000001},   {65536, 24}};
    for (const auto &p : pairs)
        EXPECT_EQ(rate_gcd(p[0], p[1]), subtracting_gcd(p[0], p[1])) << p[0] << " " << p[1];
    // Rates as far apart as they can be end at once.
    EXPECT_EQ(rate_gcd(1, 4294967295u), 1u);
    EXPECT_EQ(rate_gcd(4294967295u, 5), 5u);
}

TEST(FilterDesign, BesselSeries) {
    EXPECT_EQ(bessel_i0(0.0), 1.0);  // the first new term is 0
    // The truncated series, not the function's value 1093.5883545...
    EXPECT_NEAR(bessel_i0(9.0), 1093.58807293387, 5e-11);
    EXPECT_NEAR(bessel_i0(1.0), 1.2660658777520082, 1e-4);
}

// Rates, then L, M, tap count, the cutoff as the exact double the design
// must be given, and the centre tap.
struct design_row {
    uint32_t in_rate, out_rate, up, down, taps;
    double cutoff, centre;
};

TEST(FilterDesign, WorkedExamples) {
    const design_row rows[] = {
        {48000, 44100, 147, 160, 5881, 0.0031249999999999997, 0.91875},
        {44100, 48000, 160, 147, 6401, 0.003125, 1.0},
        {32000, 48000, 3, 2, 121, 0.16666666666666666, 1.0},
        {48000, 96000, 2, 1, 81, 0.25, 1.0},
        {96000, 48000, 1, 2, 41, 0.25, 0.5},
    };
    // The order of evaluation puts the first cutoff one unit below 0.003125.
    EXPECT_EQ(rows[0].cutoff, std::nextafter(0.003125, 0.0));
    for (const design_row &row : rows) {
        host h;
        test_host::standalone_resampler made(row.in_rate, row.out_rate, 2, host::lookup());
        ASSERT_EQ(made.created, audioconverter::status::ok) << row.in_rate << " " << row.out_rate;
        const resampler_state &r = made.resampler.filter;
        EXPECT_EQ(r.in_rate, row.in_rate);
        EXPECT_EQ(r.out_rate, row.out_rate);
        EXPECT_EQ(r.channel_count, 2u);
        EXPECT_EQ(r.up_factor, row.up);
        EXPECT_EQ(r.down_factor, row.down);
        EXPECT_EQ(r.tap_count, row.taps);
        EXPECT_EQ(r.half_length, 20u);
        ASSERT_NE(r.coefficients, nullptr);
        EXPECT_EQ(r.coefficients[r.tap_count / 2], row.centre);

        // The table is exactly what the design gives for that cutoff.
        std::vector<double> expected(row.taps);
        design_kaiser_sinc_reference(expected.data(), int32_t(row.taps), 9.0, row.cutoff, row.up);
        EXPECT_EQ(std::memcmp(expected.data(), r.coefficients, row.taps * sizeof(double)), 0)
            << row.in_rate << " " << row.out_rate;

        // Symmetric about the centre; the end taps carry a window of exactly
        // 1 / I0(beta).
        const uint32_t centre = row.taps / 2;
        for (uint32_t i = 1; i <= centre; ++i)
            ASSERT_EQ(r.coefficients[centre - i], r.coefficients[centre + i]);
        const double divisor = (bessel_i0(9.0) * 3.141592653589793) / double(row.up);
        const double end = std::sin(double(centre) * (row.cutoff * 6.283185307179586)) /
                           (double(centre) * divisor);
        EXPECT_EQ(r.coefficients[0], end);
        EXPECT_EQ(r.coefficients[row.taps - 1], end);
        // Released, the resampler holds no block (releasing twice is harmless).
        audioconverter::resampler_release(&made.resampler, made.services);
        audioconverter::plane_set_release(made.services, &made.input);
        EXPECT_EQ(h.live_blocks(), 0);
    }
}

TEST(FilterDesign, Coefficients) {
    std::vector<double> up(81);
    design_kaiser_sinc_reference(up.data(), 81, 9.0, 0.25, 2);  // 48000 -> 96000, centre 40
    EXPECT_NEAR(up[41], 0.634933882582, 5e-13);
    EXPECT_NEAR(up[43], -0.207196357768, 5e-13);
    EXPECT_NEAR(up[45], 0.119129050927, 5e-13);
    // Sines of multiples of pi in double precision: tiny, not zero.
    for (uint32_t i : {42u, 44u}) {
        EXPECT_NE(up[i], 0.0);
        EXPECT_LT(std::fabs(up[i]), 1e-15);
    }
    double centre_phase = 0.0, other_phase = 0.0;
    for (uint32_t i = 0; i < 81; ++i) (i % 2 == 0 ? centre_phase : other_phase) += up[i];
    EXPECT_NEAR(centre_phase, 1.0, 5e-13);
    EXPECT_NEAR(other_phase, 0.999989277568, 5e-13);

    std::vector<double> down(41);
    design_kaiser_sinc_reference(down.data(), 41, 9.0, 0.25, 1);  // 96000 -> 48000, centre 20
    EXPECT_NEAR(down[21], 0.314950007297, 5e-13);
    EXPECT_NEAR(down[23], -0.0963952793485, 5e-14);
    EXPECT_NEAR(down[25], 0.048640373981, 5e-14);
    double all = 0.0;
    for (double tap : down) all += tap;
    EXPECT_NEAR(all, 0.999999368668, 5e-13);
}

// FNV-1a over the bit patterns of the taps, in order.
uint64_t checksum_of_taps(const double *taps, uint32_t count) {
    uint64_t hash = 14695981039346656037u;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &taps[i], sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xFF;
            hash *= 1099511628211u;
        }
    }
    return hash;
}

// The taps come from the platform's sin and sqrt; the output is the same bit
// for bit wherever those give the same doubles. These checksums were taken
// with the C library of a common Linux system: a platform whose sin or sqrt
// differs fails here rather than in a host's output.
TEST(FilterDesign, TapTablesOfCommonRatePairsMatchTheirChecksums) {
    const struct {
        uint32_t in_rate, out_rate, taps;
        uint64_t checksum;
    } pairs[] = {
        {48000, 44100, 5881, 0xF3597AF92B74743Du},
        {44100, 48000, 6401, 0xA1AF4D1EC69F61B8u},
        {48000, 96000, 81, 0x4BBEDC096EEB8938u},
        {8000, 48000, 241, 0x030E4A8CE15550E4u},
    };
    for (const auto &p : pairs) {
        host h;
        const test_host::standalone_resampler made(p.in_rate, p.out_rate, 2, host::lookup());
        ASSERT_EQ(made.created, audioconverter::status::ok);
        const resampler_state &r = made.resampler.filter;
        ASSERT_EQ(r.tap_count, p.taps) << p.in_rate << " -> " << p.out_rate;
        EXPECT_EQ(checksum_of_taps(r.coefficients, p.taps), p.checksum)
            << p.in_rate << " -> " << p.out_rate;
    }
}

// The presets' tables likewise, and their shapes: the half-width grows with
// the ratio when decimating (54 or 80 periods of the lower rate, rounded up
// to whole input frames). The reference family designs the table; a family
// with long loops designs it phase by phase, with the same bits (below).
TEST(FilterDesign, PresetTapTablesMatchTheirChecksums) {
    using audioconverter::filter_preset;
    const struct {
        filter_preset preset;
        uint32_t in_rate, out_rate, half_length, taps;
        uint64_t checksum;
    } pairs[] = {
        {filter_preset::high, 48000, 44100, 59, 17347, 0x5FEF45FFDC41708Au},
        {filter_preset::high, 44100, 48000, 54, 17281, 0x34CC590931CCED20u},
        {filter_preset::high, 192000, 8000, 1296, 2593, 0x00F0CAE40E90136Fu},
        {filter_preset::very_high, 48000, 44100, 88, 25873, 0x1C6062D49F943500u},
        {filter_preset::very_high, 8000, 192000, 80, 3841, 0x3592358D10D65603u},
    };
    for (const auto &p : pairs) {
        host h;
        const test_host::standalone_resampler made(p.in_rate, p.out_rate, 2, host::lookup(),
                                                   audioconverter::kernel_families()[0], 0,
                                                   p.preset);
        ASSERT_EQ(made.created, audioconverter::status::ok);
        const resampler_state &r = made.resampler.filter;
        EXPECT_EQ(r.half_length, p.half_length) << p.in_rate << " -> " << p.out_rate;
        ASSERT_EQ(r.tap_count, p.taps) << p.in_rate << " -> " << p.out_rate;
        EXPECT_EQ(checksum_of_taps(r.coefficients, p.taps), p.checksum)
            << p.in_rate << " -> " << p.out_rate << std::hex << " 0x"
            << checksum_of_taps(r.coefficients, p.taps);
    }
}

// The presets' filters phase by phase, as the long loops get them, hold
// the table's bits: row p, tap m is tap p + m L, zero beyond the table;
// ratios with one phase, two, many and near unity, both presets.
TEST(FilterDesign, PresetPhasesAreTheTableByPhase) {
    const uint32_t rate_pairs[][2] = {{96000, 48000}, {48000, 96000}, {48000, 44100},
                                      {44100, 48000}, {192000, 8000}, {8000, 192000},
                                      {44100, 44101}, {7, 11025}};
    for (const preset_prototype *p : {&high_prototype(), &very_high_prototype()})
        for (const auto &rates : rate_pairs) {
            const uint32_t g = rate_gcd(rates[0], rates[1]);
            const uint32_t L = rates[1] / g, M = rates[0] / g;
            const uint32_t span = preset_span(*p);
            const uint32_t H = uint32_t((uint64_t{span} * std::max(L, M) + L - 1) / L);
            const uint32_t taps = 2 * H * L + 1;
            std::vector<double> table(taps), rows(size_t{L} * (2 * H + 1), -1.0);
            design_preset_filter(table.data(), taps, *p, L, M);
            design_preset_phases(rows.data(), H, *p, L, M);
            size_t differ = 0;
            for (size_t r = 0; r < L; ++r)
                for (size_t m = 0; m <= 2 * H; ++m) {
                    const size_t at = r + m * L;
                    const double want = at < taps ? table[at] : 0.0;
                    if (std::memcmp(&rows[r * (2 * H + 1) + m], &want, sizeof want) != 0) ++differ;
                }
            EXPECT_EQ(differ, 0u) << rates[0] << " -> " << rates[1] << ", degree " << p->degree;
            // The table is symmetric and each phase passes DC with a gain of 1,
            // within the passband's ripple (0.0005 below fN / 2, and next to
            // nothing above).
            EXPECT_EQ(table.front(), table.back());
            for (size_t r = 0; r < L; r += L / 3 + 1) {
                double sum = 0.0;
                for (size_t at = r; at < taps; at += L) sum += table[at];
                EXPECT_GE(sum, 1.0 - 6e-4) << rates[0] << " -> " << rates[1] << ", phase " << r;
                EXPECT_LE(sum, 1.0 + 1e-5) << rates[0] << " -> " << rates[1] << ", phase " << r;
            }
        }
}

// One design's arguments.
struct design_case {
    int32_t taps;
    double beta, cutoff;
    uint32_t gain;
};

design_case design_of_rates(uint32_t in_rate, uint32_t out_rate) {
    const uint32_t up = out_rate / rate_gcd(in_rate, out_rate);
    const uint32_t lower = in_rate < out_rate ? in_rate : out_rate;
    return {int32_t(40 * up + 1), 9.0, ((double(lower) * 0.5) / double(in_rate)) / double(up), up};
}

// The lane designs give the plain loop's bits, and write nothing outside the
// table, over rate pairs whose tap counts leave every size of tail after the
// last whole block, near-unity ratios with tables of 1.8 million taps, and
// direct calls with short, even and empty tables and window shapes whose
// series stop after one term or run for dozens.
TEST(FilterDesign, LaneDesignsGiveTheBitsOfThePlainLoop) {
    const uint32_t rate_pairs[][2] = {
        {48000, 44100}, {44100, 48000}, {44100, 44101}, {48000, 47999}, {1, 2},     {8000, 384000},
        {96000, 48000}, {48000, 96000}, {32000, 48000}, {2, 1},         {11025, 7}, {44100, 8000},
    };
    std::vector<design_case> cases;
    for (const auto &p : rate_pairs) cases.push_back(design_of_rates(p[0], p[1]));
    const design_case direct[] = {
        {0, 9.0, 0.25, 1},      {1, 9.0, 0.25, 1}, {2, 9.0, 0.25, 1},  {3, 9.0, 0.25, 1},
        {16, 9.0, 0.1, 3},      {19, 9.0, 0.1, 3}, {41, 0.0, 0.25, 1}, {401, 30.0, 0.01, 10},
        {1001, 2.5, 0.001, 25}, {34, 9.0, 0.3, 4},
    };
    cases.insert(cases.end(), std::begin(direct), std::end(direct));
    // A table of 9.4 million taps near unity, whose sines come by angle sums
    // up to the angle of 256 and from the C library after.
    design_case longest = design_of_rates(44100, 44101);
    longest.taps = 2 * 106 * 44101 + 1;
    longest.cutoff *= 0.945;
    cases.push_back(longest);

    // The designs of the families this processor runs, each once, by the
    // name of the first family that runs it.
    struct named_design {
        const char *name;
        kaiser_design design;
    };
    std::vector<named_design> designs;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here() &&
            std::none_of(designs.begin(), designs.end(),
                         [&](const named_design &d) { return d.design == family.design; }))
            designs.push_back({family.name, family.design});
    ASSERT_EQ(designs[0].design, &design_kaiser_sinc_reference);
    const size_t count = designs.size();
    ASSERT_GE(count, 2u);  // every build has lanes
    constexpr size_t guard = 16;
    constexpr double untouched = -12345.0;
    for (const design_case &d : cases) {
        const size_t taps = size_t(d.taps);
        std::vector<double> expected(taps + 2 * guard, untouched);
        design_kaiser_sinc_reference(expected.data() + guard, d.taps, d.beta, d.cutoff, d.gain);
        for (size_t k = 1; k < count; ++k) {
            std::vector<double> table(taps + 2 * guard, untouched);
            designs[k].design(table.data() + guard, d.taps, d.beta, d.cutoff, d.gain);
            EXPECT_EQ(std::memcmp(expected.data(), table.data(), table.size() * sizeof(double)), 0)
                << designs[k].name << ": " << d.taps << " taps, beta " << d.beta << ", cutoff "
                << d.cutoff;
        }
    }
}

// The sines by angle sums are the C library's, bit for bit, over the steps
// of real designs, steps that put taps on multiples of pi (sines near 0) and
// of pi / 2 (near 1, where the ulp halves), and random steps, each over as
// many taps as its angles allow, in one lane and in two.
template <class V>
void expect_library_sines(double step, int32_t last) {
    tap_sines::sine_blocks blocks;
    tap_sines::start_sine_blocks(blocks, step, last);
    if (!blocks.fast) return;  // a C library without the known bound
    double sines[tap_sines::block];
    ASSERT_LE(blocks.last, last);
    for (int32_t first = 1; first + tap_sines::block - 1 <= blocks.last;
         first += tap_sines::block) {
        tap_sines::next_sine_block<V>(blocks, first, sines);
        for (int32_t j = 0; j < tap_sines::block; ++j) {
            const double angle = double(first + j) * step;
            ASSERT_EQ(sines[j], std::sin(angle))
                << "step " << step << ", tap " << first + j << ", " << sizeof(V) / 8 << " lanes";
        }
    }
}

TEST(FilterDesign, SinesByAngleSumsAreTheLibrarys) {
    using f64x1 = double __attribute__((vector_size(8)));
    using f64x2 = double __attribute__((vector_size(16)));
    std::vector<std::pair<double, int32_t>> steps;
    const uint32_t rate_pairs[][2] = {{48000, 44100}, {44100, 48000}, {44100, 44101},
                                      {8000, 384000}, {44100, 8000},  {48000, 48007}};
    for (const auto &p : rate_pairs) {
        const design_case d = design_of_rates(p[0], p[1]);
        steps.push_back({d.cutoff * 6.283185307179586, d.taps / 2});
    }
    // Long tables near unity: past 2^21 taps, and past the angle of 256
    // where the blocks end early.
    for (const auto &[span, share] : {std::pair{70.0, 0.943}, std::pair{106.0, 0.945}}) {
        const design_case d = design_of_rates(44100, 44101);
        steps.push_back({d.cutoff * share * 6.283185307179586, int32_t(span * 44101)});
    }
    for (double pieces : {64.0, 128.0, 160.0, 441.0, 1000.0}) {
        steps.push_back({3.141592653589793 / pieces, 4096});
        steps.push_back({1.5707963267948966 / pieces, 4096});
    }
    uint64_t seed = 0x2545F4914F6CDD1D;
    for (int k = 0; k < 200; ++k) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const double step = std::ldexp(double(seed >> 11), -53) * 0.5 + 1e-4;
        steps.push_back({step, std::min(int32_t(256.0 / step), int32_t{1} << 14)});
    }
    for (const auto &[step, last] : steps) {
        expect_library_sines<f64x1>(step, last);
        expect_library_sines<f64x2>(step, last);
        if (HasFatalFailure()) return;
    }
}

TEST(FilterDesign, HistoryAndEqualRates) {
    host h;
    {
        test_host::standalone_resampler made(48000, 44100, 2, host::lookup());
        ASSERT_EQ(made.created, audioconverter::status::ok);
        // Every plane in use holds 20 silent frames, with room for 200; the
        // planes beyond the two channels get no block.
        EXPECT_EQ(made.input.capacity, 200u);
        EXPECT_EQ(made.input.fill, 20u);
        for (unsigned k = 0; k < 8; ++k) {
            const int32_t *plane = made.input.planes[k];
            if (k >= 2) {
                EXPECT_EQ(plane, nullptr) << k;
                continue;
            }
            ASSERT_NE(plane, nullptr);
            for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(plane[i], 0);
        }
        EXPECT_EQ(made.resampler.output.capacity, 0u);
    }
    // Equal rates, also by the default of an output rate of 0: nothing is
    // designed and no history is placed.
    for (uint32_t out_rate : {0u, 48000u}) {
        audio_converter_settings s = rate_settings(48000, out_rate);
        audioconverter::apply_setting_defaults(&s);
        test_host::standalone_resampler made(s.in_sample_rate, s.out_sample_rate, s.out_channels,
                                             host::lookup());
        ASSERT_EQ(made.created, audioconverter::status::ok);
        const resampler_state &r = made.resampler.filter;
        EXPECT_EQ(r.in_rate, 48000u);
        EXPECT_EQ(r.out_rate, 48000u);
        EXPECT_EQ(r.half_length, 20u);
        EXPECT_EQ(r.up_factor, 0u);
        EXPECT_EQ(r.down_factor, 0u);
        EXPECT_EQ(r.tap_count, 0u);
        EXPECT_EQ(r.coefficients, nullptr);
        EXPECT_EQ(made.input.capacity, 0u);
        EXPECT_EQ(made.input.fill, 0u);
        for (int32_t *plane : made.input.planes) EXPECT_EQ(plane, nullptr);
    }
    EXPECT_EQ(h.live_blocks(), 0);
}

// The bytes of the room a converter of the chosen family takes for its
// spread loops' table at these rates (0: none).
size_t spread_room_bytes(uint32_t in_rate, uint32_t out_rate) {
    const polyphase_lane_loops &loops = choose_kernel_family().resample->lanes;
    if (loops.spread == nullptr) return 0;
    resampler_state state{};
    const uint32_t divisor = rate_gcd(in_rate, out_rate);
    state.up_factor = out_rate / divisor;
    state.down_factor = in_rate / divisor;
    return spread_table_bytes(state);
}

TEST(FilterDesign, RefusesAFilterItCannotHave) {
    struct {
        uint32_t in_rate, out_rate;
        uint64_t max_block_bytes;
        const char *message;  // null: created
    } rows[] = {
        // L = 53687092: 2147483681 taps, beyond the design's signed count.
        {1, 53687092, 0, "Resampling filter too large"},
        {1, 4294967295u, 0, "Resampling filter too large"},
        // Tables above 256 MiB are refused before anything is designed:
        // L = 838861 needs 33554441 taps. L = 838860 is within the limit
        // (the host's refusal of its table shows that it got that far), and
        // so is every pair up to 768 kHz.
        {1, 53687091, uint64_t{1} << 30, "Resampling filter too large"},
        {1, 838861, uint64_t{1} << 30, "Resampling filter too large"},
        {1, 838860, 1u << 20, "Cannot allocate resampling filter"},
        {767999, 768000, 1u << 20, "Cannot allocate resampling filter"},
        // The first output needs M + 41 frames in the input planes, which
        // hold at most 2^30 - 1: M = 1073741782 is the largest accepted.
        {4294967295u, 1, 0, "Resampling down factor too large"},
        {1073741783, 1, 0, "Resampling down factor too large"},
        {1073741782, 1, 0, nullptr},
        // The table of 48000 -> 44100 is 5881 taps, 47048 bytes; the room
        // for the spread loops' table (where the family has them) is a
        // second block, which may be the larger.
        {48000, 44100, 47047, "Cannot allocate resampling filter"},
        {48000, 44100, std::max<uint64_t>(47048, spread_room_bytes(48000, 44100)) - 1,
         "Cannot allocate resampling filter"},
        {48000, 44100, std::max<uint64_t>(47048, spread_room_bytes(48000, 44100)), nullptr},
        // 44100 -> 44101: L = 44101, a table of about 14 MB.
        {44100, 44101, 1u << 20, "Cannot allocate resampling filter"},
    };
    for (const auto &row : rows) {
        host h;
        h.max_block_bytes = row.max_block_bytes;
        const audio_converter_settings s = rate_settings(row.in_rate, row.out_rate);
        audio_converter *c = audioConverterNew(host::lookup(), &s);
        if (row.message == nullptr) {
            EXPECT_NE(c, nullptr);
            EXPECT_TRUE(h.messages.empty());
        } else {
            EXPECT_EQ(c, nullptr) << row.out_rate;
            EXPECT_EQ(h.messages, std::vector<std::string>{row.message}) << row.out_rate;
        }
        audioConverterFree(c);
        EXPECT_EQ(h.live_blocks(), 0);
    }
}

TEST(FilterDesign, MemoryExhaustionAtSetUpReleasesEverything) {
    long attempts = 0;
    {
        host h;
        const audio_converter_settings s = rate_settings(48000, 44100);
        audio_converter *c = audioConverterNew(host::lookup(), &s);
        ASSERT_NE(c, nullptr);
        // The object, the table, the spread loops' room (where the family
        // has them), the taps phase by phase (where its block loops read
        // them), a history plane per channel.
        attempts = h.attempts;
        audioConverterFree(c);
    }
    const long spread = spread_room_bytes(48000, 44100) != 0 ? 1 : 0;
    const long phase = choose_kernel_family().resample->lanes.blocks != nullptr ? 1 : 0;
    EXPECT_EQ(attempts, 4 + spread + phase);
    for (long fail = 1; fail <= attempts; ++fail) {
        host h;
        h.fail_allocation = fail;
        const audio_converter_settings s = rate_settings(48000, 44100);
        audio_converter *c = audioConverterNew(host::lookup(), &s);
        // Without the copy phase by phase the converter does with the
        // filter itself.
        const bool optional = phase != 0 && fail == 3 + spread;
        EXPECT_EQ(c != nullptr, optional) << fail;
        audioConverterFree(c);
        EXPECT_EQ(h.live_blocks(), 0) << fail;
        const bool filter_block = fail == 2 || (spread != 0 && fail == 3);
        EXPECT_EQ(h.messages.size(), filter_block ? 1u : 0u) << fail;
    }
}

}  // namespace
