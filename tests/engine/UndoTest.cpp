// Undo of the last take through the engine, at the virtual devices' fast pace: every kind of
// take (and an import) put back byte for byte, given back, and taken back again; the journal
// written ahead of the blocks; an undo left half done finished by the next command and keeping
// passes away.

#include "engine/ZvImport.h"
#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvUndoJournal.h"

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>

using audiotest::ScopedEnv;
using namespace passtest;
using testsupport::ReadBytes;
namespace fs = std::filesystem;

namespace {

// One rate serves the song, the imported WAV and the seconds in the messages, so changing it
// shifts the buffer sizes worked out below and every length TakeText expects.
constexpr int kRate = 22050;
// 0.25 s in 8 buffers at 22050 Hz: 689 frames a buffer, blocks of 1378.
void Settings(ZvWaveMultitrack& e) {
    e.setTimeSlice(0.25f);
    e.setNoOfBuffers(8);
    e.setBlockSize(2);
}

// Chooses the way Take goes: an overdub runs through the Overdub helper, a recording pass through
// RecordWave, an import through ImportAudioFile.
enum class Kind { Overdub, Record, Import };

// One take and the recording it meets. A zero means "not given": Take turns a zero start into
// frame 1 and a zero stop into the largest 32-bit number.
struct TakeCase {
    const char* name;
    Kind kind;
    std::initializer_list<int> tracks;
    std::int64_t songFrames; // 0: an empty recording
    std::int64_t start;      // 0: from the start, positioning off
    std::int64_t stop;       // an overdub's stop position (0: none)
    std::int64_t frames;     // what a recording pass records (at least), or an import
};

// The order matters: the tests further down pick rows 0, 1 and 2 by index and rely on their tracks
// and positions. Add new rows at the end.
const TakeCase kTakes[] = {
    {"overdub of one track from the start", Kind::Overdub, {3}, 20000, 0, 9000, 0},
    {"overdub of two tracks from the start to the end", Kind::Overdub, {3, 4}, 20000, 0, 0, 0},
    {"overdub of one track from the middle", Kind::Overdub, {2}, 20000, 7001, 15000, 0},
    {"overdub of two tracks from the middle, its stop past the end",
     Kind::Overdub,
     {1, 2},
     20000,
     12345,
     40000,
     0},
    {"recording pass from the middle over sound, running past the end",
     Kind::Record,
     {3},
     20000,
     15001,
     0,
     12000},
    {"recording pass over the start of a recording holding sound",
     Kind::Record,
     {1, 2},
     20000,
     0,
     0,
     5000},
    {"first take into an empty recording", Kind::Record, {1, 2}, 0, 0, 0, 6000},
    {"import of a stereo file into two tracks from the middle, running past the end",
     Kind::Import,
     {2, 4},
     20000,
     15001,
     0,
     40000},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TakeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the take; answers the pass's result.
bool Take(Song& song, const TakeCase& c) {
    ZvWaveMultitrack& e = song.engine;
    song.Record(c.tracks);
    Settings(e);
    // Either end is enough to switch positioning on. The first row gives only a stop, so it plays
    // from frame 1 to frame 9000; the second gives neither and runs with positioning off.
    e.setPositioningOn(c.start > 0 || c.stop > 0);
    e.setPositionStartFrame(c.start > 0 ? c.start : 1);
    e.setPositionStopFrame(c.stop > 0 ? c.stop : 2147483647);
    if (c.kind == Kind::Import) {
        const std::vector<int> into(c.tracks);
        const std::string wav = song.dir.file("import.wav");
        SF_INFO info{};
        info.channels = static_cast<int>(into.size());
        info.samplerate = kRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(c.frames) * into.size());
        // The narrowing makes the values wrap, so 40000 stereo frames run 7, 38, 69 and on through
        // the whole 16-bit range. As 31 is odd, the pattern repeats only after 65536 samples, and
        // sound put in the wrong place would show.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 31 + 7);
        SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        // ASSERT_NE would not compile here, as it returns without a value from a function that
        // answers bool; hence the expectation followed by a plain return.
        if (!f) return false;
        sf_writef_short(f, samples.data(), c.frames);
        // Closing finishes the WAV header and flushes the samples, so it has to come before the
        // import opens the same path.
        sf_close(f);
        // The third value is the track for the right channel, 0 when the case names a single
        // track. Frames count from 1, so a start of 0 becomes 1.
        const ZvImportResult r = ImportAudioFile(
            e, {wav, into[0], into.size() == 2 ? into[1] : 0, c.start > 0 ? c.start : 1});
        EXPECT_TRUE(r.Ok) << r.Message;
        return r.Ok;
    }
    if (c.kind == Kind::Overdub) {
        Overdub o(song, 2, 60000);
        return o.Run();
    }
    e.setRecordMode(2);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(song.dir, 2, 60000));
    // Two bytes a sample across all tracks of the recording, not only the armed ones: 12000 frames
    // of 4 tracks make 96000 bytes.
    const std::int64_t bytes = c.frames * e.NoOfTracks() * 2;
    // The pass is ended from inside, by dropping Recording once enough bytes are written. The
    // check runs only when the host handles events, so a take can be longer than the case asks,
    // and the tests count with FramesKept instead.
    song.host.onEvents = [&e, bytes] {
        if (e.TotalBytesWritten >= bytes) e.Recording = false;
    };
    e.Recording = true;
    e.Setup();
    const bool ok = e.RecordWave();
    e.Recording = false;
    // The callback holds this take's byte limit; left in place, it would go on judging later
    // passes of the same Song by it.
    song.host.onEvents = nullptr;
    return ok;
}

// Builds the opening of the engine's description of a take. For 11025 frames and "track 3" it
// gives "the take of 0.50 s into track 3 made ". Callers compare it as a prefix, so whatever
// follows "made " goes unchecked.
std::string TakeText(std::int64_t frames, const std::string& tracks) {
    char s[64];
    std::snprintf(s, sizeof s, "the take of %.2f s into ", static_cast<double>(frames) / kRate);
    return s + tracks + " made ";
}

} // namespace

class UndoTake : public ::testing::TestWithParam<TakeCase> {};

// Keeps the whole file from before and after the take as two references, then holds every undo and
// redo against them, together with the message, the reported state and the journal files on disk.
TEST_P(UndoTake, PutsBackEveryByteAndGivesTheTakeBack) {
    const TakeCase& c = GetParam();
    Song song(4, kRate, c.songFrames);
    if (c.songFrames == 0) fs::resize_file(song.path, 1354); // its header alone
    ZvWaveMultitrack& e = song.engine;
    EXPECT_FALSE(e.LastTake().CanUndo) << "nothing to undo before the first take";
    // The recording as the take finds it: its header already holds the take's record tracks.
    song.Record(c.tracks);
    ASSERT_TRUE(e.UpdateWaveFileHeader());
    const auto before = ReadBytes(song.path);

    ASSERT_TRUE(Take(song, c)) << (song.host.Messages().empty() ? "" : song.host.Messages()[0]);
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
    const auto after = ReadBytes(song.path);
    // If the take changed nothing, the comparisons below would hold even for an undo that did
    // nothing.
    ASSERT_NE(after, before);
    ASSERT_GT(e.FramesKept, 0);
    if (c.kind == Kind::Overdub) {
        EXPECT_EQ(after.size(), before.size()) << "an overdub keeps the length";
    }
    // Gives "track 3" for one track and "tracks 3,4" for several, in the order the case lists
    // them.
    std::string tracks;
    for (int t : c.tracks) tracks += (tracks.empty() ? "" : ",") + std::to_string(t);
    tracks = (c.tracks.size() == 1 ? "track " : "tracks ") + tracks;
    const std::string take = TakeText(e.FramesKept, tracks);

    EXPECT_FALSE(fs::exists(UndoJournalPath(song.path) + ".new")) << "nothing left aside";
    ZvLastTake last = e.LastTake();
    EXPECT_TRUE(last.CanUndo);
    EXPECT_FALSE(last.CanRedo);
    EXPECT_EQ(last.Take.rfind(take, 0), 0u) << last.Take;
    EXPECT_EQ(last.Problem, "");

    // Undo, redo, undo: each time the whole file as it was.
    for (const bool redo : {false, true, false}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        const ZvUndoResult r = redo ? e.RedoLastTake() : e.UndoLastTake();
        EXPECT_TRUE(r.Done) << r.Message;
        EXPECT_EQ(r.Message.rfind(std::string(redo ? "Redid " : "Undid ") + take, 0), 0u)
            << r.Message;
        EXPECT_NE(r.Message.find(redo ? "; the recording is as it was after it."
                                      : "; the recording is as it was before it."),
                  std::string::npos)
            << r.Message;
        EXPECT_TRUE(ReadBytes(song.path) == (redo ? after : before)) << "not byte for byte";
        // The two states exclude each other: after an undo only a redo is on offer, after a redo
        // only an undo. The second undo in the loop shows that the redo left a usable undo journal
        // behind.
        last = e.LastTake();
        EXPECT_EQ(last.CanUndo, redo);
        EXPECT_EQ(last.CanRedo, !redo);
        EXPECT_EQ(last.Take.rfind(take, 0), 0u) << last.Take;
        // Only one journal is left beside the recording, nothing aside.
        EXPECT_EQ(fs::exists(UndoJournalPath(song.path)), redo);
        // Each command leaves the journal for the opposite one: an undo leaves the redo journal, a
        // redo leaves the undo journal.
        EXPECT_EQ(fs::exists(RedoJournalPath(song.path)), !redo);
        EXPECT_FALSE(fs::exists(UndoJournalPath(song.path) + ".new"));
        EXPECT_FALSE(fs::exists(RedoJournalPath(song.path) + ".new"));
    }
    // The engine follows the header it put back.
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(e.TrackRecordSetting(t),
                  std::find(c.tracks.begin(), c.tracks.end(), t) != c.tracks.end());
}

INSTANTIATE_TEST_SUITE_P(Takes, UndoTake, ::testing::ValuesIn(kTakes),
                         [](const ::testing::TestParamInfo<TakeCase>& i) {
                             // GoogleTest wants test names that are unique and free of spaces and
                             // punctuation, so only letters and digits are kept. Two rows whose
                             // names differ in punctuation alone would collide.
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

// Runs three takes on one song: one that succeeds, one refused for its position and one whose
// journal cannot be written. After the last two the recording must still equal the bytes the first
// one left.
TEST(Undo, TheJournalReachesTheDiskBeforeTheBlockAndOnlyATakeThatWritesReplacesIt) {
    const TakeCase first = kTakes[0];
    const TakeCase second = kTakes[2];
    Song song(4, kRate, 20000);
    ASSERT_TRUE(Take(song, first));
    const auto afterFirst = ReadBytes(song.path);
    const auto journal = ReadBytes(UndoJournalPath(song.path));

    // A pass refused before it writes (from past the end there is nothing to play along to)
    // takes nothing away.
    TakeCase nothing = second;
    // The song holds 20000 frames, so this start lies 10000 past its end.
    nothing.start = 30000;
    nothing.stop = 0;
    EXPECT_FALSE(Take(song, nothing));
    EXPECT_EQ(ReadBytes(song.path), afterFirst);
    EXPECT_EQ(ReadBytes(UndoJournalPath(song.path)), journal) << "the last take's undo stays";

    // A journal that cannot be put in place stops the take before its first block.
    fs::remove(UndoJournalPath(song.path));
    // A directory with something in it now stands at the journal's path, which a file cannot
    // replace. The real journal had to go first, since a directory cannot be created where a file
    // stands.
    fs::create_directories(UndoJournalPath(song.path) + "/x");
    EXPECT_FALSE(Take(song, second));
    ASSERT_FALSE(song.host.Messages().empty());
    // The message list is not cleared in this test, so only the last entry is sure to belong to
    // this take.
    EXPECT_NE(song.host.Messages().back().find("Overdub stopped: the undo journal (" +
                                               UndoJournalPath(song.path) +
                                               ") could not be written: "),
              std::string::npos)
        << song.host.Messages().back();
    EXPECT_EQ(ReadBytes(song.path), afterFirst) << "no block without its journal";
    fs::remove_all(UndoJournalPath(song.path));
}

// Each round builds the interrupted state afresh and finishes it with the other command, since
// finishing it uses it up.
TEST(Undo, AnUndoLeftHalfDoneIsFinishedByEitherCommandAndKeepsPassesAway) {
    for (const bool thenRedo : {false, true}) {
        SCOPED_TRACE(thenRedo ? "finished by redo" : "finished by undo");
        Song song(4, kRate, 20000);
        ZvWaveMultitrack& e = song.engine;
        // These are the tracks of kTakes[1]; arming them and writing the header first makes the
        // file before the take differ from the one after it only by the take itself.
        song.Record({3, 4});
        ASSERT_TRUE(e.UpdateWaveFileHeader());
        const auto before = ReadBytes(song.path);
        ASSERT_TRUE(Take(song, kTakes[1]));
        const auto after = ReadBytes(song.path);
        const std::string undo = UndoJournalPath(song.path);
        // A completed undo removes this journal, so its bytes are kept to put it back beside the
        // redo journal.
        const auto journal = ReadBytes(undo);
        // Killed once the way back was in place and the recording partly put back: both
        // journals are there, the recording is neither before nor after.
        ASSERT_TRUE(e.UndoLastTake().Done);
        testsupport::WriteBytes(undo, journal);
        auto half = before;
        // Bytes 3000 to 19999 come from after the take, the rest from before it. Both files have
        // the same size because an overdub keeps the length.
        std::copy(after.begin() + 3000, after.begin() + 20000, half.begin() + 3000);
        testsupport::WriteBytes(song.path, half);

        const ZvLastTake last = e.LastTake();
        EXPECT_TRUE(last.Interrupted);
        // Only messages from the refused pass may remain, because the check below reads the first
        // one.
        song.host.ClearMessages();
        EXPECT_FALSE(Take(song, kTakes[0]));
        ASSERT_FALSE(song.host.Messages().empty());
        EXPECT_NE(song.host.Messages()[0].find("is half way through an undo or a redo of its last "
                                               "take, which was interrupted"),
                  std::string::npos)
            << song.host.Messages()[0];
        EXPECT_EQ(ReadBytes(song.path), half) << "a pass writes nothing then";

        // Undo only completes what was interrupted and ends at the state before the take. Redo
        // completes the undo first and then applies the take again, so it ends at the state after
        // it.
        const ZvUndoResult r = thenRedo ? e.RedoLastTake() : e.UndoLastTake();
        EXPECT_TRUE(r.Done) << r.Message;
        EXPECT_EQ(ReadBytes(song.path), thenRedo ? after : before);
        if (thenRedo)
            EXPECT_EQ(r.Message.rfind("The undo that was interrupted has been finished. Redid the "
                                      "take of ",
                                      0),
                      0u)
                << r.Message;
        else
            EXPECT_NE(r.Message.find(", finishing the undo that was interrupted; the recording is "
                                     "as it was before it."),
                      std::string::npos)
                << r.Message;
        EXPECT_EQ(fs::exists(undo), thenRedo);
        EXPECT_EQ(fs::exists(RedoJournalPath(song.path)), !thenRedo);
    }
}
