// undo and redo through the built program: what info says, the journals that are refused and
// why, and takes, undos and redos killed at random moments, each followed by the command that
// must put the recording exactly where it belongs.

#include "storage/ZvUndoJournal.h"

#include "CliRecordings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <thread>

using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteBytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A recording of known sound, its tracks 3 and 4 selected for recording.
std::string Song(const TempDir& dir, std::int64_t frames, const std::string& name = "song.zvw") {
    const std::string song = dir.file(name);
    clitest::MakeRecording(song, frames);
    EXPECT_EQ(RunProgram({"set", song, "--record=3,4"}).exitCode, 0);
    return song;
}

// The recording and its journals as they are now, and putting them back.
struct State {
    Bytes song;
    std::optional<Bytes> undo, redo;
};
State Save(const std::string& song) {
    State s{ReadBytes(song), {}, {}};
    if (fs::exists(UndoJournalPath(song))) s.undo = ReadBytes(UndoJournalPath(song));
    if (fs::exists(RedoJournalPath(song))) s.redo = ReadBytes(RedoJournalPath(song));
    return s;
}
void Restore(const std::string& song, const State& s) {
    WriteBytes(song, s.song);
    for (const auto& [path, bytes] :
         {std::pair{UndoJournalPath(song), s.undo}, std::pair{RedoJournalPath(song), s.redo}}) {
        fs::remove(path);
        fs::remove(path + ".new");
        if (bytes) WriteBytes(path, *bytes);
    }
}
bool Same(const std::string& song, const State& s) {
    const State now = Save(song);
    return now.song == s.song && now.undo == s.undo && now.redo == s.redo;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs the program to its end, noting when `watch` first appeared: when it begins to change the
// recording.
struct Timing {
    double work = 0;
    double whole = 0;
};
Timing Measure(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& watch, const std::string& output) {
    const auto began = Clock::now();
    const int pid = testsupport::StartProgram(args, env, output);
    Timing t{-1, 0};
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (t.work < 0 && fs::exists(watch)) t.work = Seconds(Clock::now() - began);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    t.whole = Seconds(Clock::now() - began);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0];
    EXPECT_GE(t.work, 0) << watch << " never appeared";
    t.work = std::max(t.work, 0.0);
    return t;
}

// The moment of kill `run` of `runs`: one in each equal part of the program's work, somewhere
// in it (from a little before its work on the recording begins to its end).
double KillMoment(const Timing& t, int run, int runs, std::mt19937& random) {
    const double from = 0.8 * t.work;
    return from + (run + std::uniform_real_distribution<double>(0.0, 1.0)(random)) *
                      (t.whole - from) / runs;
}

// Starts the program, kills it after `delay` (unless it ended first); answers its exit status.
int KillAfter(const std::vector<std::string>& args, const std::vector<std::string>& env,
              double delay, const std::string& output) {
    const int pid = testsupport::StartProgram(args, env, output);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(pid, SIGKILL);
    return testsupport::WaitProgram(pid);
}

} // namespace

TEST(CliUndo, InfoTellsAndEveryJournalThatDoesNotFitIsRefused) {
    TempDir dir(testsupport::MemoryTestRoot());
    const std::string song = Song(dir, 20000);
    const std::string undo = UndoJournalPath(song);
    auto r = RunProgram({"info", song});
    EXPECT_EQ(r.out.find("Undo:"), std::string::npos) << r.out;
    r = RunProgram({"undo", song});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tavelolite undo: Cannot undo: there is no take of " + song + " to undo.\n");
    r = RunProgram({"redo", song});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "tavelolite redo: Cannot redo: there is no undone take of " + song + " to redo.\n");

    ASSERT_EQ(RunProgram({"overdub", song, "--stop=15001", "--audio=virtual"}).exitCode, 0);
    r = RunProgram({"info", song});
    EXPECT_NE(r.out.find("\nUndo: the take of 0.68 s into tracks 3,4 made 20"), std::string::npos)
        << r.out;
    const State taken = Save(song);
    ASSERT_TRUE(taken.undo);
    EXPECT_EQ(fs::path(undo).filename().string(), ".song.zvw.undo") << "hidden, beside it";

    // Another recording of the same shape, made at another moment.
    TempDir other;
    const std::string elsewhere = other.file("song.zvw");
    EXPECT_EQ(
        RunProgram({"create", elsewhere, "--tracks=4", "--rate=22050", "--title=Other"}).exitCode,
        0);
    const Bytes otherRecording = ReadBytes(elsewhere);
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string says;
        // info still offers the undo: it reads the journal's head and end and the recording's
        // length, not every sample (the undo does, before it changes anything).
        bool stillOffered;
    };
    const Case cases[] = {
        {"a journal of another recording",
         [&] {
             WriteBytes(song, otherRecording);
             WriteBytes(undo, *taken.undo);
         },
         "the undo journal (" + undo + ") belongs to another recording; nothing was changed.",
         false},
        {"a byte of the journal changed",
         [&] {
             Bytes j = *taken.undo;
             j[j.size() / 2] ^= 0x01;
             WriteBytes(undo, j);
         },
         "the undo journal (" + undo + ") is damaged (record ", true},
        {"the journal cut short", [&] { fs::resize_file(undo, taken.undo->size() - 100); },
         "the undo journal (" + undo + ") is damaged (", false},
        {"something else in its place", [&] { WriteBytes(undo, Bytes(5000, 'x')); },
         "the undo journal (" + undo + ") is not an undo journal of this program", false},
        {"a sample of the take changed since",
         [&] {
             Bytes s = taken.song;
             s[3000 + 8 * 100 + 4] ^= 0x01; // track 3 of frame 101
             WriteBytes(song, s);
         },
         "the undo journal (" + undo + ") no longer fits " + song +
             ": the recording has been changed since its last take; nothing was changed.",
         true},
        {"the recording cut short since", [&] { fs::resize_file(song, taken.song.size() - 8); },
         "no longer fits " + song + ": the recording has been changed since its last take", false},
        {"a protected recording",
         [&] {
             EXPECT_EQ(RunProgram({"set", song, "--protect=on"}).exitCode, 0);
         },
         "Cannot undo: " + song + " is write protected; nothing was changed.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restore(song, taken);
        c.spoil();
        const State spoilt = Save(song);
        r = RunProgram({"undo", song});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Same(song, spoilt)) << "nothing was changed";
        r = RunProgram({"info", song});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.find("\nUndo: the take") != std::string::npos, c.stillOffered) << r.out;
    }

    // Another program writing the recording: a long take in real time past its end, which
    // replaces the journal, then is killed.
    Restore(song, taken);
    const int pid = testsupport::StartProgram(
        {"record", song, "--start=20001", "--replace", "--seconds=30", "--audio=virtual",
         "--time-slice=0.5"},
        {"TAVELOLITE_VIRTUAL_PACE=realtime"}, dir.file("record.txt"));
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Save(song).undo == taken.undo && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const char* command : {"undo", "redo"}) {
        r = RunProgram({command, song});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(song + " is in use by another program (process " +
                             std::to_string(pid) + ") that is writing it; nothing was changed."),
                  std::string::npos)
            << r.err;
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(testsupport::WaitProgram(pid), 128 + SIGKILL);
    r = RunProgram({"undo", song});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(song), taken.song) << "the earlier take is back";
    r = RunProgram({"info", song});
    EXPECT_NE(r.out.find("\nRedo: the take of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" s into tracks 3,4 made 20"), std::string::npos) << r.out;
}

TEST(CliUndo, ATakeKilledAtAnyMomentIsUndoneExactly) {
    // In memory: the kills are what this shows, not how long the shared disk takes to write
    // through.
    TempDir dir(testsupport::MemoryTestRoot());
    const std::string song = Song(dir, 33075); // 1.5 s
    const State before = Save(song);
    std::mt19937 random(20261215);
    struct Kind {
        const char* name;
        std::vector<std::string> args;
        const char* pace;
        int runs;
    };
    // An overdub over all of it, and a recording pass from its middle that makes it longer.
    const Kind kinds[] = {
        {"overdub", {"overdub", song, "--audio=virtual"}, "fast", 6},
        {"recording",
         {"record", song, "--start=20001", "--replace", "--seconds=1", "--audio=virtual"},
         "fast",
         6},
        {"overdub in real time",
         {"overdub", song, "--audio=virtual", "--seconds=0.6", "--time-slice=0.25", "--buffers=8",
          "--block-size=1"},
         "realtime",
         3},
        {"recording in real time",
         {"record", song, "--start=20001", "--replace", "--seconds=0.6", "--audio=virtual", "--time-slice=0.25",
          "--buffers=8", "--block-size=1"},
         "realtime",
         3},
    };
    int undone = 0, nothing = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::vector<std::string> env{std::string("TAVELOLITE_VIRTUAL_PACE=") + k.pace};
        // When the take writes its first block and when it ends, here and now.
        Restore(song, before);
        const Timing t = Measure(k.args, env, UndoJournalPath(song), dir.file("take.txt"));
        for (int run = 0; run < k.runs; ++run) {
            const double delay = KillMoment(t, run, k.runs, random);
            SCOPED_TRACE("killed after " + std::to_string(delay) + " s of " +
                         std::to_string(t.whole));
            Restore(song, before);
            KillAfter(k.args, env, delay, dir.file("take.txt"));
            const auto r = RunProgram({"undo", song});
            if (r.exitCode == 0) {
                ++undone;
            } else {
                // Killed before its first block: nothing to undo, and nothing changed.
                EXPECT_EQ(r.err, "tavelolite undo: Cannot undo: there is no take of " + song +
                                     " to undo.\n");
                ++nothing;
            }
            EXPECT_TRUE(ReadBytes(song) == before.song) << r.out << r.err;
        }
    }
    EXPECT_GT(undone, 9) << "the kills fell in the takes (" << nothing << " before any block)";
}

TEST(CliUndo, AnUndoOrRedoKilledAtAnyMomentIsFinishedByRunningItAgain) {
    // On the disk, whose syncs give the kills time to fall while the recording is half done.
    TempDir dir;
    const std::string song = Song(dir, 22050 * 4);
    const State before = Save(song);
    ASSERT_EQ(RunProgram({"overdub", song, "--audio=virtual", "--time-slice=2", "--block-size=2"})
                  .exitCode,
              0);
    const State after = Save(song);
    // When the way back of each is in place (the recording is about to change) and when it
    // ends, here and now.
    const Timing undoing = Measure({"undo", song}, {}, RedoJournalPath(song), dir.file("undo.txt"));
    const State undone = Save(song);
    ASSERT_EQ(undone.song, before.song);
    const Timing redoing = Measure({"redo", song}, {}, UndoJournalPath(song), dir.file("redo.txt"));
    ASSERT_EQ(ReadBytes(song), after.song);

    std::mt19937 random(1215);
    int halfDone = 0;
    for (int run = 0; run < 12; ++run) {
        const bool redo = run % 2 == 1;
        const State& from = redo ? undone : after;
        const Bytes& to = redo ? after.song : before.song;
        const double delay = KillMoment(redo ? redoing : undoing, run / 2, 6, random);
        SCOPED_TRACE(std::string(redo ? "redo" : "undo") + " killed after " +
                     std::to_string(delay) + " s");
        Restore(song, from);
        const char* command = redo ? "redo" : "undo";
        KillAfter({command, song}, {}, delay, dir.file("killed.txt"));
        const State killed = Save(song);
        if (killed.undo && killed.redo) {
            ++halfDone;
            EXPECT_NE(RunProgram({"info", song}).out.find("\nUndo: interrupted half way"),
                      std::string::npos);
        }
        // Either the state before or the state after; run again, the state after.
        EXPECT_TRUE(killed.song == from.song || killed.song == to || (killed.undo && killed.redo));
        const auto r = RunProgram({command, song});
        if (r.exitCode != 0) {
            EXPECT_NE(r.err.find(redo ? "has not been undone" : "has been undone already"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(ReadBytes(song) == to) << r.out << r.err;
        EXPECT_NE(fs::exists(UndoJournalPath(song)), fs::exists(RedoJournalPath(song)))
            << "one journal is left";
    }
    std::printf("%d of 12 kills left an undo or a redo half done\n", halfDone);
}
