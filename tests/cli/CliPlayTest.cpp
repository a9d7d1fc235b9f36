/*
 * Runs play and overdub against a virtual sound device whose input and output are raw files named
 * in environment variables. What the device was given is compared with the mix that mixref::Mix
 * computes, padded with silence because the device receives whole buffers. For overdub the
 * recording itself is also read back, to see that only the chosen track and frames changed.
 * Further tests provoke refusals, device faults and a playback held up by stopping the process
 * with signals.
 */
#include "CliRecordings.h"
#include "engine/MixReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using mixref::TrackMix;
using namespace clitest;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

// The mix of `count` frames from frame index `first`, then silence up to `played` frames.
std::vector<std::int16_t> Heard(const std::vector<std::int16_t>& frames,
                                const std::vector<TrackMix>& mix, std::int64_t first,
                                std::int64_t count, std::int64_t played) {
    auto want = mixref::Mix(frames, mix, 2, first, count);
    // Two samples a frame, as the mix is stereo. `played` must not be below `count`, or the resize
    // would cut the mix instead of padding it: 11 buffers of 2756 are 30316 frames, so 30000
    // frames of sound get 316 of silence.
    want.resize(static_cast<std::size_t>(2 * played), 0);
    return want;
}

} // namespace

TEST(CliPlay, PlaysThePlayedTracksWholeOrFromAStartForSomeSeconds) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 30000);
    ASSERT_EQ(RunProgram({"set", song, "--play=1,3", "--pan=1:-32,3:12", "--volume=3:90"}).exitCode,
              0);
    // Pan, volume, played, for tracks 1 to 4. Tracks 2 and 4 are not in --play and keep the
    // starting volume of 56.
    const std::vector<TrackMix> mix = {
        {-32, 56, true}, {0, 56, false}, {12, 90, true}, {0, 56, false}};
    const std::string out = dir.file("out.raw");
    const std::vector<std::string> env = {"TAVELOLITE_VIRTUAL_OUTPUT=" + out};

    auto r = RunProgram(With({"play", song}, kShort), env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(r.out, "Played 1.36 s (30000 frames) of tracks 1,3 from frame 1.\n");
    // Eleven buffers of 2756 frames: silence after the last frame to the end of its buffer.
    EXPECT_EQ(ReadSamples(out), Heard(frames, mix, 0, 30000, 11 * 2756));

    // One second from frame 5001: nine buffers, the last silent after the second's end.
    r = RunProgram(With({"play", song, "--start=5001", "--seconds=1"}, kShort), env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Played 1.00 s (22050 frames) of tracks 1,3 from frame 5001.\n");
    // Frame 5001 on the command line is index 5000 here.
    EXPECT_EQ(ReadSamples(out), Heard(frames, mix, 5000, 22050, 9 * 2756));
}

TEST(CliPlay, OverdubRecordsTheInputWhileTheOtherTracksPlay) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const auto frames = MakeRecording(song, 30000);
    // Track 2 is chosen both for recording and for playing. Recording wins: it is left out of what
    // is heard, so its entry in the list below is false. In mono the input carries one sample a
    // frame.
    ASSERT_EQ(
        RunProgram({"set", song, "--record=2", "--play=1,2,3", "--record-mode=mono"}).exitCode, 0);
    const std::vector<TrackMix> heard = {
        {0, 56, true}, {0, 56, false}, {0, 56, true}, {0, 56, false}};
    std::vector<std::uint8_t> input;
    // 16-bit samples, low byte first. There are 40000 of them, more than the eight buffers of 2756
    // frames that the run lasts, so the input does not run out.
    for (std::int64_t i = 0; i < 40000; ++i) {
        // The ramp passes the 16-bit range and wraps: at i = 12000 it is 35000, read back as
        // -30536. The expected value below is cast in the same way, so the two agree.
        const auto v = static_cast<std::uint16_t>(i * 3 - 1000);
        input.push_back(static_cast<std::uint8_t>(v));
        input.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    testsupport::WriteBytes(dir.file("in.raw"), input);
    const std::string out = dir.file("out.raw");

    const auto r = RunProgram(
        With({"overdub", song, "--stop=20001"}, kShort),
        {"TAVELOLITE_VIRTUAL_INPUT=" + dir.file("in.raw"), "TAVELOLITE_VIRTUAL_OUTPUT=" + out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Overdubbed 0.91 s (20000 frames) into track 2 from frame 1, playing tracks 1,3.\n");
    const auto file = ReadBytes(song);
    // The samples start at byte 3000, and a frame of four 16-bit tracks takes 8 bytes. The overdub
    // writes in place, so the 10000 frames after its end must still be there.
    ASSERT_EQ(file.size(), 3000u + 30000 * 8) << "the recording keeps its length";
    for (std::int64_t f = 0; f < 30000; ++f)
        for (int t = 1; t <= 4; ++t) {
            // Tracks are interleaved within a frame: index 1 of track 2 is sample 5, at byte 3010.
            const std::size_t at = 3000 + static_cast<std::size_t>((f * 4 + t - 1) * 2);
            const auto s = static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
            // --stop=20001 leaves out frame 20001, so the input replaces track 2 for indexes 0 to
            // 19999. The rest of track 2 and the other tracks keep the samples they were made
            // with.
            const std::int16_t want = t == 2 && f < 20000
                                          ? static_cast<std::int16_t>(f * 3 - 1000)
                                          : frames[static_cast<std::size_t>(f * 4 + t - 1)];
            ASSERT_EQ(s, want) << "frame " << f + 1 << " track " << t;
        }
    // Heard in mono (the input's format): tracks 1 and 3, track 2 being recorded.
    auto want = mixref::Mix(frames, heard, 1, 0, 20000);
    // 20000 frames need eight buffers of 2756. Heard is of no use here because it mixes in stereo,
    // while this output has one sample a frame.
    want.resize(8 * 2756, 0);
    EXPECT_EQ(ReadSamples(out), want);
}

TEST(CliPlay, RefusalsAndFailures) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 5000);
    const std::string guarded = dir.file("guarded.zvw");
    MakeRecording(guarded, 5000);
    ASSERT_EQ(RunProgram({"set", guarded, "--protect=on"}).exitCode, 0);
    const std::string none = dir.file("none.zvw");
    MakeRecording(none, 5000);
    ASSERT_EQ(RunProgram({"set", none, "--record="}).exitCode, 0);
    // Taken after the recording is made and before the cases run, among them overdubs that would
    // write into this file if they got past their refusal or device fault.
    const auto before = ReadBytes(song);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* says;
    };
    // Status 2 is for bad usage and 1 for a recording or device that stops the work. The stalled
    // device needs a sound longer than the buffers that do complete, or playback would end before
    // the stall could be noticed: 5000 frames at 1378 a buffer take four.
    const Case cases[] = {
        {{"play", song, "--start=100", "--stop=100"},
         {},
         2,
         "--stop (100) must come after --start (100)"},
        {{"overdub", song, "--seconds=0"}, {}, 2, "above 0"},
        {{"play", song, "--out=2", "--audio=virtual"}, {}, 2, "--out must lie between -1 and 0"},
        {{"overdub", guarded}, {}, 1, "write protected"},
        {{"overdub", none}, {}, 1, "No tracks have been selected for recording!"},
        {{"play", song, "--audio=virtual"},
         {"TAVELOLITE_VIRTUAL_FAULT=open-out=4"},
         1,
         "Error In waveOutOpen, rc= 4, MSG= device already allocated"},
        {{"overdub", song, "--audio=virtual"},
         {"TAVELOLITE_VIRTUAL_FAULT=open-in=2"},
         1,
         "Error In WaveInOpen, rc= 2, MSG= device ID out of range"},
        // Buffers of 1378 frames, whatever is stored: the recording needs four of them.
        {{"play", song, "--audio=virtual", "--time-slice=0.5", "--buffers=8"},
         {"TAVELOLITE_VIRTUAL_FAULT=never-complete=out@2", "TAVELOLITE_VIRTUAL_PACE=realtime"},
         1,
         "Playback stopped: the output device \"Virtual Output\" has played nothing for 2 "
         "seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const auto r = RunProgram(c.args, c.env, 60);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadBytes(song), before) << "nothing was changed";
}

TEST(CliPlay, APlaybackHeldUpSaysHowMuchWentSilentAndFails) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    // Three seconds, so that the stop at about 0.8 s and the half second that follows both fall
    // inside the playback.
    MakeRecording(song, 22050 * 3);
    // Buffers of 11 ms: the whole program is held for half a second, its buffers last 90 ms.
    const int pid = testsupport::StartProgram(
        {"play", song, "--audio=virtual", "--time-slice=0.1", "--buffers=8", "--block-size=1"},
        {"TAVELOLITE_VIRTUAL_PACE=realtime"}, dir.file("out.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // SIGSTOP freezes all threads of the process at once, so nothing can refill the buffers until
    // SIGCONT. The pause has to be longer than the queued sound, or no gap would arise.
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGCONT);
    // The gap alone makes the run fail, although the playback goes on to its end and all 66150
    // frames are reported below.
    EXPECT_EQ(testsupport::WaitProgram(pid), 1);
    const auto bytes = ReadBytes(dir.file("out.txt"));
    const std::string out(bytes.begin(), bytes.end());
    // Only the start of the number is checked, since the length of the gap depends on how the
    // machine schedules the process.
    EXPECT_NE(out.find("tavelolite play: Playback: 0."), std::string::npos) << out;
    EXPECT_NE(out.find(" s of output went silent in "), std::string::npos) << out;
    EXPECT_NE(out.find("tavelolite play: played 3.00 s (66150 frames) of tracks 1,2 from frame 1."),
              std::string::npos)
        << out;
}
