// The kernel registry: which family a converter is given, by the processor,
// the build, and by nothing in the environment; and that every family gives
// the reference family's stream through the C interface. (Each stage's
// kernels are also held to the reference loops on their own:
// polyphase_test.cpp and channels_test.cpp.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channels/channels.h"
#include "core/settings_defaults.h"
#include "kernels/kernels.h"
#include "resample/filter_design.h"
#include "core/converter.h"
#include "parts.h"
#include "session.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;

namespace {

using audioconverter::kernel_families;
using audioconverter::kernel_family;

// What this processor offers, fastest last, by its own feature tests rather
// than by the registry's.
[[maybe_unused]] std::string fastest_for_this_processor() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return "avx512vbmi";
    if (__builtin_cpu_supports("avx512f")) return "avx512";
    return __builtin_cpu_supports("avx2") ? "avx2" : "sse2";
#elif defined(__aarch64__)
    return "neon";
#else
    return "portable";
#endif
}

// Sets or clears a variable for the life of the object.
struct kernels_variable {
    explicit kernels_variable(const char *value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~kernels_variable() { unsetenv(name); }
    static constexpr const char name[] = "AUDIOCONVERTER_KERNELS";
};

// 5.1 into stereo, 48000 into 44100 Hz: a converter that mixes and resamples.
audio_converter_settings mixing_and_resampling() {
    audio_converter_settings s = make_settings(6, 32, FORMAT_PCM, 48000);
    s.out_channels = 2;
    s.out_channel_mask = 0x03;
    s.out_sample_rate = 44100;
    return s;
}

// The family a new converter is given (the creation of a converter asks
// choose_kernel_family once and hands the family to its stages), checked
// against the kernels the channel stage and the resampler take from it;
// null when a converter cannot be created.
const kernel_family *family_of_new_converter() {
    host h;
    audio_converter_settings s = mixing_and_resampling();
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    if (c == nullptr) return nullptr;
    audioConverterFree(c);
    const kernel_family *family = &audioconverter::choose_kernel_family();
    audioconverter::apply_setting_defaults(&s);
    audioconverter::channel_stage stage;
    audioconverter::channel_stage_setup(&stage, s, *family->mix);
    EXPECT_EQ(stage.mix_kernel, mix_kernel_of(*family, 6, 2, audioconverter::mix_weights::bounded))
        << family->name;
    const test_host::standalone_resampler made(48000, 44100, 2, host::lookup(), *family);
    EXPECT_EQ(made.resampler.filter.kernel, family->resample->filter) << family->name;
    return family;
}

TEST(Kernels, TheFastestFamilyOfThisProcessorIsChosen) {
    const kernels_variable unset(nullptr);
    const kernel_family &chosen = audioconverter::choose_kernel_family();
    std::string offered;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here()) offered += std::string(" ") + family.name;
    std::printf("[ kernels  ] chosen: %s; this processor runs:%s\n", chosen.name, offered.c_str());

    ASSERT_TRUE(chosen.runs_here());
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    // The whole row: the plain loops, the plain filter design, the
    // byte-by-byte codecs.
    EXPECT_STREQ(chosen.name, "reference");
    EXPECT_EQ(chosen.design, &audioconverter::design_kaiser_sinc_reference);
    EXPECT_EQ(chosen.codecs, audioconverter::codec_set::reference);
#else
    EXPECT_EQ(chosen.name, fastest_for_this_processor());
    // No row after it runs here: the table is ordered slowest to fastest.
    bool after = false;
    for (const kernel_family &family : kernel_families()) {
        if (after) {
            EXPECT_FALSE(family.runs_here()) << family.name;
        }
        after = after || &family == &chosen;
    }
#endif
    EXPECT_EQ(family_of_new_converter(), &chosen);
}

// The library reads no environment: a variable naming a family, any
// family, leaves the choice to the build and the processor.
TEST(Kernels, NoVariableChangesTheFamily) {
    const kernel_family *fastest = nullptr;
    {
        const kernels_variable unset(nullptr);
        fastest = &audioconverter::choose_kernel_family();
    }
    std::vector<std::string> names = {"", "none", "AVX2", "reference "};
    for (const kernel_family &family : kernel_families()) names.push_back(family.name);
    for (const std::string &name : names) {
        const kernels_variable set(name.c_str());
        EXPECT_EQ(&audioconverter::choose_kernel_family(), fastest) << "'" << name << "'";
        EXPECT_EQ(family_of_new_converter(), fastest) << "'" << name << "'";
    }
}

TEST(Kernels, RowsHaveDistinctNamesAndEveryStage) {
    const auto families = kernel_families();
    ASSERT_FALSE(families.empty());
    EXPECT_STREQ(families.front().name, "reference");
    EXPECT_TRUE(families.front().runs_here());
    for (const kernel_family &family : families) {
        for (const kernel_family &other : families)
            if (&other != &family) {
                EXPECT_STRNE(family.name, other.name);
            }
        ASSERT_NE(family.mix, nullptr) << family.name;
        ASSERT_NE(family.resample, nullptr) << family.name;
        EXPECT_NE(family.resample->filter, nullptr) << family.name;
        EXPECT_NE(family.design, nullptr) << family.name;
        for (unsigned k = 0; k < 64; ++k) {
            EXPECT_NE(family.mix->mix[k], nullptr) << family.name << " " << k;
            EXPECT_NE(family.mix->mix_bounded[k], nullptr) << family.name << " " << k;
        }
    }
    // Counts outside 1 .. 8 get the reference kernel, never an entry beyond
    // the table.
    EXPECT_EQ(mix_kernel_of(families.back(), 0, 2), audioconverter::mix_reference);
    EXPECT_EQ(mix_kernel_of(families.back(), 9, 2), audioconverter::mix_reference);
}

// Float input of full-scale noise with infinities, NaNs and values beyond
// full scale among it (the decoder saturates or zeroes them, so the filters
// meet the extreme samples too).
std::vector<uint8_t> float_input(size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    const float odd[] = {std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         1.0f,
                         -1.0f,
                         3.5f,
                         -7.0f};
    std::vector<uint8_t> bytes(samples * 4);
    for (size_t i = 0; i < samples; ++i) {
        const float v = random() % 61 == 0 ? odd[random() % std::size(odd)] : level(random);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    return bytes;
}

// The whole stream of a conversion whose filter and mixing loops are those
// of `family` (a converter created with that family), in calls of
// `call_frames` frames, flushed at the end.
std::vector<uint8_t> converted(const kernel_family &family, const audio_converter_settings &s,
                               const std::vector<uint8_t> &in, uint32_t call_frames) {
    host h;
    test_host::recording_stream out;
    audio_converter *c = audioconverter::converter_new(host::lookup(), &s, family);
    EXPECT_NE(c, nullptr) << family.name;
    if (c == nullptr) return {};
    EXPECT_EQ(audioConverterInit(c, out.stream()), 0);
    const size_t call = size_t{call_frames} * s.in_channels * 4;
    for (size_t at = 0; at < in.size(); at += call)
        EXPECT_EQ(
            audioConverterPutBytes(c, in.data() + at, uint32_t(std::min(call, in.size() - at))), 0);
    EXPECT_EQ(audioConverterDone(c, 0), 0);
    audioConverterFree(c);
    return out.data;
}

// Every family this processor runs against the reference family, through the
// C interface: rate pairs that take lanes of periods and blocks of them
// (several shapes), a short period, periods spread over the lanes in
// stretches, long tables of rates a little apart (rising and falling phases,
// steps of one and of several taps, a flush that ends in either half of a
// period), with mixing or without, channel counts 1 to 8, calls of 1, 17,
// 480 and 4096 frames (single periods, padded groups, blocks), and equal
// rates (every other family's direct path against the reference family's
// general one). The stream ends with a flush (a part of a period).
TEST(Kernels, EveryFamilyGivesTheReferenceStream) {
    struct rate_case {
        uint32_t in_rate, out_rate;
        std::vector<unsigned> channels;
        std::vector<uint32_t> calls;
        double seconds;
    };
    const std::vector<unsigned> all = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<rate_case> cases = {
        {48000, 44100, all, {1, 17, 480, 4096}, 0.15},
        {44100, 48000, all, {17, 480, 4096}, 0.15},
        {48000, 96000, all, {17, 480, 4096}, 0.1},
        {96000, 48000, {1, 2, 6, 8}, {17, 4096}, 0.1},
        {32000, 48000, {2, 5}, {17, 4096}, 0.1},
        {44100, 8000, {2, 6}, {480, 4096}, 0.2},
        // Periods spread over the lanes in stretches: odd and even stretch
        // lengths, windows near their longest, rates up and down.
        {8000, 44100, {1, 2, 6}, {17, 480, 4096}, 0.2},
        {11025, 48000, {2, 7}, {480, 4096}, 0.2},
        {48000, 22050, {2, 5}, {480, 4096}, 0.1},
        {44100, 44101, {1, 2, 6}, {4096}, 1.02},
        {48000, 47999, {2, 5}, {480, 4096}, 1.02},
        {44100, 44101, {3, 4, 7}, {17, 4096}, 1.8},
        {48000, 47999, {1, 4, 8}, {1, 4096}, 1.6},
        {8000, 8031, {1, 2, 5}, {17, 4096}, 2.1},  // d = 31 runs of windows a period
        {8031, 8000, {2, 8}, {480, 4096}, 2.1},
        {44100, 48001, {1, 2, 6}, {480, 4096}, 2.1},  // far apart, long periods
        {48001, 44100, {2, 3}, {17, 4096}, 2.1},
        {48000, 48000, all, {1, 17, 480, 4096}, 0.1},  // the direct path, against the general one
    };
    const kernel_family &reference = kernel_families().front();
    ASSERT_STREQ(reference.name, "reference");
    std::vector<const kernel_family *> others;
    for (const kernel_family &family : kernel_families())
        if (family.runs_here() && &family != &reference) others.push_back(&family);
    ASSERT_FALSE(others.empty());
    uint32_t seed = 1;
    for (const rate_case &c : cases) {
        for (unsigned channels : c.channels) {
            audio_converter_settings s =
                make_settings(uint8_t(channels), 32, FORMAT_FLOAT, c.in_rate);
            s.out_format = FORMAT_PCM;
            s.out_bits = 32;
            s.out_sample_rate = c.out_rate;
            if (channels == 6 || channels == 8) {  // mixed down as well
                s.out_channels = 2;
                s.out_channel_mask = 0x03;
            }
            const auto in = float_input(size_t(c.in_rate * c.seconds) * channels, seed++);
            for (uint32_t call : c.calls) {
                const auto expected = converted(reference, s, in, call);
                ASSERT_FALSE(expected.empty());
                for (const kernel_family *family : others)
                    ASSERT_EQ(converted(*family, s, in, call), expected)
                        << family->name << " " << c.in_rate << "->" << c.out_rate << " channels "
                        << channels << " calls of " << call << " frames";
            }
        }
    }
}

// 32-bit PCM input mixed, where a family may decode and mix the words in
// one pass: every family against the reference through the C interface, for
// the channel counts that have such kernels and several output layouts, at
// equal rates (the direct path) and with resampling (the general path), on
// full-scale input (the limits among it), in calls that leave frames of
// every pass and tail behind.
TEST(Kernels, MixedWordsGiveTheReferenceStream) {
    const kernel_family &reference = kernel_families().front();
    std::mt19937 random(11);
    struct mix_case {
        unsigned channels;
        uint32_t out_mask, out_rate;
    };
    for (const mix_case &m :
         {mix_case{6, 0x03, 48000}, mix_case{6, 0x04, 48000}, mix_case{8, 0x03, 48000},
          mix_case{8, 0x3F, 48000}, mix_case{6, 0x03, 44100}, mix_case{8, 0x07, 96000}}) {
        const unsigned channels = m.channels;
        const uint32_t out_mask = m.out_mask;
        audio_converter_settings s = make_settings(uint8_t(channels), 32, FORMAT_PCM, 48000);
        s.out_channels = uint8_t(std::popcount(out_mask));
        s.out_channel_mask = out_mask;
        s.out_sample_rate = m.out_rate;
        std::vector<uint8_t> in(size_t{4801} * channels * 4);
        for (size_t at = 0; at < in.size(); at += 4) {
            const uint32_t pick = random() % 8;
            const int32_t x = pick == 0 ? INT32_MAX : pick == 1 ? INT32_MIN : int32_t(random());
            std::memcpy(&in[at], &x, 4);
        }
        for (uint32_t call : {1u, 17u, 480u, 4096u}) {
            const auto expected = converted(reference, s, in, call);
            ASSERT_FALSE(expected.empty());
            for (const kernel_family &family : kernel_families()) {
                if (!family.runs_here() || &family == &reference) continue;
                ASSERT_EQ(converted(family, s, in, call), expected)
                    << family.name << " channels " << channels << " mask " << out_mask << " to "
                    << m.out_rate << " Hz, calls of " << call << " frames";
            }
        }
    }
}

}  // namespace
