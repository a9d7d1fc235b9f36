// What the command line does when the recording or the settings are not what they should be:
// damaged headers, two writers at once, a file changed under a recording, a full disk, the size
// limit, odd files where files should be, stored settings no pass could run with. Everything
// runs through the built program, the recordings in real time where timing matters.

#include "cli/ZvCli.h"

#include "CliRecordings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

using clitest::Text;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

// The cast keeps the low 16 bits, so the ramp wraps: frame 885 gives 32756 and frame 886, 32793
// before the cast, gives -32743. Since 37 is odd, no value returns within 65536 frames, so a lost
// or shifted frame shows up as a wrong sample in CheckTake.
std::int16_t WriterSample(std::int64_t i) {
    return static_cast<std::int16_t>(i * 37 + 11);
}

// Stereo input for the virtual device: both channels of frame i are WriterSample(i) + offset.
std::string WriteInput(const TempDir& dir, const std::string& name, std::int64_t frames,
                       int offset = 0) {
    // Four bytes a frame: two channels of two bytes each.
    std::vector<std::uint8_t> b;
    b.reserve(static_cast<std::size_t>(frames) * 4);
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The sum is made in int and then wrapped to 16 bits: with an offset of 1000, frame
            // 885 becomes 33756, stored as DC 83 and read back as -31780.
            const auto v = static_cast<std::uint16_t>(WriterSample(i) + offset);
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    testsupport::WriteBytes(dir.file(name), b);
    return dir.file(name);
}

// Answers -1 for a file that is missing or cannot be examined, instead of throwing, so WaitForSize
// can poll a path before the file is there.
std::int64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

// Waits (at most 20 s) until the file holds at least `bytes`.
bool WaitForSize(const std::string& path, std::int64_t bytes) {
    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    while (FileSize(path) < bytes && clock_type::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks for the size once more, so the answer rests on the file itself and not on which
    // condition ended the loop.
    return FileSize(path) >= bytes;
}

// The frames of a four-track recording whose tracks 1 and 2 must be WriterSample(frame).
std::int64_t CheckTake(const std::string& path) {
    // Sound starts at byte 3000 and a frame takes 8 bytes, two for each of four tracks. The
    // division drops an incomplete last frame. A file of 1354 bytes, header only, gives a negative
    // count, so the loop checks nothing and the caller gets that negative number.
    const auto file = ReadBytes(path);
    const std::int64_t frames = (static_cast<std::int64_t>(file.size()) - 3000) / 8;
    for (std::int64_t f = 0; f < frames; ++f)
        for (int t = 0; t < 2; ++t) {
            const std::size_t at = 3000 + static_cast<std::size_t>(f * 8 + 2 * t);
            // The low byte comes first. The cast turns the joined 16 bits back into a signed
            // sample, so that negative values compare equal to WriterSample.
            if (static_cast<std::int16_t>(file[at] | file[at + 1] << 8) != WriterSample(f)) {
                // Only the first wrong sample is reported, since one shift would make nearly every
                // later frame fail too. The count is still returned, and the test goes on with its
                // other checks.
                ADD_FAILURE() << "frame " << f + 1 << " track " << t + 1;
                return frames;
            }
        }
    return frames;
}

// The options of a real-time recording in blocks of an eighth of a second.
std::vector<std::string> RealTimeRecord(const std::string& song, const std::string& seconds) {
    // Half a second in 4 buffers is 0.125 s a buffer, and a block is one buffer. The pace is not
    // among these options: a caller has to set TAVELOLITE_VIRTUAL_PACE=realtime in the environment
    // as well.
    return {"record",           song,          "--seconds=" + seconds, "--audio=virtual",
            "--time-slice=0.5", "--buffers=4", "--block-size=1"};
}
// Holds only for recordings created with --tracks=4 and --rate=32000. Waiting for 3000 +
// kBlockBytes, 35000 bytes, means waiting until the first block is in the file.
const std::int64_t kBlockBytes = 4000 * 8; // 0.125 s of four tracks at 32000 Hz

// Overwrites four bytes, lowest first, by reading and rewriting the whole file. The value is made
// unsigned before the shifts, so -1 becomes FF FF FF FF. The offset is not checked: offset + 3
// must lie inside the file.
void PutInt32(const std::string& path, std::size_t offset, std::int32_t v) {
    auto b = ReadBytes(path);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    testsupport::WriteBytes(path, b);
}

} // namespace

TEST(CliWriter, ADamagedHeaderIsNamedAndNoPassRunsOnIt) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=4"}).exitCode, 0);
    // Growing the file fills it with zeros, so this is 1000 silent frames.
    fs::resize_file(song, 3000 + 8 * 1000); // some sound after the header
    struct Case {
        const char* field;
        std::size_t offset;
        std::int32_t value;
    };
    // Offsets are bytes from the start of the file. A FrameSize of 8 is among the refused values
    // although a frame of four tracks takes 8 bytes in the file, so the field must not be taken
    // for that stride.
    const Case cases[] = {
        {"FrameSize", 44, 0},          {"FrameSize", 44, -1},        {"FrameSize", 44, 1},
        {"FrameSize", 44, 2},          {"FrameSize", 44, 8},         {"FrameSize", 44, 100},
        {"FrameSize", 44, 2147483647}, {"FrameSize", 44, INT32_MIN}, {"RecordMode", 36, 0},
        {"RecordMode", 36, 3},         {"RecordMode", 36, -1},       {"PlaybackMode", 40, 0},
        {"PlaybackMode", 40, 7},
    };
    const auto good = ReadBytes(song);
    for (const Case& c : cases) {
        // The same words are looked for in the errors of info and of each pass, so all of them
        // have to name the field and its value alike.
        const std::string says =
            "gives a " + std::string(c.field) + " of " + std::to_string(c.value);
        SCOPED_TRACE(says);
        // Each case starts from the good file again, so exactly one field is wrong and the error
        // can only be about that one.
        testsupport::WriteBytes(song, good);
        PutInt32(song, c.offset, c.value);
        // Taken after the damage is done: the file must stay as damaged, and a program that
        // quietly repaired the header would fail the comparison below.
        const auto damaged = ReadBytes(song);

        auto r = RunProgram({"info", song});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("is not a recording: its header " + says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        for (const char* pass : {"record", "play"}) {
            if (!zvcli::IsCommand(pass)) continue; // play comes with the playback pass
            const auto start = clock_type::now();
            r = RunProgram({pass, song, "--seconds=0.5", "--audio=virtual"},
                           {"TAVELOLITE_VIRTUAL_PACE=realtime"}, 30);
            EXPECT_EQ(r.exitCode, 1) << pass;
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
            EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10))
                << pass << " refuses at once";
        }
        EXPECT_EQ(ReadBytes(song), damaged) << "not a byte changed";
    }
}

TEST(CliWriter, OneWriterAtATime) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=4", "--rate=32000"}).exitCode, 0);
    const std::string first = WriteInput(dir, "first.raw", 32000 * 4);
    // The offset of 1000 makes this input differ from the first in every sample, so a single frame
    // of the second writer in the recording would be caught by CheckTake.
    const std::string second = WriteInput(dir, "second.raw", 32000 * 4, 1000);

    const int pid = testsupport::StartProgram(
        RealTimeRecord(song, "1.5"),
        {"TAVELOLITE_VIRTUAL_INPUT=" + first, "TAVELOLITE_VIRTUAL_PACE=realtime"},
        dir.file("first.txt"));
    // The first recorder must be seen writing before the others start. Without this wait the
    // second could get to the recording first, and the roles would be swapped.
    ASSERT_TRUE(WaitForSize(song, 3000 + kBlockBytes));
    const std::string inUse =
        "is in use by another program (process " + std::to_string(pid) + ") that is writing it";
    auto r = RunProgram(RealTimeRecord(song, "1"),
                        {"TAVELOLITE_VIRTUAL_INPUT=" + second, "TAVELOLITE_VIRTUAL_PACE=realtime"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(song + " " + inUse + "; nothing was recorded."), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // All three values differ from what the recording holds, so the info lines checked after the
    // take would show it if even one of them had been stored.
    r = RunProgram({"set", song, "--record=3,4", "--record-mode=mono", "--protect=on"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(inUse + "; nothing was changed."), std::string::npos) << r.err;
    // Readers are not held up.
    EXPECT_EQ(RunProgram({"info", song}).exitCode, 0);

    // The recorder has to end before its output and the recording are read, or both could still be
    // growing.
    const int status = testsupport::WaitProgram(pid);
    const std::string out = Text(ReadBytes(dir.file("first.txt")));
    EXPECT_EQ(status, 0) << out;
    const std::int64_t frames = CheckTake(song);
    // 1.5 s at 32000 Hz is 48000 frames. The exact count comes from the file and is then looked
    // for in the printed message, which ties the report to what was really written.
    EXPECT_GE(frames, 48000);
    EXPECT_NE(out.find("(" + std::to_string(frames) + " frames) into tracks 1,2"),
              std::string::npos)
        << out;
    r = RunProgram({"info", song});
    for (const char* line : {"RecordTracks: 1,2\n", "RecordMode: stereo\n", "Protected: no\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

    // A recorder killed outright leaves the recording free for the next writer.
    const int killed = testsupport::StartProgram(
        RealTimeRecord(song, "20"), {"TAVELOLITE_VIRTUAL_PACE=realtime"}, dir.file("killed.txt"));
    // The first take already left at least 48000 frames here, so this size is reached before the
    // new recorder has written anything. The sleep that follows is what gives it time to open the
    // recording.
    ASSERT_TRUE(WaitForSize(song, 3000 + kBlockBytes) && FileSize(song) > 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // SIGKILL cannot be caught, so the recorder runs no clean-up of its own. Both set and record
    // must then be able to write, whatever it left behind.
    kill(killed, SIGKILL);
    EXPECT_EQ(testsupport::WaitProgram(killed), 128 + SIGKILL);
    r = RunProgram({"set", song, "--pan=1:5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram({"record", song, "--seconds=0.1", "--audio=virtual"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(CliWriter, AFileChangedDuringARecordingEndsIt) {
    TempDir dir;
    const std::string input = WriteInput(dir, "in.raw", 32000 * 20);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;
        const char* says;
    };
    // Each act works on the path while the recorder is running. On POSIX systems a deleted or
    // replaced file stays writable through a handle that is already open, so successful writes
    // alone would not reveal the first two cases.
    const Case cases[] = {
        {"deleted", [](const std::string& p) { fs::remove(p); },
         "was deleted while it was being written"},
        {"replaced",
         [](const std::string& p) {
             // The new file is written beside the recording and renamed over it. The rename swaps
             // them in one step, so the path is never missing and the case cannot pass for a
             // deletion.
             testsupport::WriteBytes(p + ".new", {1, 2, 3});
             fs::rename(p + ".new", p);
         },
         "was replaced by another file"},
        {"truncated", [](const std::string& p) { fs::resize_file(p, 0); }, "was cut short"},
        {"header zeroed",
         [](const std::string& p) {
             auto b = ReadBytes(p);
             // 1354 bytes is the length of a newly created recording. The sound from byte 3000 on
             // is kept, which is why this case alone expects frames to be reported as kept.
             std::fill(b.begin(), b.begin() + 1354, 0);
             testsupport::WriteBytes(p, b);
         },
         "was changed by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = dir.file(std::string(c.name) + ".zvw");
        ASSERT_EQ(RunProgram({"create", song, "--tracks=4", "--rate=32000"}).exitCode, 0);
        const int pid = testsupport::StartProgram(
            RealTimeRecord(song, "20"),
            {"TAVELOLITE_VIRTUAL_INPUT=" + input, "TAVELOLITE_VIRTUAL_PACE=realtime"},
            dir.file("out.txt"));
        // At least one block must be in the file before the act, so that there is something to
        // keep or to lose.
        ASSERT_TRUE(WaitForSize(song, 3000 + kBlockBytes));
        c.act(song);
        const auto acted = clock_type::now();
        const int status = testsupport::WaitProgram(pid);
        const std::string out = Text(ReadBytes(dir.file("out.txt")));
        EXPECT_EQ(status, 1) << out;
        // The take was asked to last 20 s, so an end within 5 s of the act cannot be its normal
        // one.
        EXPECT_LT(clock_type::now() - acted, std::chrono::seconds(5))
            << "noticed at the next block";
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("Recorded "), std::string::npos) << out;
        // Only a file that is still there holds what was recorded.
        const std::int64_t frames =
            std::string(c.name) == "header zeroed" ? (FileSize(song) - 3000) / 8 : 0;
        char kept[120];
        // With 8000 frames left in the file this gives "kept 0.25 s (8000 frames) in tracks 1,2".
        // The other three cases have zero frames and look for "nothing was recorded." instead.
        std::snprintf(kept, sizeof kept, "kept %.2f s (%lld frames) in tracks 1,2",
                      frames / 32000.0, static_cast<long long>(frames));
        EXPECT_NE(out.find(frames > 0 ? kept : "nothing was recorded."), std::string::npos) << out;
    }
}

TEST(CliWriter, WhatIsReportedIsWhatTheFileHolds) {
    TempDir dir;
    const std::string input = WriteInput(dir, "in.raw", 32000 * 8);

    // A full disk half-way through the third block (the program gets "File too large").
    const std::string full = dir.file("full.zvw");
    ASSERT_EQ(RunProgram({"create", full, "--tracks=4", "--rate=32000"}).exitCode, 0);
    // Declared outside the block so that the result outlives the size limit, which is meant for
    // this one run only.
    testsupport::ProgramResult r;
    {
        // A block is two buffers of 0.25 s, so 16000 frames or 128000 bytes. The limit of 323000
        // bytes leaves room for the header, two whole blocks and 64000 bytes of the third.
        const testsupport::FileSizeLimit diskFull(3000 + 2 * 128000 + 64000);
        r = RunProgram({"record", full, "--seconds=5", "--audio=virtual", "--time-slice=2",
                        "--buffers=8", "--block-size=2"},
                       {"TAVELOLITE_VIRTUAL_INPUT=" + input});
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string("could not be written: ") + std::strerror(EFBIG)),
              std::string::npos)
        << r.err;
    // The half of the third block that did fit must be gone again: the file ends after the second
    // block, at 259000 bytes, which is the 32000 frames that the message claims.
    EXPECT_EQ(FileSize(full), 3000 + 2 * 128000);
    EXPECT_EQ(CheckTake(full), 32000);
    EXPECT_NE(
        r.err.find("tavelolite record: kept 1.00 s (32000 frames) in tracks 1,2 from frame 1.\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "nothing reported as recorded after a failure";

    // The size limit of the format is a failure too, and nothing is claimed.
    const std::string edge = dir.file("edge.zvw");
    ASSERT_EQ(RunProgram({"create", edge, "--tracks=4"}).exitCode, 0);
    // At 8 bytes a frame this start lies about 17 GB into the file, far beyond the limit, so the
    // pass has to fail before its first block.
    r = RunProgram({"record", edge, "--seconds=1", "--start=2147483647", "--audio=virtual"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has reached the largest size a recording can have (2 GB)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tavelolite record: nothing was recorded.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Still only the header: the file was not even extended to byte 3000, where sound would begin.
    EXPECT_EQ(FileSize(edge), 1354);

    // A mixing library that refuses its calls ends the recording like a missing one.
    r = RunProgram({"record", edge, "--seconds=1", "--audio=virtual"},
                   {std::string("TAVELOLITE_ZVWAVE_LIBRARY=") + ZVWAVE_REFUSING});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The mixing library refused CopyFromStereoToZvWaveTracks("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was recorded."), std::string::npos) << r.err;
    EXPECT_EQ(FileSize(edge), 1354);
}

TEST(CliWriter, OnlyRegularFilesAreOpened) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.zvw");
    // Opening a fifo normally blocks until another process opens its other end, and nobody does
    // here. A command that opened it without looking first would hang, which the time checks below
    // would show.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=2"}).exitCode, 0);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string says;
    };
    const Case cases[] = {
        {{"info", fifo}, {}, "cannot read " + fifo + ": not a regular file."},
        {{"set", fifo, "--pan=1:3"}, {}, fifo + " is not a regular file; nothing was changed."},
        {{"record", fifo, "--seconds=1", "--audio=virtual"},
         {},
         fifo + " is not a regular file; nothing was recorded."},
        {{"record", song, "--seconds=1", "--audio=virtual"},
         {"TAVELOLITE_VIRTUAL_INPUT=" + dir.path().string()},
         "cannot open " + dir.path().string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto start = clock_type::now();
        const auto r = RunProgram(c.args, c.env, 20);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10));
    }
    // The last case names a good recording and a directory as its input, so the refusal must come
    // before anything is written to the recording.
    EXPECT_EQ(FileSize(song), 1354);

    // A fifo where the settings file should be.
    TempDir config;
    // XDG_CONFIG_HOME is pointed at this temporary directory in the runs below, so the program
    // looks for its settings here and the user's own are left alone.
    const std::string store = config.file("TaveloLite/TaveloLite.ini");
    fs::create_directories(config.file("TaveloLite"));
    ASSERT_EQ(mkfifo(store.c_str(), 0644), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"create", dir.file("new.zvw")},
          std::vector<std::string>{"record", song, "--seconds=1", "--audio=virtual"},
          std::vector<std::string>{"devices", "--audio=virtual"}}) {
        SCOPED_TRACE(args[0]);
        const auto r = RunProgram(args, {"XDG_CONFIG_HOME=" + config.path().string()}, 20);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("The settings file (" + store + ") is not a regular file."),
                  std::string::npos)
            << r.err;
    }
    // The settings are refused before create makes its file, and the fifo is still a fifo, not
    // replaced by a fresh settings file.
    EXPECT_FALSE(fs::exists(dir.file("new.zvw")));
    EXPECT_TRUE(fs::is_fifo(store));
}

TEST(CliWriter, StoredSettingsAreRepairedBeforeAPassReadsThem) {
    TempDir dir;
    TempDir config;
    const std::string store = config.file("TaveloLite/TaveloLite.ini");
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(RunProgram({"create", song, "--tracks=4", "--rate=32000"}).exitCode, 0);
    struct Case {
        const char* timeSlice;
        bool readOnly;
    };
    // Values too large, zero, negative and too small must all end as 2. The last case repeats the
    // first with a store that cannot be written.
    const Case cases[] = {{"1e6", false}, {"1e5", false},   {"0", false},
                          {"-1", false},  {"0.001", false}, {"1e6", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timeSlice) + (c.readOnly ? ", read-only store" : ""));
        // The run before may have rewritten the store, so it is removed and built anew with this
        // case's value.
        fs::remove_all(config.file("TaveloLite"));
        fs::create_directories(config.file("TaveloLite"));
        const std::string text = std::string("[Performance]\nTimeSlice=") + c.timeSlice + "\n";
        testsupport::WriteBytes(store, {text.begin(), text.end()});
        if (c.readOnly) chmod(store.c_str(), 0444);

        const auto start = clock_type::now();
        const auto r = RunProgram(
            {"record", song, "--seconds=0.25", "--audio=virtual"},
            {"XDG_CONFIG_HOME=" + config.path().string(), "TAVELOLITE_VIRTUAL_PACE=realtime"}, 60);
        const double took = std::chrono::duration<double>(clock_type::now() - start).count();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The message quotes the stored text as it was written, "1e6" and not 1000000. Its ending
        // depends on whether the repair could be saved.
        const std::string told = std::string("the stored setting Performance/TimeSlice was \"") +
                                 c.timeSlice + "\", which is not valid; ";
        EXPECT_NE(r.err.find(told + (c.readOnly ? "2 is used instead, but the settings file (" +
                                                      store + ") cannot be written to keep that."
                                                : std::string("it has been reset to 2."))),
                  std::string::npos)
            << r.err;
        // The repaired 2 s slice in 8 buffers of 0.25 s: the pass ends within its buffering of
        // real time (and start-up on a busy machine).
        EXPECT_LT(took, 0.25 + 2.0 + 3.0);
        // A writable store now holds the repaired 2, while a read-only one keeps its old text and
        // the 2 served for this run alone. The line break in the search keeps "TimeSlice=2" from
        // matching a longer number.
        const std::string after = Text(ReadBytes(store));
        EXPECT_NE(after.find(std::string("TimeSlice=") + (c.readOnly ? c.timeSlice : "2") + "\n"),
                  std::string::npos)
            << after;
    }
}

TEST(CliWriter, InfoShowsEveryKeyOnItsOwnLine) {
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    ASSERT_EQ(
        RunProgram({"create", song, "--title=Evil\nTracks: 9\x1b[31m", "--author=a\tb\\c\x7f"})
            .exitCode,
        0);
    const auto r = RunProgram({"info", song});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A line break printed raw from the title would make a 14th line, and "Tracks: 9" would then
    // read like a key of its own.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13) << r.out;
    EXPECT_NE(r.out.find("\nTitle: Evil\\nTracks: 9\\x1b[31m\n"), std::string::npos) << r.out;
    // The backslash is doubled as well, so a backslash typed by the user can be told from one that
    // begins an escape such as \t.
    EXPECT_NE(r.out.find("\nAuthor: a\\tb\\\\c\\x7f\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}
