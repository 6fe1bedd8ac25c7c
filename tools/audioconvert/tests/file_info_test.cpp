// audioconvert --info FILE: the inspector's report on files it reads.
#include <gtest/gtest.h>

#include <cstring>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Writes two files with libsndfile and compares the full report of --info on them with the
// expected text. The WAVEX film file has a channel map, a title and broadcast information, while
// the FLAC song has tags but no map, so both sources of the layout line are covered. Both files
// are closed before the tool runs, because closing completes the headers it reads.
TEST(FileInfo, ReportsTypeSamplesLayoutLengthAndTags) {
    cli::temp_dir dir;
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 6;
        info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
        SNDFILE *f = sf_open(dir.path("film.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const int map[6] = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                            SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                            SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
        // The map, tags and broadcast information are set before the samples, since libsndfile
        // refuses broadcast information once audio has been written. The cast is needed because
        // sf_command takes a plain void pointer.
        sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int *>(map), sizeof map);
        sf_set_string(f, SF_STR_TITLE, "Reel 2");
        SF_BROADCAST_INFO b{};
        std::strcpy(b.description, "Scene 12, take 4");
        std::strcpy(b.originator, "Stage B");
        // The date and time fields hold exactly 10 and 8 characters with no room for a terminating
        // zero, hence memcpy with the exact lengths.
        std::memcpy(b.origination_date, "2026-12-24", 10);
        std::memcpy(b.origination_time, "10:00:00", 8);
        // Ten hours are 36000 seconds, which gives 1728000000 samples. That fits the low 32 bits,
        // and the high half stays zero from the initialiser.
        b.time_reference_low = 48000u * 36000u;  // 10:00:00
        sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b);
        // 72000 frames at 48000 Hz last 1.5 seconds, the duration expected below. The vector holds
        // six values per frame, while sf_writef_int counts frames.
        const std::vector<int32_t> samples(6 * 72000, 0);
        sf_writef_int(f, samples.data(), 72000);
        sf_close(f);
    }
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open(dir.path("song.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_set_string(f, SF_STR_TITLE, "Blue");
        sf_set_string(f, SF_STR_ARTIST, "Somebody");
        sf_set_string(f, SF_STR_GENRE, "Jazz");
        // 441000 frames at 44100 Hz make exactly 10 seconds.
        const std::vector<int32_t> samples(2 * 441000, 0);
        sf_writef_int(f, samples.data(), 441000);
        sf_close(f);
    }
    // The expected text leaves out the first line, which contains the temporary path and is put in
    // front at the comparison.
    const struct {
        const char *name;
        std::string expected;
    } cases[] = {
        {"film.wav",
         "File Type      : WAVEX (Microsoft)\n"
         "Sample Type    : Signed 24 bit PCM\n"
         "Bits Per Sample: 24\n"
         "Sample Rate    : 48000\n"
         "Channels       : 6\n"
         "Channel Layout : 0x3F (5.1: FL FR FC LFE BL BR), order 1,2,3,4,5,6 (the file's "
         "channel map)\n"
         "Frames         : 72000\n"
         "Duration       : 00:00:01.500 = 72000 samples\n"
         "Tag            : title=Reel 2\n"
         "Broadcast      : description 'Scene 12, take 4', originator 'Stage B'\n"
         "Origination    : 2026-12-24 10:00:00\n"
         "Time Reference : 1728000000 samples (10:00:00.000)\n"},
        {"song.flac",
         "File Type      : FLAC (Free Lossless Audio Codec)\n"
         "Sample Type    : Signed 16 bit PCM\n"
         "Bits Per Sample: 16\n"
         "Sample Rate    : 44100\n"
         "Channels       : 2\n"
         "Channel Layout : 0x03 (stereo: FL FR) (no map in the file: the default for 2 "
         "channels)\n"
         "Frames         : 441000\n"
         "Duration       : 00:00:10.000 = 441000 samples\n"
         "Tag            : title=Blue\n"
         "Tag            : artist=Somebody\n"
         "Tag            : genre=Jazz\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run_tool({"--info", dir.path(c.name)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Full equality, so an extra line fails too, such as a broadcast line for the FLAC file.
        EXPECT_EQ(r.out, "Input File     : '" + dir.path(c.name) + "'\n" + c.expected);
        EXPECT_EQ(dir.entries().size(), 2u);  // nothing written
    }
}

}  // namespace
