// A run that fails never replaces a file: not the output of a single
// conversion, not the input converted in place, not a batch's output of a
// file reported FAILED, however many conversions run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Makes runs fail by feeding them WAV files cut short after writing, then checks that existing
// files keep their exact bytes and that no temporary file stays behind. Each test takes its byte
// snapshots before the runs they are compared with. The same kind of input is later converted with
// --allow-truncated, which must succeed, so the cut is what made the earlier runs fail. The seed
// shifts the first channel's frequency, which gives files of different seeds different contents.
cli::audio tone(int64_t frames, uint32_t seed) {
    cli::audio a;
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    a.rate = 48000;
    a.channels = 2;
    a.samples = cli::sines(frames, 2, 48000, {300.0 + seed, 500.0}, 0.5, 24);
    return a;
}

// A WAV file whose data chunk promises more than it holds.
void write_truncated(const std::string &path, uint32_t seed) {
    cli::write_audio(path, tone(24000, seed));
    std::vector<uint8_t> bytes = cli::read_bytes(path);
    // Dropping the last third leaves the header as it was. 24000 frames of 6 bytes are 144000
    // bytes of samples, of which about 16000 frames remain.
    bytes.resize(bytes.size() * 2 / 3);
    cli::write_bytes(path, bytes);
}

bool has_hidden_entry(const std::vector<std::string> &names) {
    // A leading dot is taken as the mark of the tool's temporary files; entries() lists hidden
    // names too, so one left over is seen.
    return std::any_of(names.begin(), names.end(),
                       [](const std::string &n) { return n[0] == '.'; });
}

TEST(DataLoss, AFailedRunLeavesTheOutputAndTheInputAsTheyWere) {
    cli::temp_dir dir;
    write_truncated(dir.path("a.wav"), 1);
    const std::vector<uint8_t> original = cli::read_bytes(dir.path("a.wav"));
    cli::write_audio(dir.path("old.wav"), tone(100, 9));
    const std::vector<uint8_t> old = cli::read_bytes(dir.path("old.wav"));

    // `kept` names the file to look at after the run. With `bytes` set it must still hold them; a
    // null pointer means that the run must not have created it. The cases share one directory, so
    // each later one relies on a.wav having survived those before it.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string kept;
        const std::vector<uint8_t> *bytes;
    } cases[] = {
        {"in place", {"--bits", "16", dir.path("a.wav"), dir.path("a.wav")}, "a.wav", &original},
        {"over another file",
         {"--rate", "44100", dir.path("a.wav"), dir.path("old.wav")},
         "old.wav",
         &old},
        {"split channels",
         {"--split-channels", dir.path("a.wav"), dir.path("old.wav")},
         "old.1.wav",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run_tool(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        // The message is checked along with the status, so a run that fails for some other reason
        // does not pass for the intended failure.
        EXPECT_NE(r.err.find("is truncated"), std::string::npos) << r.err;
        if (c.bytes != nullptr)
            EXPECT_EQ(cli::read_bytes(dir.path(c.kept)), *c.bytes);
        else
            EXPECT_FALSE(cli::exists(dir.path(c.kept)));
        EXPECT_FALSE(has_hidden_entry(dir.entries()));  // no temporary file left
    }
    EXPECT_EQ(cli::read_bytes(dir.path("a.wav")), original);

    // Standard output through a temporary file (AIFF seeks back): nothing.
    cli::run_options piped;
    // Bytes sent down a pipe cannot be taken back, so the tool must have sent none by the time it
    // fails.
    piped.stdout_through_pipe = true;
    auto r = run_tool({"--out-type", "aiff", dir.path("a.wav"), "-"}, piped);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");

    // --allow-truncated keeps the partial result on purpose, in place too.
    r = run_tool({"--allow-truncated", "--bits", "16", dir.path("a.wav"), dir.path("a.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    // This run comes last because it replaces a.wav, which the checks above need in its truncated
    // form.
    const cli::audio converted = cli::read_audio(dir.path("a.wav"));
    EXPECT_EQ(converted.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    // About 16000 frames survived the cut, so this bound shows that the readable part was really
    // converted, with room to spare.
    EXPECT_GT(converted.frames(), 10000);
}

TEST(DataLoss, ABatchKeepsNoOutputOfAFailedFileAtAnyParallelism) {
    cli::temp_dir dir;
    std::vector<std::string> inputs;
    // Odd numbers are truncated and even ones are good, so failures and successes alternate and,
    // with three jobs, can run side by side.
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(dir.path("take" + std::to_string(i) + ".wav"));
        if (i % 2 == 1)
            write_truncated(inputs.back(), uint32_t(i));
        else
            cli::write_audio(inputs.back(), tone(4800, uint32_t(i)));
    }
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        // Each job count gets a directory of its own, so outputs of the first round cannot satisfy
        // the checks of the second. The tool has to create it.
        const std::string out = dir.path(std::string("out") + jobs);
        std::vector<std::string> args = {"--bits", "16", "-j", jobs};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--output-dir", out});
        auto r = run_tool(args);
        // One failed file is enough for status 1, even though the others are converted and kept.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("3 of 6 files converted, 3 failed"), std::string::npos) << r.out;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "take" + std::to_string(i) + ".wav";
            if (i % 2 == 1) {
                // The outcome per file goes to standard output, the reason to standard error with
                // the input's name in front, so that messages of parallel jobs can be told apart.
                EXPECT_NE(r.out.find(dir.path(name) + " -> " + out + "/" + name +
                                     ": FAILED (exit status 1)"),
                          std::string::npos)
                    << r.out;
                EXPECT_NE(r.err.find("audioconvert: " + dir.path(name) + ": '" + dir.path(name) +
                                     "' is truncated"),
                          std::string::npos)
                    << r.err;
            }
            EXPECT_EQ(cli::exists(out + "/" + name), i % 2 == 0) << name;
        }
        size_t left = 0;  // the three good outputs, no temporary file
        // The iterator reports hidden entries as well, so a leftover temporary file would raise
        // the count above three.
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(out)) ++left;
        EXPECT_EQ(left, 3u);
    }
    // A failed file's earlier output, from a good run, stays.
    cli::write_audio(dir.path("out1/take1.wav"), tone(100, 1));
    const std::vector<uint8_t> earlier = cli::read_bytes(dir.path("out1/take1.wav"));
    // The directory out1 exists from the first round above. This batch of one file must leave the
    // valid file placed there untouched.
    auto r = run_tool({"--bits", "16", inputs[1], "--output-dir", dir.path("out1")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(cli::read_bytes(dir.path("out1/take1.wav")), earlier);

    // The same two inputs now succeed, in parallel and into a new directory, so the option reaches
    // each file of a batch.
    r = run_tool({"--allow-truncated", "--bits", "16", inputs[1], inputs[3], "-j", "2",
                  "--output-dir", dir.path("kept")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cli::exists(dir.path("kept/take1.wav")));
    EXPECT_TRUE(cli::exists(dir.path("kept/take3.wav")));
}

}  // namespace
