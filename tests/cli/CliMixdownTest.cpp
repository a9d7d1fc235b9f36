/*
 * Runs the mixdown command on recordings made in a temporary folder and compares the file it
 * writes, sample by sample, with what mixref::Mix computes from the same frames. Pans, volumes,
 * played tracks and the playback mode reach mixdown through the recording, so set has to run first
 * and the TrackMix list has to repeat the same settings. A second test runs commands that must be
 * refused or fail, and checks that the recording stays as it was.
 */
#include "CliRecordings.h"
#include "engine/MixReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <regex>

using mixref::TrackMix;
using namespace clitest;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;

TEST(CliMixdown, MixesThePlayedTracksWithTheirPansAndFaders) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 100000);
    ASSERT_EQ(RunProgram(
                  {"set", song, "--play=1,3,4", "--pan=1:-32,3:12,4:32", "--volume=1:0,3:90,4:200"})
                  .exitCode,
              0);
    // One entry a track, in track order: pan, volume, played. Track 2 is left out of --play, so
    // its flag is false and its 56 is just the volume a new recording starts with.
    const std::vector<TrackMix> mix = {
        {-32, 0, true}, {0, 56, false}, {12, 90, true}, {32, 200, true}};

    const std::string out = dir.file("mix.raw");
    auto r = RunProgram({"mixdown", song, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    // Then what a musician checks before sharing it: its loudness.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("Mixed 4\\.54 s \\(100000 frames\\) of tracks 1,3,4 into " + out +
                          " \\(stereo raw 16-bit\\)\\.\n"
                          "Loudness: -?[0-9]+\\.[0-9] LUFS integrated, [0-9]+\\.[0-9] LU range, "
                          "true peak [-+]?[0-9]+\\.[0-9] dBTP\n"
                          "(The mix clips: .*\n)?")))
        << r.out;
    EXPECT_EQ(ReadSamples(out), mixref::Mix(frames, mix, 2, 0, 100000));

    // A part of it, mono, into a WAV file.
    ASSERT_EQ(RunProgram({"set", song, "--playback-mode=mono"}).exitCode, 0);
    const std::string wav = dir.file("part.WAV");
    // Frames count from 1 on the command line and --stop names the first frame left out, so 30001
    // to 70001 means 40000 frames from index 30000.
    r = RunProgram({"mixdown", song, wav, "--start=30001", "--stop=70001"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // libsndfile wants the format field to be zero when it opens a file for reading, unless the
    // file is raw.
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 22050);
    std::vector<std::int16_t> got(static_cast<std::size_t>(info.frames));
    sf_readf_short(f, got.data(), info.frames);
    sf_close(f);
    EXPECT_EQ(got, mixref::Mix(frames, mix, 1, 30000, 40000));
}

TEST(CliMixdown, RefusalsFailuresAndBadUsage) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 1000);
    const auto before = ReadBytes(song);
    const std::string silent = dir.file("silent.zvw");
    MakeRecording(silent, 1000);
    ASSERT_EQ(RunProgram({"set", silent, "--play="}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        std::string says;
    };
    // Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed command
    // that could not be carried out. With no --start the range begins at frame 1, so --stop=1
    // leaves nothing to mix.
    const std::vector<Case> cases = {
        {{"mixdown", song}, {}, 2, "OUT is required"},
        {{"mixdown", song, dir.file("x.raw"), "--start=500", "--stop=500"},
         {},
         2,
         "must come after --start"},
        {{"mixdown", song, dir.file("x.raw"), "--stop=1"}, {}, 2, "--stop"},
        {{"mixdown", silent, dir.file("silent.raw")},
         {},
         1,
         "No tracks have been selected for playback!"},
        {{"mixdown", song, song}, {}, 1, "it is the recording being mixed"},
        {{"mixdown", song, dir.file("none/x.wav")}, {}, 1, "No such file or directory"},
        {{"mixdown", dir.file("x.raw"), dir.file("y.raw")}, {}, 1, "cannot read"},
        {{"mixdown", song, dir.file("x.raw")},
         {"TAVELOLITE_ZVWAVE_LIBRARY=" + dir.file("missing.so")},
         1,
         "the mixing library could not be loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunProgram(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The case that names the recording as its own output makes this comparison matter: the
    // refusal has to come before the output is opened for writing.
    EXPECT_EQ(ReadBytes(song), before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("silent.raw"))) << "a refusal creates nothing";
}
