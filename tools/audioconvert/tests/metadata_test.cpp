// Tags and broadcast information end to end: written into the input with
// libsndfile, read back from the output with libsndfile.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "cli_harness.h"

namespace {

using cli::run_tool;
using tags = std::map<int, std::string>;

// Sends tags and broadcast information through conversions and checks what arrives. write_tagged
// stores this full set in an input file, the tool converts it, and read_metadata collects the same
// keys from the result for comparison with the set the output type can hold. The time reference
// counts samples, so it has to be rescaled when the rate changes. Further tests check that
// --no-metadata leaves the information out and that --info announces what is copied and what is
// lost.
const tags all_tags = {
    {SF_STR_TITLE, "Night Train"}, {SF_STR_ARTIST, "The Testers"},    {SF_STR_ALBUM, "Pipes"},
    {SF_STR_DATE, "2026-12-24"},   {SF_STR_GENRE, "Field recording"}, {SF_STR_COMMENT, "take 3"},
    {SF_STR_COPYRIGHT, "none"},    {SF_STR_TRACKNUMBER, "7"},
};
// What AIFF's text chunks hold of them.
const tags aiff_tags = {{SF_STR_TITLE, "Night Train"},
                        {SF_STR_ARTIST, "The Testers"},
                        {SF_STR_COMMENT, "take 3"},
                        {SF_STR_COPYRIGHT, "none"}};

// A failed ASSERT in here leaves this helper only; the calling test goes on and then fails at the
// tool's exit status.
void write_tagged(const std::string &path, int format, bool broadcast) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Tags and broadcast information go in ahead of the samples, as libsndfile refuses to set
    // broadcast information after audio has been written.
    for (const auto &[type, text] : all_tags) sf_set_string(f, type, text.c_str());
    if (broadcast) {
        SF_BROADCAST_INFO b{};
        std::strcpy(b.description, "Platform 9 ambience");
        std::strcpy(b.originator, "audioconvert tests");
        std::strcpy(b.origination_date, "2026-12-24");
        // 05:00:00 at 48 kHz.
        const uint64_t reference = uint64_t(48000) * 3600 * 5;
        // The 64-bit count is stored as two 32-bit halves. Five hours at 48 kHz are 864000000
        // samples, so the high half is zero here.
        b.time_reference_low = uint32_t(reference);
        b.time_reference_high = uint32_t(reference >> 32);
        sf_command(f, SFC_SET_BROADCAST_INFO, &b, sizeof b);
    }
    const std::vector<int32_t> samples = cli::noise(2 * 4800, 16, 5);
    sf_writef_int(f, samples.data(), 4800);
    sf_close(f);
}

// The defaults describe a file without metadata, which is also what read_metadata returns for a
// file it cannot open.
struct read_back {
    tags strings;
    bool has_broadcast = false;
    std::string description;
    uint64_t time_reference = 0;
};

read_back read_metadata(const std::string &path) {
    // libsndfile wants the format field to be zero when it opens a file with a header for reading.
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    read_back r;
    if (f == nullptr) return r;
    // Looks up the keys of all_tags and no others, so a string of another kind in the file does
    // not disturb the comparison. Empty strings count as absent.
    for (const auto &[type, text] : all_tags)
        if (const char *s = sf_get_string(f, type); s != nullptr && *s != '\0') r.strings[type] = s;
    SF_BROADCAST_INFO b{};
    if (sf_command(f, SFC_GET_BROADCAST_INFO, &b, sizeof b) == SF_TRUE) {
        r.has_broadcast = true;
        r.description = b.description;
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        r.time_reference = uint64_t(b.time_reference_high) << 32 | b.time_reference_low;
    }
    sf_close(f);
    return r;
}

TEST(Metadata, TagsAndBroadcastInfoReachEveryOutputThatHoldsThem) {
    cli::temp_dir dir;
    write_tagged(dir.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, true);
    write_tagged(dir.path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false);
    // Five hours at the output rate: 793800000 samples, against 864000000 in the input.
    const uint64_t at_44100 = uint64_t(44100) * 3600 * 5;
    const struct {
        const char *input, *output;
        bool through_pipe;  // WAV written to a pipe by the tool itself
        tags expected;
        bool broadcast;
    } cases[] = {
        {"in.wav", "out.wav", false, all_tags, true},
        {"in.wav", "out.rf64", false, all_tags, true},
        {"in.wav", "out.flac", false, all_tags, false},
        {"in.wav", "out.aiff", false, aiff_tags, false},
        {"in.wav", "-", true, all_tags, true},
        {"in.flac", "out.flac", false, all_tags, false},
        {"in.flac", "out.caf", false, all_tags, false},
        {"in.flac", "out.wav", false, all_tags, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        cli::run_options options;
        // Here the tool's standard output is a pipe, which cannot be rewound, so the metadata has
        // to arrive without a later correction of the header.
        options.stdout_through_pipe = c.through_pipe;
        const std::string output = c.through_pipe ? "-" : dir.path(c.output);
        auto r = run_tool({"--rate", "44100", dir.path(c.input), output}, options);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string written = dir.path(c.output);
        if (c.through_pipe) {
            written = dir.path("piped.wav");
            // read_metadata takes a path, so the captured bytes are saved to a file first.
            cli::write_bytes(written, std::vector<uint8_t>(r.out.begin(), r.out.end()));
        }
        const read_back m = read_metadata(written);
        tags strings = m.strings;
        strings.erase(SF_STR_SOFTWARE);
        // Comparing the whole map catches a lost tag, a changed text and a tag that the output
        // type was not expected to hold.
        EXPECT_EQ(strings, c.expected);
        EXPECT_EQ(m.has_broadcast, c.broadcast);
        if (c.broadcast) {
            EXPECT_EQ(m.description, "Platform 9 ambience");
            EXPECT_EQ(m.time_reference, at_44100);  // the same instant at the new rate
        }
    }
}

TEST(Metadata, NoMetadataCopiesNothing) {
    cli::temp_dir dir;
    write_tagged(dir.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, true);
    for (const char *output : {"out.wav", "out.flac"}) {
        SCOPED_TRACE(output);
        auto r = run_tool({"--no-metadata", dir.path("in.wav"), dir.path(output)});
        ASSERT_EQ(r.status, 0) << r.err;
        const read_back m = read_metadata(dir.path(output));
        EXPECT_EQ(m.strings.count(SF_STR_TITLE), 0u);
        EXPECT_EQ(m.strings.count(SF_STR_ARTIST), 0u);
        // The WAV output gives this check its force: the table above expects no broadcast
        // information from FLAC even when metadata is copied.
        EXPECT_FALSE(m.has_broadcast);
    }
}

// Lines are searched for one by one, so the rest of the report may change. The first row converts
// to 44100 Hz and must show the time reference before and after: 864000000 * 44100 / 48000 =
// 793800000.
TEST(Metadata, InfoSaysWhatIsCopiedAndWhatTheOutputCannotHold) {
    cli::temp_dir dir;
    write_tagged(dir.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, true);
    const struct {
        std::vector<std::string> options;
        const char *output;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--rate", "44100"},
         "out.wav",
         {"metadata:  copied: title, artist, album, tracknumber, date, genre, comment, copyright, "
          "broadcast information (bext, time reference 864000000 -> 793800000 "
          "samples)\n"}},
        {{},
         "out.aiff",
         {"metadata:  copied: title, artist, comment, copyright\n",
          "not held by aiff files: album, tracknumber, date, genre, broadcast information "
          "(bext)\n"}},
        {{"--no-metadata"}, "out.wav", {"metadata:  not copied (--no-metadata)\n"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.path("in.wav"));
        args.push_back(dir.path(c.output));
        auto r = run_tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
    }
}

}  // namespace
