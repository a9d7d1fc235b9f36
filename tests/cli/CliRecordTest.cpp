/*
 * Runs record and devices, mostly on a virtual device fed from a raw file with a known pattern.
 * Because a sample follows from its frame number, CheckRecording can tell from the finished file
 * alone whether a frame was lost, repeated or moved. It also demands whole blocks, which lets the
 * same check serve recordings that ended normally and those cut short by a signal. The tests that
 * stop or freeze the program watch the growing file to choose their moment. The last ones check
 * the device report, also through PortAudio.
 */
#include "engine/ZvWaveMultitrack.h"

#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

// The value wraps past the 16-bit range: frame index 1057 gives 32760, 1058 gives 32791 and so
// -32745. As 31 is odd, no value repeats within 65536 frames, so a shift by a lost buffer shows at
// once.
std::int16_t Sample(std::int64_t i) {
    return static_cast<std::int16_t>(i * 31 - 7);
}

// Stereo input whose left and right samples are both Sample(frame).
std::string WriteInput(const TempDir& dir, std::int64_t frames) {
    std::vector<std::uint8_t> b;
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // Going through an unsigned value splits negative samples cleanly into two bytes, low
            // byte first.
            const auto v = static_cast<std::uint16_t>(Sample(i));
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    testsupport::WriteBytes(dir.file("in.raw"), b);
    return dir.file("in.raw");
}

// Checks that the recording holds whole blocks of the input in tracks 1 and 2; answers its frames.
std::int64_t CheckRecording(const std::string& path, int tracks, std::int64_t framesPerBlock) {
    // The header is read with the engine itself, and the file name has to be set before
    // ValidateHeader can look at it. The checks here are EXPECT and not ASSERT because a function
    // that returns a value cannot use the latter.
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(path);
    int n = 0;
    EXPECT_TRUE(e.ValidateHeader(n));
    const auto file = testsupport::ReadBytes(path);
    const std::int64_t frameBytes = 2 * tracks;
    // The size is made signed before 3000 is taken off. A file with no sound, 1354 bytes long,
    // then gives -1646, which fails this check and leaves the loop below with nothing to do, where
    // an unsigned size would become huge.
    EXPECT_EQ((static_cast<std::int64_t>(file.size()) - 3000) % (framesPerBlock * frameBytes), 0);
    const std::int64_t frames = (static_cast<std::int64_t>(file.size()) - 3000) / frameBytes;
    for (std::int64_t f = 0; f < frames; ++f)
        for (int t = 0; t < 2; ++t) {
            // Only the first two tracks are compared, whatever the frame holds. With four tracks a
            // frame is 8 bytes, so track 2 of frame index 1 is at byte 3010.
            const std::size_t at = 3000 + static_cast<std::size_t>(f * frameBytes + 2 * t);
            const auto s = static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
            if (s != Sample(f)) {
                // The first wrong frame ends the comparison, since a shift would otherwise report
                // nearly all the frames after it.
                ADD_FAILURE() << "frame " << f + 1 << " track " << t + 1;
                return frames;
            }
        }
    return frames;
}

} // namespace

TEST(CliRecord, RecordsTheSecondsAskedForInWholeBlocks) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2", "--rate=22050"}).exitCode, 0);
    // The input lasts four seconds, longer than the three blocks written, so the recording never
    // depends on what follows the end of the input file.
    const auto r = RunProgram({"record", song, "--seconds=1.4", "--audio=virtual", "--time-slice=1",
                               "--buffers=4", "--block-size=2"},
                              {"TAVELOLITE_VIRTUAL_INPUT=" + WriteInput(dir, 22050 * 4)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 22050 / 4 = 5512 frames a buffer, 11024 a block: 1.4 s (30870 frames) needs three blocks.
    EXPECT_EQ(CheckRecording(song, 2, 11024), 3 * 11024);
    // The time told is that of the frames written, not the 1.4 s asked for: 33072 / 22050 is
    // 1.4999, printed as 1.50.
    EXPECT_NE(r.out.find("Recorded 1.50 s (33072 frames) into tracks 1,2 from frame 1."),
              std::string::npos)
        << r.out;
}

TEST(CliRecord, RefusalsAndFailures) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2"}).exitCode, 0);
    const std::string guarded = dir.file("guarded.zvw");
    ASSERT_EQ(RunProgram({"create", guarded}).exitCode, 0);
    ASSERT_EQ(RunProgram({"set", guarded, "--protect=on"}).exitCode, 0);
    const std::string none = dir.file("none.zvw");
    ASSERT_EQ(RunProgram({"create", none}).exitCode, 0);
    // An empty list takes all tracks off recording, which a later case needs.
    ASSERT_EQ(RunProgram({"set", none, "--record="}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* says;
    };
    // The first four cases are bad usage and end with 2. The other three have a sound command line
    // but meet a protected recording, one with no record tracks, or a device that will not open,
    // and end with 1.
    const Case cases[] = {
        {{"record", song}, {}, 2, "--seconds is required"},
        {{"record", song, "--seconds=0"}, {}, 2, "above 0"},
        {{"record", song, "--seconds=1", "--buffers=7"}, {}, 2, "even"},
        {{"record", song, "--seconds=1", "--in=3", "--audio=virtual"},
         {},
         2,
         "--in must lie between -1 and 0"},
        {{"record", guarded, "--seconds=1"}, {}, 1, "write protected"},
        {{"record", none, "--seconds=1"}, {}, 1, "No tracks have been selected for recording!"},
        {{"record", song, "--seconds=1", "--audio=virtual"},
         {"TAVELOLITE_VIRTUAL_FAULT=open-in=4"},
         1,
         "Error In WaveInOpen, rc= 4, MSG= device already allocated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunProgram(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // 1354 bytes is the size of a recording just created. Sound starts only at byte 3000, so even
    // one block written would change this.
    EXPECT_EQ(std::filesystem::file_size(song), 1354u) << "nothing was recorded";
}

TEST(CliRecord, KilledOrInterruptedMidRecordingTheFileHoldsEveryBlockWritten) {
    TempDir dir;
    // Thirty seconds at 32000 Hz, more than the 20 s asked for below, so only the signal ends the
    // recording early.
    const std::string input = WriteInput(dir, 32000 * 30);
    for (int sig : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(sig == SIGKILL ? "killed" : "interrupted");
        // A file of its own for each signal, so that the second round cannot pass on blocks left
        // by the first.
        const std::string song = dir.file(sig == SIGKILL ? "killed.zvw" : "stopped.zvw");
        ASSERT_EQ(RunProgram({"create", song, "--tracks=4", "--rate=32000"}).exitCode, 0);
        // Real time, blocks of 0.25 s; the program is stopped after about a second.
        const int pid = testsupport::StartProgram(
            {"record", song, "--seconds=20", "--audio=virtual", "--time-slice=1", "--buffers=8",
             "--block-size=2"},
            {"TAVELOLITE_VIRTUAL_INPUT=" + input, "TAVELOLITE_VIRTUAL_PACE=realtime"},
            dir.file("out.txt"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for two blocks on disk: 8000 frames of 8 bytes each, so 131000 bytes with the
        // first 3000. Watching the file instead of sleeping a fixed time keeps slow machines from
        // stopping the program too soon, and the deadline keeps the test from hanging if nothing
        // is written.
        while (std::filesystem::file_size(song) < 3000 + 2 * 8000 * 8 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, sig);
        const int status = testsupport::WaitProgram(pid);
        const auto out = testsupport::ReadBytes(dir.file("out.txt"));
        // SIGKILL cannot be caught, so the program has no chance to finish the file: header and
        // blocks must already be valid on disk. SIGINT is handled as a normal end, with status 0
        // and a message. 128 plus the signal number is the shell's way of telling of a death by
        // signal.
        if (sig == SIGKILL) {
            EXPECT_EQ(status, 128 + SIGKILL);
        } else {
            EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());
            EXPECT_NE(std::string(out.begin(), out.end()).find("Stopped by the user."),
                      std::string::npos);
        }
        // At least two blocks and not exactly two, because more may be written between the last
        // look at the size and the signal.
        EXPECT_GE(CheckRecording(song, 4, 8000), 2 * 8000);
    }
}

TEST(CliRecord, LostInputOrAStalledDeviceFailsWithTheReasonAndKeepsTheRecording) {
    TempDir dir;
    const std::string input = WriteInput(dir, 32000 * 30);
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2", "--rate=32000"}).exitCode, 0);
    // Buffers of 12.5 ms: the whole program is held for half a second, its buffers last 100 ms.
    const int pid = testsupport::StartProgram(
        {"record", song, "--seconds=2", "--audio=virtual", "--time-slice=0.1", "--buffers=8", "--block-size=1"},
        {"TAVELOLITE_VIRTUAL_INPUT=" + input, "TAVELOLITE_VIRTUAL_PACE=realtime"}, dir.file("out.txt"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Half a second of stereo sound is 16000 frames of 4 bytes. Once it is on disk the recording
    // is under way, with most of its two seconds still to come.
    while (std::filesystem::file_size(song) < 3000 + 32000 / 2 * 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The device goes on in real time while the process is frozen, so the 100 ms of buffers fill
    // up and the rest of the half second has nowhere to go.
    kill(pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGCONT);
    // Lost input makes the run fail even though it goes on to the length asked for, as the "kept
    // 2." below shows.
    EXPECT_EQ(testsupport::WaitProgram(pid), 1);
    const auto bytes = testsupport::ReadBytes(dir.file("out.txt"));
    const std::string out(bytes.begin(), bytes.end());
    EXPECT_NE(out.find("Recording: 0."), std::string::npos) << out;
    EXPECT_NE(out.find(" s of input were lost in "), std::string::npos) << out;
    // A failure, so what the file holds is told with the reason, not as a success.
    EXPECT_NE(out.find("tavelolite record: kept 2."), std::string::npos) << "the recording was kept: " << out;
    EXPECT_EQ(out.find("Recorded "), std::string::npos) << out;

    // The second half is a device that stops delivering. The command has to give up by itself
    // after two seconds of silence from the device instead of waiting for blocks that never come.
    const auto r = RunProgram({"record", song, "--seconds=1", "--audio=virtual"},
                              {"TAVELOLITE_VIRTUAL_FAULT=never-complete=in@3", "TAVELOLITE_VIRTUAL_PACE=realtime"}, 30);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Recording stopped: the input device \"Virtual Input\" has delivered nothing for 2 seconds."),
              std::string::npos)
        << r.err;
}

TEST(CliDevices, TheDeviceCheckFollowsTheList) {
    auto r = RunProgram({"devices", "--audio=virtual"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Virtual Input"), std::string::npos);
    EXPECT_NE(
        r.out.find(
            "Device check (input -1, output -1) at 32000 Hz:\n  Input: usable\n  Output: usable\n "
            " Full duplex: usable\n"),
        std::string::npos)
        << r.out;
    // The fault hits the input alone. Full duplex needs both directions and fails with it, while
    // the output stays usable. The exit code is still 0, because an unusable device is a finding
    // of the check and not a failure of the command.
    r = RunProgram({"devices", "--audio=virtual", "--in=0"},
                   {"TAVELOLITE_VIRTUAL_FAULT=open-in=4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.out.find("Device check (input 0, output -1) at 32000 Hz:\n  Input: not usable\n  Output: "
                   "usable\n  Full duplex: not usable\n"),
        std::string::npos)
        << r.out;
}

// The real device layer: on ALSA's file devices, and on whatever ALSA finds on this machine
// (with no sound card, nothing). PortAudio makes ALSA load and unload its plugins; one of them
// leaves allocations its initialiser made, whose stack the sanitizer's fast unwinding loses
// inside the unloaded plugin. This child unwinds fully, so the stack reaches libasound and the
// suppression of scripts/lsan.supp holds; leaks of our own are still found.
TEST(CliDevices, TheRealDevicesWithAndWithoutAnAlsaConfiguration) {
    // getenv answers null when the variable is not set, and a std::string must not be built from
    // null. Options already set are kept, with the new one added after a colon, their separator.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string unwind =
        "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":fast_unwind_on_malloc=0";
    // The configuration supplies its own devices, so this run can demand a named device and a
    // usable output on any machine.
    auto r = RunProgram({"devices", "--audio=portaudio"},
                        {unwind, "ALSA_CONFIG_PATH=" + audiotest::AlsaFileDevices().config});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Sound devices: portaudio\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zvplay"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Output: usable\n"), std::string::npos) << r.out;

    // Without that configuration the devices are those of the machine, so only the exit code and
    // the presence of the check are tested, not its verdict.
    r = RunProgram({"devices", "--audio=portaudio"}, {unwind});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Device check (input "), std::string::npos) << r.out;
}
