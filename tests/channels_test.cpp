// Channel mapping: the built mixing matrices weight for weight, the custom
// matrix, reordering between order maps, and mixed samples through the C
// interface (32-bit PCM, so the internal samples are seen unchanged).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "channels/channels.h"
#include "core/settings_defaults.h"
#include "kernels/kernels.h"
#include "chosen_kernels.h"
#include "session.h"
#include "chosen_kernels.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::pcm32_bytes;
using test_host::pcm32_samples;
using test_host::session;

namespace {

constexpr int32_t max32 = std::numeric_limits<int32_t>::max();
constexpr int32_t min32 = std::numeric_limits<int32_t>::min();

// 32-bit PCM settings from in_mask to out_mask at equal rates.
audio_converter_settings layout_settings(uint32_t in_mask, uint32_t out_mask) {
    audio_converter_settings s =
        make_settings(uint8_t(std::popcount(in_mask & 0xFFu)), 32, FORMAT_PCM, 48000);
    s.in_channel_mask = in_mask;
    s.out_channels = uint8_t(std::popcount(out_mask & 0xFFu));
    s.out_channel_mask = out_mask;
    return s;
}

void set_map(int8_t map[8], std::initializer_list<int> entries) {
    int k = 0;
    for (int e : entries) map[k++] = int8_t(e);
    for (; k < 8; ++k) map[k] = 0;
}

// Converts interleaved 32-bit samples in one call, or in portions of the
// given byte sizes (cycled), and returns the samples written.
std::vector<int32_t> convert(const audio_converter_settings &s, const std::vector<int32_t> &in,
                             const std::vector<size_t> &portions = {}) {
    session t(s);
    if (t.converter == nullptr) return {};
    const auto bytes = pcm32_bytes(in);
    if (portions.empty()) {
        EXPECT_EQ(t.put(bytes), 0);
    } else {
        size_t at = 0;
        for (size_t k = 0; at < bytes.size(); ++k) {
            const size_t part = std::min(portions[k % portions.size()], bytes.size() - at);
            EXPECT_EQ(t.put(bytes.data() + at, part), 0);
            at += part;
        }
    }
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    return pcm32_samples(t.out.data);
}

// The record is packed: its doubles are written one element at a time.
void fill_custom_matrix(audio_converter_settings &s, double value) {
    for (int k = 0; k < 64; ++k) s.custom_matrix[k] = value;
}

uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }

// ---------------------------------------------------------------------------
// Built matrices

struct weight {
    unsigned in_plane, out_plane;
    double value;
};

// The built matrix in plane order, default order maps on both sides.
void built_matrix(uint32_t in_mask, uint32_t out_mask, double m[64]) {
    audio_converter_settings s = layout_settings(in_mask, out_mask);
    int8_t in_order[8], out_order[8];
    audioconverter::default_order_map(in_mask, in_order);
    audioconverter::default_order_map(out_mask, out_order);
    audioconverter::build_mix_matrix(m, &s);
    audioconverter::permute_mix_matrix(m, in_order, out_order);
}

// Every weight of the listed entries exactly, every other entry +0.0.
void expect_matrix(const double m[64], const std::vector<weight> &weights,
                   const std::string &what) {
    double expected[64] = {};
    for (const weight &w : weights) expected[8 * w.in_plane + w.out_plane] = w.value;
    for (unsigned e = 0; e < 64; ++e)
        EXPECT_EQ(bits_of(m[e]), bits_of(expected[e]))
            << what << " in " << e / 8 << " out " << e % 8 << ": " << m[e] << " expected "
            << expected[e];
}

TEST(MixMatrix, BuiltMatricesOfCommonMaskPairs) {
    const double a = 0.18469903125906467, a3 = 0.18469903125906464;  // h and g, normalised
    const double b = 0.13487607169490895, b0 = 0.19074356983054616;
    const double q = 0.29289321881345254, r = 0.4142135623730951;
    const double two3 = 0.6666666666666666, one3 = 0.3333333333333333;
    const struct {
        uint32_t in, out;
        std::vector<weight> weights;
    } rows[] = {
        {0x3F,
         0x03,
         {{0, 0, 0.2612038749637415},
          {2, 0, a},
          {3, 0, a3},
          {4, 0, -a},
          {5, 0, -a},
          {1, 1, 0.2612038749637415},
          {2, 1, a},
          {3, 1, a3},
          {4, 1, a},
          {5, 1, a}}},
        {0xFF,
         0x3F,
         {{0, 0, 0.5},
          {6, 0, 0.5},
          {1, 1, 0.5},
          {7, 1, 0.5},
          {2, 2, 0.5},
          {3, 3, 0.5},
          {4, 4, 0.5},
          {5, 5, 0.5}}},
        {0x03, 0x01, {{0, 0, 1.0}}},
        {0x01, 0x03, {{0, 0, 0.585786437626905}}},  // the absent centre takes the rest
        {0x03, 0x04, {{0, 0, 0.5}, {1, 0, 0.5}}},
        {0x33, 0x03, {{0, 0, r}, {2, 0, -q}, {3, 0, -q}, {1, 1, r}, {2, 1, q}, {3, 1, q}}},
        {0x3F,
         0x04,
         {{0, 0, b}, {1, 0, b}, {2, 0, 0.2697521433898179}, {3, 0, b0}, {4, 0, b}, {5, 0, b}}},
        {0x3F,
         0x37,
         {{0, 0, two3},
          {3, 0, one3},
          {1, 1, two3},
          {3, 1, one3},
          {2, 2, two3},
          {3, 3, one3},
          {4, 3, two3},
          {3, 4, one3},
          {5, 4, two3}}},
        {0x3F,
         0x33,
         {{0, 0, 0.4},
          {2, 0, 0.4},
          {3, 0, 0.2},
          {1, 1, 0.4},
          {2, 1, 0.4},
          {3, 1, 0.2},
          {3, 2, 0.2},
          {4, 2, 0.4},
          {3, 3, 0.2},
          {5, 3, 0.4}}},
        {0xFF,
         0x03,
         {{0, 0, b0},
          {2, 0, b},
          {3, 0, b},
          {4, 0, -b},
          {5, 0, -b},
          {6, 0, -b},
          {7, 0, -b},
          {1, 1, b0},
          {2, 1, b},
          {3, 1, b},
          {4, 1, b},
          {5, 1, b},
          {6, 1, b},
          {7, 1, b}}},
        {0x04, 0x03, {{0, 0, 1.0}, {0, 1, 1.0}}},
        {0x01, 0x04, {{0, 0, 1.0}}},  // no rule fires: the fallback weight
        {0x0F,
         0x03,
         {{0, 0, r},
          {2, 0, q},
          {3, 0, 0.2928932188134525},
          {1, 1, r},
          {2, 1, q},
          {3, 1, 0.2928932188134525}}},
        {0x30,
         0x04,
         {{0, 0, 0.25}, {1, 0, 0.25}}},            // weights in absent front rows lower the pair's
        {0x03, 0x07, {{0, 0, 1.0}, {1, 1, 1.0}}},  // the new centre stays silent
        // Bits 8 to 31 differ only: the diagonal alone.
        {0x103, 0x03, {{0, 0, 1.0}, {1, 1, 1.0}}},
        {0x3F,
         0x8000003F,
         {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}, {4, 4, 1.0}, {5, 5, 1.0}}},
        // 7 channels, fallback over three inputs.
        {0x07, 0x08, {{0, 0, 1.0 / 3}, {1, 0, 1.0 / 3}, {2, 0, 1.0 / 3}}},
    };
    for (const auto &row : rows) {
        double m[64];
        built_matrix(row.in, row.out, m);
        char what[32];
        std::snprintf(what, sizeof what, "0x%X -> 0x%X", row.in, row.out);
        expect_matrix(m, row.weights, what);
    }
}

TEST(MixMatrix, OrderMapsMoveOnlyWhereTheWeightsLand) {
    audio_converter_settings s = layout_settings(0x3F, 0x03);
    double positions[64];
    audioconverter::build_mix_matrix(positions, &s);

    double by_default[64], swapped_out[64], moved_in[64];
    int8_t in_default[8], out_default[8], out_swapped[8], in_moved[8];
    audioconverter::default_order_map(0x3F, in_default);
    audioconverter::default_order_map(0x03, out_default);
    set_map(out_swapped, {2, 1});
    set_map(in_moved, {1, 2, 5, 6, 3, 4});
    std::memcpy(by_default, positions, sizeof positions);
    std::memcpy(swapped_out, positions, sizeof positions);
    std::memcpy(moved_in, positions, sizeof positions);
    audioconverter::permute_mix_matrix(by_default, in_default, out_default);
    audioconverter::permute_mix_matrix(swapped_out, in_default, out_swapped);
    audioconverter::permute_mix_matrix(moved_in, in_moved, out_default);

    const unsigned row_of[6] = {0, 1, 4, 5, 2, 3};  // plane of default row k in moved_in
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned j = 0; j < 8; ++j) {
            const uint64_t d = bits_of(by_default[8 * i + j]);
            if (j < 2) {
                EXPECT_EQ(bits_of(swapped_out[8 * i + (1 - j)]), d) << i << j;
            }
            if (i < 6) {
                EXPECT_EQ(bits_of(moved_in[8 * row_of[i] + j]), d) << i << j;
            }
        }
}

// Whatever the input, no built matrix drives a mixed value beyond the 32-bit
// range before truncation: for every pair of masks, each output is driven to
// its extremes by full-scale inputs of the weights' signs.
TEST(MixMatrix, FullScaleInputsStayInRangeThroughEveryBuiltMatrix) {
    for (uint32_t in = 1; in < 256; ++in)
        for (uint32_t out = 1; out < 256; ++out) {
            if (in == out) continue;
            double m[64];
            built_matrix(in, out, m);
            const int ci = std::popcount(in), co = std::popcount(out);
            for (int j = 0; j < co; ++j) {
                double high = 0.0, low = 0.0;
                for (int i = 0; i < ci; ++i) {
                    const double w = m[8 * i + j];
                    high = high + (w >= 0 ? 2147483647.0 : -2147483648.0) * w;
                    low = low + (w >= 0 ? -2147483648.0 : 2147483647.0) * w;
                }
                ASSERT_LT(high, 2147483648.0) << std::hex << in << " -> " << out << " out " << j;
                ASSERT_GT(low, -2147483649.0) << std::hex << in << " -> " << out << " out " << j;
            }
        }
}

// ---------------------------------------------------------------------------
// Applying a matrix

std::vector<int32_t> random_samples(std::mt19937 &random, size_t n) {
    std::vector<int32_t> v(n);
    for (auto &x : v) {
        const uint32_t pick = random() % 8;
        x = pick == 0 ? max32 : pick == 1 ? min32 : pick == 2 ? 0 : int32_t(random());
    }
    return v;
}

// The kernel families this processor runs, the reference first.
std::vector<audioconverter::kernel_family> mix_families() {
    std::vector<audioconverter::kernel_family> run_here;
    for (const auto &family : audioconverter::kernel_families())
        if (family.runs_here()) run_here.push_back(family);
    return run_here;
}

// The channel stage a converter made from `s` sets up, with the family a
// converter chooses.
audioconverter::channel_stage stage_of(audio_converter_settings s) {
    audioconverter::apply_setting_defaults(&s);
    audioconverter::channel_stage stage;
    audioconverter::channel_stage_setup(&stage, s, *audioconverter::choose_kernel_family().mix);
    return stage;
}

// A converter that mixes holds its family's kernel for its channel counts:
// the fastest family this processor runs, or the reference in a build that
// asks for it (kernels_test.cpp checks the choice itself); one that does not
// mix holds none.
TEST(MixMatrix, AConverterHoldsTheKernelOfItsCounts) {
    const auto families = mix_families();
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    const auto &family = families.front();
#else
    const auto &family = families.back();
#endif
    // A built matrix bounds its sums.
    EXPECT_EQ(stage_of(layout_settings(0x3F, 0x03)).mix_kernel, family.mix->mix_bounded[8 * 5 + 1])
        << family.name;
    EXPECT_EQ(
        stage_of(layout_settings(0x3F, 0x03)).mix_words_kernel,
        audioconverter::mix_words_kernel_of(family, 6, 2, audioconverter::mix_weights::bounded))
        << family.name;
    EXPECT_EQ(stage_of(layout_settings(0x3F, 0x3F)).mix_kernel, nullptr);
}

// The planes `words` mixes from the interleaved form of `samples` (ci of
// the 8 planes of n frames), against the first co planes of `reference`.
void expect_words_mix(audioconverter::mix_words_kernel_fn words, const double m[64],
                      const std::vector<int32_t> &samples, const std::vector<int32_t> &reference,
                      uint32_t n, unsigned ci, unsigned co) {
    std::vector<uint8_t> interleaved(size_t{n} * ci * 4);
    for (uint32_t f = 0; f < n; ++f)
        for (unsigned i = 0; i < ci; ++i)
            std::memcpy(&interleaved[(size_t{f} * ci + i) * 4], &samples[size_t{i} * n + f], 4);
    constexpr int32_t untouched = 0x5A5A5A5A;
    std::vector<int32_t> mixed(8 * size_t{n}, untouched);
    int32_t *planes[8];
    for (unsigned p = 0; p < 8; ++p) planes[p] = mixed.data() + p * n;
    words(m, interleaved.data(), planes, n, ci, co);
    for (unsigned p = 0; p < 8; ++p)
        for (uint32_t f = 0; f < n; ++f)
            ASSERT_EQ(planes[p][f], p < co ? reference[size_t{p} * n + f] : untouched)
                << "words " << ci << " -> " << co << " n " << n << " plane " << p << " frame " << f;
}

// Every kernel of every family, for every pair of channel counts, against
// the reference: random weights; weights at and just beyond 1 with
// full-scale input (values on and beyond the limits); and weights that are
// infinite, NaN, huge or signed zeros. Frame counts cover blocks of two and
// four frames and every tail, passes of several vectors and single vectors
// after them. A family's kernel that reads interleaved 32-bit words (where
// it has one) mixes the same samples from their interleaved bytes into
// planes of its own, and leaves the planes beyond its outputs alone.
TEST(MixMatrix, EveryKernelEqualsTheReferenceBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> weight(-1.5, 1.5);
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               2.0,
                               -3.0,
                               1e300,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               5e-324};
    const double near_one[] = {1.0, -1.0,        0.5, -0.5, 1.0000000004656613, -1.0000000004656613,
                               0.0, 0.9999999995};
    const auto families = mix_families();
    for (unsigned ci = 1; ci <= 8; ++ci)
        for (unsigned co = 1; co <= 8; ++co)
            for (unsigned trial = 0; trial < 4; ++trial) {
                double m[64];
                for (double &w : m) w = weight(random);
                if (trial == 2)  // saturation, infinities and NaN
                    for (double &w : m)
                        if (random() % 4 == 0) w = specials[random() % std::size(specials)];
                if (trial == 3)  // on and just beyond the limits
                    for (double &w : m) w = near_one[random() % std::size(near_one)];
                for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 37u, 45u}) {
                    const auto samples = random_samples(random, 8 * size_t(n));
                    std::vector<int32_t> reference(samples);
                    int32_t *reference_planes[8];
                    for (unsigned p = 0; p < 8; ++p) reference_planes[p] = reference.data() + p * n;
                    audioconverter::apply_mix_matrix_reference(m, reference_planes, n, uint8_t(ci),
                                                               uint8_t(co));
                    // The kernels for any weights, and those for the
                    // weights' bound (the same when there is none).
                    const auto bound = audioconverter::mix_weights_of(m, ci, co);
                    for (const auto &family : families)
                        for (const auto weights : {audioconverter::mix_weights::any, bound}) {
                            std::vector<int32_t> fast(samples);
                            int32_t *fast_planes[8];
                            for (unsigned p = 0; p < 8; ++p) fast_planes[p] = fast.data() + p * n;
                            audioconverter::mix_kernel_of(family, ci, co, weights)(m, fast_planes,
                                                                                   n, ci, co);
                            ASSERT_EQ(fast, reference)
                                << family.name << " " << ci << " -> " << co << " n " << n
                                << " trial " << trial << " bounded "
                                << (weights == audioconverter::mix_weights::bounded);
                            if (const auto words =
                                    audioconverter::mix_words_kernel_of(family, ci, co, weights))
                                expect_words_mix(words, m, samples, reference, n, ci, co);
                        }
                    std::vector<int32_t> chosen(samples);
                    int32_t *chosen_planes[8];
                    for (unsigned p = 0; p < 8; ++p) chosen_planes[p] = chosen.data() + p * n;
                    test_host::chosen_mix(m, chosen_planes, n, uint8_t(ci), uint8_t(co));
                    ASSERT_EQ(chosen, reference)
                        << ci << " -> " << co << " n " << n << " trial " << trial;
                }
            }
}

// Bounded weights: numbers of magnitude at most 2^900, in the rows and
// columns the counts use; whatever lies beyond them does not count.
TEST(MixMatrix, WeightsAreBoundedOnlyWhenNoSumCanOverflow) {
    using audioconverter::mix_weights;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double weight;
        unsigned row, column;
        mix_weights expected;
    } cases[] = {
        {0.5, 1, 1, mix_weights::bounded},
        {0x1p900, 5, 0, mix_weights::bounded},
        {-0x1p900, 0, 1, mix_weights::bounded},
        {0x1p901, 5, 0, mix_weights::any},
        {-inf, 0, 0, mix_weights::any},
        {std::numeric_limits<double>::quiet_NaN(), 5, 1, mix_weights::any},
        {inf, 6, 0, mix_weights::bounded},  // a row beyond the inputs
        {inf, 0, 2, mix_weights::bounded},  // a column beyond the outputs
    };
    for (const auto &c : cases) {
        double m[64];
        for (double &w : m) w = 0.25;
        m[8 * c.row + c.column] = c.weight;
        EXPECT_EQ(audioconverter::mix_weights_of(m, 6, 2), c.expected)
            << c.weight << " at " << c.row << ", " << c.column;
    }
}

TEST(MixMatrix, SumsInInputOrderAndTruncatesTowardZero) {
    // Output 0: 1 + (2^31 - 1) * 2^23 loses the 1 (a tie, rounded to even),
    // and the third product then cancels the second: 0. Any other order of
    // the additions gives 1.
    // Output 1: halves of (1000, 3001) and (-1000, -3001), 2000.5 and
    // -2000.5, truncated toward zero.
    double m[64] = {};
    m[8 * 0 + 0] = 1.0;
    m[8 * 1 + 0] = 8388608.0;
    m[8 * 2 + 0] = -8388608.0;
    m[8 * 3 + 1] = 0.5;
    m[8 * 4 + 1] = 0.5;
    using kernel = void (*)(const double[64], int32_t *const[8], uint32_t, uint8_t, uint8_t);
    for (kernel apply : {&test_host::chosen_mix, &audioconverter::apply_mix_matrix_reference}) {
        int32_t p[5][5];
        for (int f = 0; f < 5; ++f) {
            p[0][f] = 1;
            p[1][f] = p[2][f] = max32;
            p[3][f] = f % 2 == 0 ? 1000 : -1000;
            p[4][f] = f % 2 == 0 ? 3001 : -3001;
        }
        int32_t *planes[8] = {p[0], p[1], p[2], p[3], p[4], nullptr, nullptr, nullptr};
        apply(m, planes, 5, 5, 2);
        for (int f = 0; f < 5; ++f) {
            EXPECT_EQ(p[0][f], 0) << f;
            EXPECT_EQ(p[1][f], f % 2 == 0 ? 2000 : -2000) << f;
            EXPECT_EQ(p[2][f], max32) << f;  // planes beyond the output are left alone
        }
    }
}

// ---------------------------------------------------------------------------
// Through the C interface

TEST(Channels, SetupDecidesOnceBetweenNothingReorderingAndMixing) {
    const struct {
        const char *what;
        uint32_t in, out;
        std::initializer_list<int> in_order, out_order;  // empty: not given
        bool custom;
        bool mix, reorder;
    } rows[] = {
        {"equal masks, no maps", 0x3F, 0x3F, {}, {}, false, false, false},
        {"equal maps given", 0x03, 0x03, {2, 1}, {2, 1}, false, false, false},
        {"equal masks, custom matrix ignored", 0x03, 0x03, {}, {}, true, false, false},
        {"one channel", 0x01, 0x01, {1}, {}, false, false, false},
        {"swapped output", 0x03, 0x03, {}, {2, 1}, false, false, true},
        {"different masks", 0x3F, 0x03, {}, {}, false, true, false},
        {"bits 8 to 31 differ", 0x103, 0x03, {}, {}, false, true, false},
    };
    for (const auto &row : rows) {
        host h;
        audio_converter_settings s = layout_settings(row.in, row.out);
        if (row.in_order.size() > 0) s.in_order_set = 1, set_map(s.in_order, row.in_order);
        if (row.out_order.size() > 0) s.out_order_set = 1, set_map(s.out_order, row.out_order);
        s.use_custom_matrix = row.custom;
        if (row.custom) fill_custom_matrix(s, 3.0);
        ASSERT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 0) << row.what;
        const audioconverter::channel_stage stage = stage_of(s);
        EXPECT_EQ(stage.mix_needed, row.mix) << row.what;
        EXPECT_EQ(stage.reorder_needed, row.reorder) << row.what;
    }
}

TEST(Channels, ReordersBetweenTheOrderMaps) {
    const struct {
        const char *what;
        uint32_t mask;
        std::initializer_list<int> in_order, out_order;  // empty: default
        std::vector<int32_t> frame, expected;
    } rows[] = {
        {"stereo swapped", 0x03, {}, {2, 1}, {10, 20}, {20, 10}},
        {"quad, rear pair swapped",
         0x33,
         {},
         {1, 2, 0, 0, 4, 3},
         {10, 20, 30, 40},
         {10, 20, 40, 30}},
        {"5.1 input order 0 1 4 5 2 3",
         0x3F,
         {1, 2, 5, 6, 3, 4},
         {},
         {10, 20, 30, 40, 50, 60},
         {10, 20, 50, 60, 30, 40}},
        {"three-cycle", 0x07, {2, 3, 1}, {3, 1, 2}, {10, 20, 30}, {30, 10, 20}},
        {"equal maps given",
         0x33,
         {2, 1, 0, 0, 4, 3},
         {2, 1, 0, 0, 4, 3},
         {10, 20, 30, 40},
         {10, 20, 30, 40}},
        {"eight channels reversed",
         0xFF,
         {},
         {8, 7, 6, 5, 4, 3, 2, 1},
         {1, 2, 3, 4, 5, 6, 7, min32},
         {min32, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto &row : rows) {
        host h;
        audio_converter_settings s = layout_settings(row.mask, row.mask);
        if (row.in_order.size() > 0) s.in_order_set = 1, set_map(s.in_order, row.in_order);
        if (row.out_order.size() > 0) s.out_order_set = 1, set_map(s.out_order, row.out_order);
        // Three frames, each a multiple of the first.
        std::vector<int32_t> in, expected;
        for (int32_t k : {1, 3, -2})
            for (size_t i = 0; i < row.frame.size(); ++i) {
                in.push_back(row.frame[i] == min32 ? min32 : row.frame[i] * k);
                expected.push_back(row.expected[i] == min32 ? min32 : row.expected[i] * k);
            }
        EXPECT_EQ(convert(s, in), expected) << row.what;
    }
}

TEST(Channels, MixesThroughTheBuiltMatrix) {
    const struct {
        const char *what;
        uint32_t in, out;
        std::vector<int32_t> in_frame, out_frame;
    } rows[] = {
        {"stereo to centre", 0x03, 0x04, {1000, 3001}, {2000}},
        {"stereo to centre, negative", 0x03, 0x04, {-1000, -3001}, {-2000}},
        {"stereo to centre, full scale", 0x03, 0x04, {min32, min32}, {min32}},
        {"stereo to centre, full scale up", 0x03, 0x04, {max32, max32}, {max32}},
        {"5.1 to stereo, full scale",
         0x3F,
         0x03,
         {max32, 0, max32, max32, min32, min32},
         {max32, 0}},
        {"no rule: fallback passes", 0x01, 0x04, {-12345}, {-12345}},
        {"no rule: fallback passes", 0x04, 0x01, {max32}, {max32}},
        {"bits 8 to 31 only", 0x103, 0x03, {min32, max32}, {min32, max32}},
        {"bits 8 to 31 only, 5.1",
         0x3F,
         0x13F,
         {1, -2, 3, -4, max32, min32},
         {1, -2, 3, -4, max32, min32}},
        {"stereo to 3.0: silent centre", 0x03, 0x07, {111, -222}, {111, -222, 0}},
        // 0x3F -> 0x37: position 3 at 1/3 into planes 0, 1, 3, 4, the others at 2/3.
        {"5.1 drops position 3",
         0x3F,
         0x37,
         {300, 600, 900, 3000, -300, -600},
         {1200, 1400, 600, 800, 600}},
    };
    for (const auto &row : rows) {
        host h;
        std::vector<int32_t> in, expected;
        for (int k = 0; k < 5; ++k) {  // a few frames: the fast kernel's blocks and tail
            in.insert(in.end(), row.in_frame.begin(), row.in_frame.end());
            expected.insert(expected.end(), row.out_frame.begin(), row.out_frame.end());
        }
        EXPECT_EQ(convert(layout_settings(row.in, row.out), in), expected) << row.what;
    }
}

TEST(Channels, MixedOutputDoesNotDependOnHowTheInputIsSplit) {
    host h;
    std::mt19937 random(3);
    for (const auto &[in_mask, out_mask] :
         {std::pair{0x3Fu, 0x03u}, {0x03u, 0xFFu}, {0xFFu, 0x37u}}) {
        const audio_converter_settings s = layout_settings(in_mask, out_mask);
        const auto in = random_samples(random, size_t(std::popcount(in_mask)) * 41);
        const auto whole = convert(s, in);
        EXPECT_EQ(whole.size(), size_t(std::popcount(out_mask)) * 41);
        EXPECT_EQ(convert(s, in, {1}), whole);
        EXPECT_EQ(convert(s, in, {7, 30, 3, 100}), whole);
    }
}

TEST(Channels, CustomMatrixIsUsedUnchanged) {
    // 2 -> 1 channel: weights 2.0 and 0.5 used as given (no normalisation);
    // weights in rows and columns of absent positions are ignored.
    audio_converter_settings s = layout_settings(0x03, 0x01);
    s.use_custom_matrix = 1;
    s.custom_matrix[8 * 0 + 0] = 2.0;
    s.custom_matrix[8 * 1 + 0] = 0.5;
    s.custom_matrix[8 * 5 + 0] = 100.0;
    s.custom_matrix[8 * 0 + 3] = 7.0;
    const std::vector<int32_t> in = {1000, 3000, -1001, 1, 0x60000000, 0, min32, -1, 0, 0};
    // 3500; -2001.5 truncated; beyond the range: saturated to the limits.
    const std::vector<int32_t> expected = {3500, -2001, max32, min32, 0};
    host h;
    EXPECT_EQ(convert(s, in), expected);

    // Infinite weights give the limits, or 0 where the product is not a
    // number; a NaN weight gives 0. Nine frames: blocks and a tail.
    s.custom_matrix[8 * 0 + 0] = std::numeric_limits<double>::infinity();
    s.custom_matrix[8 * 1 + 0] = 0.0;
    std::vector<int32_t> frames, mixed;
    for (int k = 0; k < 3; ++k) {
        frames.insert(frames.end(), {5, 0, -5, 0, 0, 7});
        mixed.insert(mixed.end(), {max32, min32, 0});
    }
    EXPECT_EQ(convert(s, frames), mixed);
    s.custom_matrix[8 * 1 + 0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(convert(s, frames), std::vector<int32_t>(9, 0));
}

TEST(Channels, CustomMatrixIsCopiedInStoredOrderThenPermuted) {
    host h;
    audio_converter_settings s = layout_settings(0x03, 0x103);  // same positions, masks differ
    s.use_custom_matrix = 1;
    for (int k = 0; k < 64; ++k) s.custom_matrix[k] = k + 0.25;
    s.out_order_set = 1;
    set_map(s.out_order, {2, 1});
    ASSERT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 0);
    const audioconverter::channel_stage stage = stage_of(s);
    ASSERT_TRUE(stage.mix_needed);
    double expected[64] = {};
    expected[8 * 0 + 1] = 0.25;  // position 0 -> position 0 lands in output plane 1
    expected[8 * 0 + 0] = 1.25;  // position 0 -> position 1
    expected[8 * 1 + 1] = 8.25;
    expected[8 * 1 + 0] = 9.25;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(bits_of(stage.mix_matrix[k]), bits_of(expected[k])) << k;

    // The custom matrix is read from the record even when it sits at an odd
    // address (the record is packed): convert through it.
    s.out_order_set = 0;
    fill_custom_matrix(s, 0.0);
    s.custom_matrix[8 * 0 + 1] = 1.0;  // swap through the matrix
    s.custom_matrix[8 * 1 + 0] = -1.0;
    EXPECT_EQ(convert(s, {5, 7, min32, 3}), (std::vector<int32_t>{-7, 5, -3, min32}));
}

TEST(Channels, CustomMatrixIsIgnoredWithEqualMasks) {
    host h;
    audio_converter_settings s = layout_settings(0x03, 0x03);
    s.use_custom_matrix = 1;
    fill_custom_matrix(s, -4.0);
    EXPECT_EQ(convert(s, {5, 7, min32, max32}), (std::vector<int32_t>{5, 7, min32, max32}));
}

// ---------------------------------------------------------------------------
// Internals the C interface cannot reach

TEST(Channels, ReorderingWithoutASourceChangesNothing) {
    int32_t a[2] = {1, 2}, b[2] = {3, 4};
    int32_t *planes[8] = {a, b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const int8_t in_map[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    const int8_t no_plane_2[8] = {1, 3, 0, 0, 0, 0, 0, 0};
    const int8_t bad_in[8] = {1, 3, 0, 0, 0, 0, 0, 0};
    const int8_t swap[8] = {2, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(audioconverter::reorder_channels(planes, 2, in_map, no_plane_2, 2),
              audioconverter::status::no_channel_source);
    EXPECT_EQ(audioconverter::reorder_channels(planes, 2, bad_in, swap, 2),
              audioconverter::status::no_channel_source);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 4);
    EXPECT_EQ(audioconverter::reorder_channels(planes, 2, in_map, swap, 2),
              audioconverter::status::ok);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(b[1], 2);
}

TEST(Channels, ChannelStageAdvancesTheFillAlsoOnFailure) {
    using audioconverter::status;
    audio_converter_settings s = layout_settings(0x03, 0x03);
    s.out_order_set = 1;
    set_map(s.out_order, {2, 1});
    audioconverter::channel_stage stage = stage_of(s);
    int32_t a[4] = {}, b[4] = {};
    audioconverter::plane_set planes = {{a, b}, 4, 0, 4, 0};
    a[0] = 11;
    b[0] = 22;
    EXPECT_EQ(audioconverter::channel_stage_run(stage, &planes, 0), status::ok);
    EXPECT_EQ(planes.fill, 0u);
    EXPECT_EQ(audioconverter::channel_stage_run(stage, &planes, 1), status::ok);
    EXPECT_EQ(planes.fill, 1u);
    EXPECT_EQ(a[0], 22);
    EXPECT_EQ(b[0], 11);

    stage.out_order[0] = 3;  // no source for plane 0: refused, frames kept as decoded
    a[1] = 33;
    b[1] = 44;
    EXPECT_EQ(audioconverter::channel_stage_run(stage, &planes, 1), status::no_channel_source);
    EXPECT_EQ(planes.fill, 2u);
    EXPECT_EQ(a[1], 33);
    EXPECT_EQ(b[1], 44);
}

}  // namespace
