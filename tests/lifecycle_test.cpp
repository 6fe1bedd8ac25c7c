// Creating, attaching and freeing converters: the host's functions, memory
// ownership, and the refusals of the attach call.
#include <gtest/gtest.h>

#include <vector>

#include "channels/channels.h"
#include "core/settings_defaults.h"
#include "kernels/kernels.h"
#include "test_host.h"

using test_host::host;
using test_host::make_settings;
using test_host::recording_stream;

namespace {

// The whole list is compared, so order and repeats both count: err_printf is asked for once ahead
// of malloc and free, and again with the other printers. A lookup added, dropped or moved in
// audioConverterNew fails here. h is never passed on; the static lookup reports to it, so it has
// to exist before the converter is created.
TEST(Lifecycle, AsksTheLookupForItsFunctionsInOrder) {
    host h;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    const std::vector<std::string> expected{"err_printf", "malloc",     "free",      "err_printf",
                                            "prg_printf", "wrn_printf", "inf_printf"};
    EXPECT_EQ(h.names_asked, expected);
    audioConverterFree(c);
    EXPECT_EQ(h.live_blocks(), 0);
}

// Checked at two levels: first the filled-in record and the channel stage set up from it, then a
// converter given the bare settings, which has to apply the same defaults itself.
TEST(Lifecycle, CopiesTheRecordWithItsDefaults) {
    audio_converter_settings k = make_settings(2, 16, FORMAT_PCM, 48000);
    audioconverter::apply_setting_defaults(&k);
    EXPECT_EQ(k.in_channel_mask, 0x03u);
    EXPECT_EQ(k.out_channel_mask, 0x03u);
    EXPECT_EQ(k.out_channels, 2);
    EXPECT_EQ(k.out_bits, 16);
    EXPECT_EQ(k.out_format, FORMAT_PCM);
    EXPECT_EQ(k.out_sample_rate, 48000u);
    audioconverter::channel_stage stage;
    audioconverter::channel_stage_setup(&stage, k, *audioconverter::choose_kernel_family().mix);
    // Entries are one-based so that 0 can mean no channel: mask 0x03 has two bits set, which gives
    // 1 and 2, and the third entry stays 0.
    EXPECT_EQ(stage.in_order[0], 1);
    EXPECT_EQ(stage.in_order[1], 2);
    EXPECT_EQ(stage.in_order[2], 0);
    EXPECT_FALSE(stage.mix_needed);
    EXPECT_FALSE(stage.reorder_needed);

    // A converter made with those defaults holds no block but itself and
    // passes frames through unchanged, in order, with no delay.
    host h;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(h.live_blocks(), 1);
    recording_stream out;
    ASSERT_EQ(audioConverterInit(c, out.stream()), 0);
    const std::vector<uint8_t> frames = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(audioConverterPutBytes(c, frames.data(), uint32_t(frames.size())), 0);
    // Two 4-byte frames went in. The comparison comes before any audioConverterDone, so a
    // converter that held frames back until the flush would fail here.
    EXPECT_EQ(out.data, frames);
    audioConverterFree(c);
}

TEST(Lifecycle, DefaultMasksByChannelCount) {
    // Indexed by channel count, with entry 0 only a filler. Each mask has as many bits set as its
    // index, but not always the lowest ones: four channels give 0x33, bits 0, 1, 4 and 5, and
    // seven give 0xF7, which leaves out bit 3.
    const uint32_t masks[9] = {0, 0x01, 0x03, 0x07, 0x33, 0x37, 0x3F, 0xF7, 0xFF};
    for (uint8_t ch = 1; ch <= 8; ++ch) {
        audio_converter_settings s = make_settings(ch, 16, FORMAT_PCM, 48000);
        audioconverter::apply_setting_defaults(&s);
        EXPECT_EQ(s.in_channel_mask, masks[ch]);
        EXPECT_EQ(s.out_channel_mask, masks[ch]);
        EXPECT_EQ(audioconverter::default_channel_mask(ch), masks[ch]);
    }
}

TEST(Lifecycle, WorksWithoutALookup) {
    audio_converter_settings s = make_settings(1, 8, FORMAT_PCM, 8000);
    audio_converter *c = audioConverterNew(nullptr, &s);
    // The refused call must leave the converter usable, since the same one is given a stream next.
    ASSERT_NE(c, nullptr);
    // Messages of a converter without a printer go nowhere.
    EXPECT_EQ(audioConverterInit(c, nullptr), 1);
    recording_stream out;
    EXPECT_EQ(audioConverterInit(c, out.stream()), 0);
    // At 8 bits mono each byte is a whole frame, so all three come out at once, the extremes 0x00
    // and 0xFF unchanged.
    const uint8_t bytes[3] = {0x80, 0xFF, 0x00};
    EXPECT_EQ(audioConverterPutBytes(c, bytes, 3), 0);
    EXPECT_EQ(out.data, std::vector<uint8_t>(bytes, bytes + 3));
    audioConverterFree(c);
}

// Printer and allocator are resolved independently: the message still reaches h although the
// lookup supplies no memory functions.
TEST(Lifecycle, HostFunctionsMayBePartial) {
    host h;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    audio_converter *c = audioConverterNew(host::printer_only_lookup(), &s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(audioConverterInit(c, nullptr), 1);
    EXPECT_EQ(h.messages, std::vector<std::string>{"Invalid bufstream parameter"});
    audioConverterFree(c);
    EXPECT_EQ(h.allocations, 0);  // standard malloc and free were used
}

TEST(Lifecycle, FailsCleanlyWhenTheObjectCannotBeObtained) {
    host h;
    // Makes the first allocation fail. That one is the converter itself, so creation has to return
    // null and leave nothing allocated.
    h.fail_allocation = 1;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    EXPECT_EQ(audioConverterNew(host::lookup(), &s), nullptr);
    EXPECT_EQ(h.live_blocks(), 0);
}

TEST(Lifecycle, FreeReleasesEveryBlockOnce) {
    host h;
    audio_converter_settings s = make_settings(2, 24, FORMAT_PCM, 44100);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    recording_stream out;
    ASSERT_EQ(audioConverterInit(c, out.stream()), 0);
    // A stereo 24-bit frame takes 6 bytes, so these 605 bytes are 100 frames and 5 bytes of an
    // unfinished one. The remainder has to be kept between calls, and audioConverterDone must
    // still succeed with it pending.
    std::vector<uint8_t> bytes(6 * 100 + 5, 0x11);
    EXPECT_EQ(audioConverterPutBytes(c, bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_GT(h.live_blocks(), 1);  // planes and the carry block
    EXPECT_EQ(audioConverterDone(c, 0), 0);
    audioConverterFree(c);
    EXPECT_EQ(h.live_blocks(), 0);
    audioConverterFree(nullptr);
}

TEST(Lifecycle, InitRefusals) {
    host h;
    recording_stream out;
    // With no converter there is no printer to report through, so the refusal shows only in the
    // return value.
    EXPECT_EQ(audioConverterInit(nullptr, out.stream()), 1);
    EXPECT_TRUE(h.messages.empty());

    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(audioConverterInit(c, nullptr), 1);
    EXPECT_EQ(h.messages, std::vector<std::string>{"Invalid bufstream parameter"});
    {
        // The refused stream is not attached: output has nowhere to go.
        audio_converter *unattached = audioConverterNew(host::lookup(), &s);
        ASSERT_NE(unattached, nullptr);
        EXPECT_EQ(audioConverterInit(unattached, nullptr), 1);
        const uint8_t frame[4] = {1, 2, 3, 4};
        // The failure shows in this call, not at the flush, because a whole frame at equal rates
        // and formats is written out immediately.
        EXPECT_EQ(audioConverterPutBytes(unattached, frame, 4), 1);
        audioConverterFree(unattached);
        // Both converters report to h, so this drops the second one's message and keeps the first.
        h.messages.resize(1);
    }

    // A later call replaces the stream.
    recording_stream second;
    EXPECT_EQ(audioConverterInit(c, out.stream()), 0);
    EXPECT_EQ(audioConverterInit(c, second.stream()), 0);
    const uint8_t frame[4] = {1, 2, 3, 4};
    EXPECT_EQ(audioConverterPutBytes(c, frame, 4), 0);
    EXPECT_TRUE(out.data.empty());
    EXPECT_EQ(second.data.size(), 4u);
    audioConverterFree(c);
}

// A null converter is refused by both calls. Null data is refused only when a length comes with
// it: 4 bytes give 1, while 0 bytes are an empty call that succeeds.
TEST(Lifecycle, NullArgumentsOfTheFeedingCalls) {
    host h;
    EXPECT_EQ(audioConverterPutBytes(nullptr, "x", 1), 1);
    EXPECT_EQ(audioConverterDone(nullptr, 0), 1);
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000);
    audio_converter *c = audioConverterNew(host::lookup(), &s);
    ASSERT_NE(c, nullptr);
    recording_stream out;
    ASSERT_EQ(audioConverterInit(c, out.stream()), 0);
    EXPECT_EQ(audioConverterPutBytes(c, nullptr, 4), 1);
    EXPECT_EQ(audioConverterPutBytes(c, nullptr, 0), 0);
    // Neither the refused call nor the empty one may ask the stream for a buffer.
    EXPECT_TRUE(out.acquires.empty());
    audioConverterFree(c);
}

}  // namespace
