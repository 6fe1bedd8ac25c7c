// Settings validation and defaults, through audioConverterCheckSettings and
// audioConverterNew.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "test_host.h"

using test_host::host;
using test_host::make_settings;

namespace {

// One row of the refusal table. `change` breaks an otherwise acceptable stereo record, and
// `message` is the exact text the host should receive, with the offending values already filled
// in. A null `message` still demands a refusal, but a silent one.
struct refusal_case {
    const char *what;
    std::function<void(audio_converter_settings &)> change;
    const char *message;  // nullptr: refused without a message
};

// The common starting point of both tables. It passes the check unchanged (the "pass-through" row
// below), so a refusal comes from what a row changes and not from the base.
audio_converter_settings stereo_pcm16() { return make_settings(2, 16, FORMAT_PCM, 48000); }

class Refusals : public ::testing::TestWithParam<refusal_case> {};

// Runs once per table row. The row's change is applied to a fresh record, which then goes through
// both entry points, so the check and the constructor can't drift apart on what they refuse.
TEST_P(Refusals, RefusedWithItsMessage) {
    host h;
    audio_converter_settings s = stereo_pcm16();
    GetParam().change(s);
    EXPECT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 1);
    if (GetParam().message == nullptr) {
        EXPECT_TRUE(h.messages.empty());
    } else {
        // Has to stop the test on a wrong count, because the next line indexes the first message.
        // Exactly one is expected: a record with several faults still reports a single one.
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0], GetParam().message);
    }
    // audioConverterNew refuses the same record with the same message and
    // allocates nothing.
    h.messages.clear();
    // The list was emptied just before, so the count below belongs to this call alone.
    EXPECT_EQ(audioConverterNew(host::lookup(), &s), nullptr);
    EXPECT_EQ(h.allocations, 0);
    EXPECT_EQ(h.messages.size(), GetParam().message ? 1u : 0u);
}

// Each row names the one message expected, so a change that breaks several rules also pins down
// which rule is tested first. Rows that expect a particular rule keep the related fields
// consistent, or a different message could come out.
const refusal_case refusal_cases[] = {
    {"all zero", [](auto &s) { std::memset(&s, 0, sizeof s); },
     "V01:Invalid input channels number (0), range is 1 .. 8."},
    {"nine channels", [](auto &s) { s.in_channels = 9; },
     "V01:Invalid input channels number (9), range is 1 .. 8."},
    {"output channels before formats",
     [](auto &s) {
         // Both this count and the input format below are out of range. Expecting V02 rather than
         // V03 fixes the order: channel counts are judged before formats.
         s.out_channels = 12;
         s.in_format = 9;
     },
     "V02:Invalid output channels number (12), range is 1 .. 8."},
    {"input format 0", [](auto &s) { s.in_format = 0; },
     "V03:Invalid input format (0), range is 1 .. 5."},
    {"input format 6", [](auto &s) { s.in_format = 6; },
     "V03:Invalid input format (6), range is 1 .. 5."},
    {"output format 6", [](auto &s) { s.out_format = 6; },
     "V04:Invalid output format (6), range is 1 .. 5."},
    {"output format 7", [](auto &s) { s.out_format = 7; },
     "V04:Invalid output format (7), range is 1 .. 5."},
    {"AES3 in, 3 channels",
     [](auto &s) {
         s.in_format = FORMAT_AES3;
         s.in_channels = 3;
         // Three bits for three channels, so the mask agrees with the count and only the AES3 rule
         // on channel numbers is broken.
         s.in_channel_mask = 7;
     },
     "V05:Invalid intput channels number (3) for AES3, range is 2, 4, 6, 8."},
    {"AES3 in, 28 bits",
     [](auto &s) {
         s.in_format = FORMAT_AES3;
         s.in_bits = 28;
     },
     "V06:Invalid intput bits per sample (28) for AES3, range is 16, 20, 24."},
    {"AES3 out, 1 channel",
     [](auto &s) {
         s.out_format = FORMAT_AES3;
         s.out_channels = 1;
         s.out_channel_mask = 1;
     },
     "V07:Invalid output channels number (1) for AES3, range is 2, 4, 6, 8."},
    {"AES3 out, 8 bits",
     [](auto &s) {
         s.out_format = FORMAT_AES3;
         s.out_bits = 8;
     },
     "V08:Invalid output bits per sample (8) for AES3, range is 16, 20, 24."},
    {"PCM in, 20 bits", [](auto &s) { s.in_bits = 20; },
     "V09:Invalid intput bits per sample (20) for PCM, range is 8, 16, 24, 32."},
    {"PCM out, 12 bits", [](auto &s) { s.out_bits = 12; },
     "V10:Invalid output bits per sample (12) for PCM, range is 8, 16, 24, 32."},
    {"float in, 16 bits",
     [](auto &s) {
         s.in_format = FORMAT_FLOAT;
         // Names the output format explicitly, so that the float rule on bits concerns the input
         // side alone.
         s.out_format = FORMAT_PCM;
     },
     "V09:Invalid intput bits per sample (16) for FLOAT, should be 32."},
    {"float out, 16 bits", [](auto &s) { s.out_format = FORMAT_FLOAT; },
     "V10:Invalid output bits per sample (16) for FLOAT, should be 32."},
    {"big-endian in, 32 bits",
     [](auto &s) {
         s.in_format = FORMAT_PCM_BE;
         s.in_bits = 32;
         s.out_format = FORMAT_PCM;
     },
     "V11:Invalid input bits per sample (32), range is 16, 20, 24."},
    {"grouped out, 8 bits",
     [](auto &s) {
         s.out_format = FORMAT_PCM_GROUPED;
         s.out_bits = 8;
     },
     "V12:Invalid output bits per sample (8), range is 16, 20, 24."},
    {"input rate 0", [](auto &s) { s.in_sample_rate = 0; }, "V13:Invalid input sample rate (0)."},
    {"order map repeats a plane",
     [](auto &s) {
         // Map entries are plane numbers counted from 1, indexed by channel position; 0 means no
         // entry. Here positions 0 and 1 both claim plane 1, and plane 2 is left without a
         // position.
         s.in_order_set = 1;
         s.in_order[0] = 1;
         s.in_order[1] = 1;
     },
     nullptr},
    {"order map negative",
     [](auto &s) {
         s.in_order_set = 1;
         s.in_order[0] = -1;
         s.in_order[1] = 1;
     },
     nullptr},
    {"order map beyond the channels",
     [](auto &s) {
         s.in_order_set = 1;
         // With two channels the valid plane numbers are 1 and 2, so 3 is the first value past the
         // end.
         s.in_order[0] = 3;
         s.in_order[1] = 1;
     },
     nullptr},
    {"order map at an absent position",
     [](auto &s) {
         s.out_order_set = 1;
         s.out_order[0] = 1;
         // The plane numbers 1 and 2 are fine in themselves; the fault is that the second sits at
         // position 2, which a stereo layout doesn't have.
         s.out_order[2] = 2;
     },
     nullptr},
    {"order map misses a position",
     [](auto &s) {
         s.out_order_set = 1;
         // Position 1 keeps no entry, so one of the two output channels would have no plane.
         s.out_order[0] = 1;
     },
     nullptr},
    {"mask with more bits than channels and a map",
     [](auto &s) {
         // The same mask without a map gives V15 in the "input mask" row below. With a map set the
         // refusal is silent, so the map is judged before the mask message can be printed.
         s.in_channel_mask = 7;
         s.in_order_set = 1;
         s.in_order[0] = 1;
         s.in_order[1] = 2;
         s.in_order[2] = 3;
     },
     nullptr},
    {"input mask", [](auto &s) { s.in_channel_mask = 7; },
     "V15:Invalid channel mask (7) for (2) input channels."},
    {"output mask defaults to the input mask",
     [](auto &s) {
         s.in_channels = 6;
         // No mask is set here. Six input channels default to mask 63 (six bits), the output
         // inherits it, and six bits don't fit two channels. A downmix therefore has to state its
         // output mask.
         s.out_channels = 2;
     },
     "V16:Invalid channel mask (63) for (2) output channels."},
    {"frame size 0", [](auto &s) { s.out_frame_size = 0; }, "V17:Invalid out frame size (0)."},
};

INSTANTIATE_TEST_SUITE_P(Validation, Refusals, ::testing::ValuesIn(refusal_cases),
                         [](const ::testing::TestParamInfo<refusal_case> &p) {
                             std::string name = p.param.what;
                             // Test names may hold only letters, digits and underscores, so "AES3
                             // in, 3 channels" becomes "AES3_in__3_channels". Names must also stay
                             // distinct after this replacement. The cast matters because `isalnum`
                             // is undefined for negative `char` values.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The counterpart of the refusals: records that look incomplete or odd but must pass. For example,
// mask 0x103 has bits 0, 1 and 8 set, and only the lower two count towards the two channels.
TEST(Validation, AcceptsWhatTheDefaultsComplete) {
    host h;
    struct {
        const char *what;
        std::function<void(audio_converter_settings &)> change;
    } accepted[] = {
        {"pass-through", [](auto &) {}},
        {"mask bit 8 neither counted nor refused", [](auto &s) { s.in_channel_mask = 0x103; }},
        {"order map swaps",
         [](auto &s) {
             s.in_order_set = 1;
             s.in_order[0] = 2;
             s.in_order[1] = 1;
         }},
        {"seven channels default mask", [](auto &s) { s.in_channels = 7; }},
        {"output rate 0 takes the input rate", [](auto &s) { s.out_sample_rate = 0; }},
        {"custom matrix and separate flags are not looked at",
         [](auto &s) {
             s.use_custom_matrix = 1;
             s.separate_in_channels = 9;
             s.custom_matrix[3] = 1e300;
         }},
        {"AES3 both ways",
         [](auto &s) {
             s.in_format = FORMAT_AES3;
             s.in_bits = 20;
         }},
        {"float both ways",
         [](auto &s) {
             s.in_format = FORMAT_FLOAT;
             s.in_bits = 32;
         }},
    };
    for (auto &c : accepted) {
        audio_converter_settings s = stereo_pcm16();
        c.change(s);
        EXPECT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 0) << c.what;
    }
    // Checked once after the loop, as the list gathers messages from all rows: an accepted record
    // must not print anything either.
    EXPECT_TRUE(h.messages.empty());
}

TEST(Validation, ReservedBytesAndTheCallersRecordAreLeftAlone) {
    host h;
    audio_converter_settings s = stereo_pcm16();
    for (size_t i = 0; i < sizeof s.reserved; ++i) s.reserved[i] = static_cast<uint8_t>(i * 7 + 1);
    audio_converter_settings before;
    // Copies raw bytes instead of assigning, since assignment need not preserve padding and the
    // final `memcmp` compares the whole record.
    std::memcpy(&before, &s, sizeof s);
    EXPECT_EQ(audioConverterCheckSettings(host::lookup(), &s, 0, 0), 0);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    EXPECT_NE(c, nullptr);
    audioConverterFree(c);
    // Compared after the converter is freed, so check, construction and destruction are all
    // covered. Defaults must therefore be filled into a copy, not into the caller's record.
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

TEST(Validation, NullRecordIsRefused) {
    host h;
    EXPECT_EQ(audioConverterCheckSettings(host::lookup(), nullptr, 0, 0), 1);
    EXPECT_EQ(audioConverterNew(host::lookup(), nullptr), nullptr);
}

TEST(Validation, PrinterIsAskedForFirstAndFormatsCarryTheirArguments) {
    host h;
    audio_converter_settings s = stereo_pcm16();
    s.in_channel_mask = 7;
    audioConverterCheckSettings(host::lookup(), &s, 0, 0);
    ASSERT_FALSE(h.names_asked.empty());
    EXPECT_EQ(h.names_asked[0], "err_printf");
    ASSERT_EQ(h.formats.size(), 1u);
    // The host gets the format with its `%d` still in place and the values as separate arguments,
    // so the text must match what a printf-style function expects.
    EXPECT_EQ(h.formats[0], "V15:Invalid channel mask (%d) for (%d) input channels.");
}

TEST(Validation, WithoutPrinterTheMessageGoesToStandardOutput) {
    audio_converter_settings s = stereo_pcm16();
    s.out_frame_size = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(audioConverterCheckSettings(nullptr, &s, 0, 0), 1);
    EXPECT_EQ(audioConverterNew(nullptr, &s), nullptr);
    // One line per call. The newline belongs to this fallback only: messages handed to a host
    // printer arrive without it, as the refusal table shows.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "V17:Invalid out frame size (0).\nV17:Invalid out frame size (0).\n");
}

TEST(Validation, LookupWithoutPrinterAlsoWritesToStandardOutput) {
    audio_converter_settings s = stereo_pcm16();
    s.in_sample_rate = 0;
    // A lookup that exists but finds nothing, unlike the null lookup above. Both must end in the
    // same fallback instead of calling a null printer.
    auto no_printer = [](const char *) -> audio_converter_function { return nullptr; };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(audioConverterCheckSettings(no_printer, &s, 0, 0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "V13:Invalid input sample rate (0).\n");
}

}  // namespace
