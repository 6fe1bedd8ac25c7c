// Many inputs into one directory, several conversions at once.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli_harness.h"

namespace {

using cli::run_tool;

// Builds a tenth of a second of 16-bit stereo, 4800 frames at 48000 Hz. The seed shifts the first
// tone (seed 2 gives 302 Hz), so files made with different seeds can be told apart, and calling it
// again with the same seed rebuilds the samples a test expects to read back.
cli::audio stereo(uint32_t seed) {
    cli::audio a;
    a.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    a.rate = 48000;
    a.channels = 2;
    a.samples = cli::sines(4800, 2, 48000, {300.0 + seed, 500.0}, 0.5, 16);
    return a;
}

TEST(Batch, EveryInputIntoTheDirectoryAndAFailureStopsNoOther) {
    cli::temp_dir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(dir.path("take" + std::to_string(i) + ".wav"));
        cli::write_audio(inputs.back(), stereo(uint32_t(i)));
    }
    cli::write_text(dir.path("notes.wav"), "not audio at all");
    // Puts the bad input third, after take1 and before take2, so good files stand on both sides of
    // it in the argument list.
    inputs.insert(inputs.begin() + 2, dir.path("notes.wav"));

    std::vector<std::string> args = {"--rate", "44100", "--out-type", "flac", "-j", "3"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--output-dir", dir.path("out")});
    auto r = run_tool(args);
    // One failed input is enough for status 1, although the other five succeed.
    EXPECT_EQ(r.status, 1) << r.err;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "take" + std::to_string(i);
        const std::string out = dir.path("out/" + name + ".flac");
        // The match stops before the elapsed time, which differs from run to run.
        EXPECT_NE(r.out.find(dir.path(name + ".wav") + " -> " + out + ": done in "),
                  std::string::npos)
            << r.out;
        const cli::audio a = cli::read_audio(out);
        EXPECT_EQ(a.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        EXPECT_EQ(a.rate, 44100);
        // The duration is kept: 4800 * 44100 / 48000 = 4410 frames.
        EXPECT_EQ(a.frames(), 4410);
    }
    EXPECT_NE(r.out.find(dir.path("notes.wav") + " -> " + dir.path("out/notes.flac") +
                         ": FAILED (exit status 1)\n"),
              std::string::npos)
        << r.out;
    // The text file exists and is readable, so the reader gets past its access check and fails
    // when libsndfile opens it, hence "cannot read" and not "cannot open".
    EXPECT_NE(r.err.find("cannot read '" + dir.path("notes.wav") + "' as an audio file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("5 of 6 files converted, 1 failed, in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" with 3 at once\n"), std::string::npos) << r.out;
    EXPECT_FALSE(cli::exists(dir.path("out/notes.flac")));

    // All good: exit 0, the names kept without --out-type.
    args = {dir.path("take0.wav"), dir.path("take1.wav"), "--output-dir", dir.path("same")};
    r = run_tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --rate the samples must come back exactly equal, not just close.
    EXPECT_EQ(cli::read_audio(dir.path("same/take1.wav")).samples, stereo(1).samples);
    EXPECT_NE(r.out.find("2 of 2 files converted, 0 failed"), std::string::npos) << r.out;
}

TEST(Batch, RefusesNamesThatWouldCollide) {
    cli::temp_dir dir;
    mkdir(dir.path("a").c_str(), 0777);
    mkdir(dir.path("b").c_str(), 0777);
    cli::write_audio(dir.path("a/x.wav"), stereo(1));
    cli::write_audio(dir.path("b/x.wav"), stereo(2));
    // Each case must end with status 2, unlike the 1 of a failed conversion, and name its cause on
    // standard error.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{dir.path("a/x.wav"), dir.path("b/x.wav"), "--output-dir", dir.path("out")},
         "two inputs would both be written to '" + dir.path("out") + "/x.wav'"},
        {{dir.path("a/x.wav"), "--output-dir", dir.path("a")}, "would be written over itself"},
        {{"-", "--output-dir", dir.path("out")}, "INPUT cannot be '-'"},
        {{"--output-dir", dir.path("out")}, "--output-dir needs at least one INPUT"},
    };
    for (const auto &c : cases) {
        auto r = run_tool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The second case aimed the output at the input's own directory, so the input must still hold
    // its seed 1 samples.
    EXPECT_EQ(cli::read_audio(dir.path("a/x.wav")).samples, stereo(1).samples);
}

// -j defaults to the processors the tool may run on, not all the machine has.
TEST(Batch, JobsFollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors from the current mask instead of assuming 0 and 1, which the
    // test itself may not be allowed to use.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    cli::temp_dir dir;
    cli::write_audio(dir.path("a.wav"), stereo(1));
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);  // the child inherits it
    const auto r = run_tool({dir.path("a.wav"), "--output-dir", dir.path("out")});
    // Restored before the checks, so that later tests in this process get the full mask back.
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(r.status, 0) << r.err;
    // The line reports the job limit: it says 2 even though there is a single input.
    EXPECT_NE(r.out.find(" with 2 at once\n"), std::string::npos) << r.out;
}

}  // namespace
