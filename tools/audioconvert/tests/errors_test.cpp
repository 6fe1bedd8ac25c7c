// Every way the tool refuses or fails: the exit status (2 for the command
// line and refused settings, 1 for the conversion), the message on standard
// error, and no output left behind that looks complete.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Gives the tool command lines and files it must turn down, then checks the exit status, the text
// on standard error and what is left in the directory. write_stereo() supplies the valid input,
// 16-bit noise at 48000 Hz, so that a refusal comes from the setting under test. The first test
// walks a table of cases in one shared directory; the second limits the file size, so that a
// conversion that could otherwise succeed fails partway through its output.
void write_stereo(const std::string &path, int64_t frames) {
    cli::audio a;
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    a.rate = 48000;
    a.channels = 2;
    a.samples = cli::noise(size_t(frames) * 2, 16, 29);
    cli::write_audio(path, a);
}

TEST(Errors, EachRefusalHasItsStatusAndMessage) {
    cli::temp_dir dir;
    // Most cases name this same output. Nothing in the test creates it, so finding it after a case
    // means that a refused run wrote it.
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    write_stereo(in, 100);
    // Two rows of three make the 6 numbers the message reports. The same file later serves as an
    // input that is readable but is not audio.
    cli::write_text(dir.path("short-matrix.txt"), "1 0 0\n0 1 0\n");
    // Leaves out --in-channels on purpose: one case expects the complaint about it, and another
    // adds its own count.
    const std::vector<std::string> raw = {"--in-format", "pcm",       "--in-bits",
                                          "16",          "--in-rate", "48000"};
    // Puts the raw options first and works on a copy, so each case starts from the same set.
    auto with_raw = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = raw;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const struct {
        std::vector<std::string> args;
        // A count of channels too large to mix gives 1 even when --in-channels states it on the
        // command line, unlike the settings the library refuses, which give 2.
        int status;
        // Matched as a substring. Entries that begin with "audioconvert: " and end in a newline
        // pin the whole line; the others pin only the part that matters, for instance where a file
        // name comes before it.
        std::string message;  // expected within standard error
    } cases[] = {
        {{}, 2, "audioconvert: missing INPUT or OUTPUT\n"},
        {{in}, 2, "missing INPUT or OUTPUT"},
        {{in, out, dir.path("third.wav")}, 2, "too many file names"},
        {{"--bogus", in, out}, 2, "audioconvert: unknown option '--bogus'\n"},
        {{"-z", in, out}, 2, "unknown option '-z'"},
        {{"--rate", "abc", in, out}, 2, "invalid value 'abc' for --rate: expected a whole number"},
        {{"--rate", "0", in, out}, 2, "invalid value '0' for --rate"},
        {{in, out, "--rate"}, 2, "option '--rate' needs a value"},
        {{"--quiet=yes", in, out}, 2, "option '--quiet' takes no value"},
        {{"--in-format", "mp3", in, out}, 2, "invalid value 'mp3' for --in-format"},
        {{"--layout", "surround", in, out}, 2, "invalid value 'surround' for --layout"},
        {{"--out-order", "1,x", in, out}, 2, "invalid value '1,x' for --out-order"},
        {{"--out-order", "1,2,3", in, out}, 2, "--out-order gives 3 places, but the layout 0x03"},
        {{"--out-order", "1,1", in, out}, 2, "the channel order"},
        {{"--matrix", dir.path("short-matrix.txt"), in, out}, 2, "holds 6 numbers; it needs 64"},
        {{"--matrix", dir.path("none.txt"), in, out}, 2, "cannot read the matrix file"},
        {{in, dir.path("out.xyz")}, 2, "cannot tell the output type from the name"},
        {{"--out-type", "mp4", in, out}, 2, "unknown output type 'mp4'"},
        {{"--out-format", "aes3", in, out}, 2, "--out-format aes3 writes a raw stream"},
        {{"--bits", "32", in, dir.path("out.flac")}, 2, "a flac file cannot hold 32-bit samples"},
        {{"--in-rate", "8000", in, out}, 2, "describe a raw input; give --in-format too"},
        {with_raw({in, out}), 2, "raw input needs --in-channels"},
        {{"--in-format", "pcm", in, out}, 2, "raw input needs --in-bits"},
        {{"--split-channels", in, "-"}, 2, "OUTPUT cannot be '-'"},
        {{"-", "-", "-", "--join-channels"}, 2, "standard input can be read only once"},
        // Settings the library refuses, with its own messages (their codes left out).
        {{"--bits", "12", in, out},
         2,
         "audioconvert: Invalid output bits per sample (12) for PCM, range is 8, 16, 24, "
         "32.\n"},
        {{"--channels", "9", in, out},
         2,
         "audioconvert: Invalid output channels number (9), range is 1 .. 8.\n"},
        {{"--layout", "0x07", "--channels", "2", in, out},
         2,
         "audioconvert: Invalid channel mask (7) for (2) output channels.\n"},
        {{"--frame-size", "0", in, out}, 2, "audioconvert: Invalid out frame size (0).\n"},
        {with_raw({"--in-channels", "9", "--channels", "2", in, out}), 1,
         "' has 9 channels; mixing, reordering, --split-channels and --join-channels take 1 to "
         "8 (a change of rate, depth or format converts any count, in groups of 8)\n"},
        {{"--in-format", "aes3", "--in-bits", "16", "--in-rate", "48000", "--in-channels", "3", in,
          out},
         2,
         "audioconvert: Invalid intput channels number (3) for AES3, range is 2, 4, 6, 8.\n"},
        {{"--in-format", "pcm-be", "--in-bits", "32", "--in-rate", "48000", "--in-channels", "2",
          in, out},
         2,
         "audioconvert: Invalid input bits per sample (32), range is 16, 20, 24.\n"},
        {{"--in-format", "float", "--in-bits", "16", "--in-rate", "48000", "--in-channels", "2", in,
          out},
         2,
         "audioconvert: Invalid intput bits per sample (16) for FLOAT, should be 32.\n"},
        // Files that cannot be read or written.
        {{dir.path("missing.wav"), out},
         1,
         "audioconvert: cannot open '" + dir.path("missing.wav") +
             "': No such file or directory\n"},
        {{dir.path("short-matrix.txt"), out},
         1,
         "cannot read '" + dir.path("short-matrix.txt") + "' as an audio file"},
        {{in, dir.path("no/such/dir/out.wav")},
         1,
         "cannot create '" + dir.path("no/such/dir/out.wav") + "'"},
        {{"--out-type", "raw", in, "/dev/full"},
         1,
         "audioconvert: cannot write '/dev/full': No space left on device\n"},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        // The table's entries have no names, so the joined arguments identify a failing case.
        SCOPED_TRACE(joined);
        auto r = run_tool(c.args);
        // EXPECT rather than ASSERT, so one wrong case does not hide the results of those after
        // it.
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The hint to --help is required for status 2 only; for status 1 nothing is claimed about
        // it either way.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Try 'audioconvert --help'"), std::string::npos);
        }
        // Covers only the common output name. Cases that write elsewhere in the directory, such as
        // out.xyz or out.flac, are caught by the listing after the loop, which accepts just the
        // two files written above.
        EXPECT_FALSE(cli::exists(out));
    }
    // Nothing but the inputs is left in the directory: no temporary files.
    for (const std::string &name : dir.entries())
        EXPECT_TRUE(name == "in.wav" || name == "short-matrix.txt") << name;
}

TEST(Errors, FailedWriteLeavesNoTruncatedFile) {
    cli::temp_dir dir;
    // 48000 frames of two channels at 3 bytes make 288000 bytes of output, well over the 65536
    // allowed below, so the failure comes after part of the data has been written. The input is
    // itself larger than the limit, but the limit is handed only to the tool's runs.
    write_stereo(dir.path("in.wav"), 48000);
    cli::run_options limited;
    limited.file_size_limit = 64 * 1024;
    auto r = run_tool({"--bits", "24", dir.path("in.wav"), dir.path("out.wav")}, limited);
    EXPECT_EQ(r.status, 1);
    // The text stops after the colon, leaving the system's reason for the failure open.
    EXPECT_NE(r.err.find("audioconvert: cannot write '" + dir.path("out.wav") + "': "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(cli::exists(dir.path("out.wav")));

    // An existing file of that name is left as it was.
    cli::write_text(dir.path("out.wav"), "keep me");
    // Repeats the failing run with the name already taken. The old seven bytes can survive only if
    // the tool leaves the target alone until the new output is complete.
    r = run_tool({"--bits", "24", dir.path("in.wav"), dir.path("out.wav")}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(cli::read_bytes(dir.path("out.wav")),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // The two entries are in.wav and the kept out.wav; a leftover temporary file would be a third.
    EXPECT_EQ(dir.entries().size(), 2u);
}

}  // namespace
