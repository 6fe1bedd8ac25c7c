// The kernel registry: which family a converter is given, by the processor,
// the build, and by nothing in the environment. (That every family's
// kernels give the reference's bits is tested with each stage:
// polyphase_test.cpp and channels_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/channels.h"
#include "core/settings_defaults.h"
#include "kernels/kernels.h"
#include "parts.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;

namespace {

using audioconverter::kernel_family;
using audioconverter::kernel_families;

// What this processor offers, fastest last, by its own feature tests rather
// than by the registry's.
[[maybe_unused]] std::string fastest_for_this_processor() {
#if defined(__x86_64__)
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
    audioconverter::channel_stage_setup(&stage, s, *family);
    EXPECT_EQ(stage.mix_kernel, mix_kernel_of(*family, 6, 2)) << family->name;
    const test_host::standalone_resampler made(48000, 44100, 2, host::lookup(), *family);
    EXPECT_EQ(made.resampler.filter.kernel, family->kernels->resample) << family->name;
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
    EXPECT_STREQ(chosen.name, "reference");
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
        ASSERT_NE(family.kernels, nullptr) << family.name;
        EXPECT_NE(family.kernels->resample, nullptr) << family.name;
        for (unsigned k = 0; k < 64; ++k) EXPECT_NE(family.kernels->mix[k], nullptr) << family.name << " " << k;
    }
    // Counts outside 1 .. 8 get the reference kernel, never an entry beyond
    // the table.
    EXPECT_EQ(mix_kernel_of(families.back(), 0, 2), audioconverter::mix_reference);
    EXPECT_EQ(mix_kernel_of(families.back(), 9, 2), audioconverter::mix_reference);
}

}  // namespace
