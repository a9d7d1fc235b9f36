/*
 * Writes real recording files into temporary directories and checks them byte by byte, or by
 * loading them into a second engine that shares no memory with the first. An empty recording is a
 * header of 1354 bytes, but sound is counted from byte 3000, so a file of n frames is made with a
 * length of 3000 + n * 2 * tracks. Creating and erasing report a failure through FileProblem(),
 * checking a header through LastHeaderCheck(), and updating a header through a message to the
 * host. The failure tests compare the whole file before and after, as a refused operation must not
 * change a byte.
 */
#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvUndoJournal.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Reads a little-endian value: 44 AC 00 00 gives 44100. The top byte is made unsigned before its
// shift, since a byte of 80 or more shifted by 24 does not fit a signed int. The range is not
// checked, so callers make sure of the length first.
std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// FF FF makes 65535, which becomes -1 as a 16-bit value; that is how a setting that is on is
// stored.
std::int16_t Int16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

TEST(RecordingFile, CreateWritesTheSettingsAndLoadReadsThemBack) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(dir.file("take.zvw"));
    e.setNoOfTracks(3);
    e.setSampleRate(44100);
    e.setRecordMode(1);
    e.setTitle("  My Song  ");
    e.setAuthor("Someone");
    e.setProtectTab(true);
    e.setTrackPlaybackPan(3, -20);
    e.setTrackPlaybackVolume(2, 100);
    e.setTrackRecordSetting(1, false);
    // Settings exist for 64 tracks whatever the recording's own count, so the last one must
    // survive in a recording of three.
    e.setTrackPlaybackSetting(64, true);
    ASSERT_TRUE(e.CreateFile());
    // The frame size is in samples, one for each track, not in bytes.
    EXPECT_EQ(e.FrameSize(), 3);

    const auto b = ReadBytes(dir.file("take.zvw"));
    ASSERT_EQ(b.size(), 1354u);
    EXPECT_TRUE(std::equal(e.Signature().begin(), e.Signature().end(), b.begin()));
    EXPECT_EQ(Int32At(b, 20), 3);
    EXPECT_EQ(Int32At(b, 24), 44100);
    EXPECT_EQ(Int32At(b, 32), 176400) << "buffer words before any pass";
    EXPECT_EQ(Int32At(b, 36), 1);
    EXPECT_EQ(Int32At(b, 44), 3);
    EXPECT_EQ(Int32At(b, 48), 0);
    // The title goes into the file with its leading spaces; they are gone only when it is read
    // back below.
    EXPECT_EQ(b[72], ' ');
    EXPECT_EQ(b[74], 'M');
    // Volumes are 32-bit values from byte 584 and pans from byte 840, so track t is at the base
    // plus 4 * (t - 1): track 2 at 588 for the volume, track 3 at 848 for the pan.
    EXPECT_EQ(Int32At(b, 584 + 4), 100);
    EXPECT_EQ(Int32At(b, 840 + 8), -20);
    // Record settings are 16-bit values from byte 1096 and playback settings from 1224, with 0 for
    // off and -1 for on. Track 64 is at 1224 + 2 * 63 = 1350.
    EXPECT_EQ(Int16At(b, 1096), 0);
    EXPECT_EQ(Int16At(b, 1098), -1);
    EXPECT_EQ(Int16At(b, 1224 + 126), -1);
    // The protect tab takes the last two bytes of the header, 1352 and 1353.
    EXPECT_EQ(Int16At(b, 1352), -1);
    // A file that holds a header and no sound counts as new.
    EXPECT_TRUE(e.NewFile());

    ZvWaveMultitrack f(&host);
    f.setRecordingFileName(dir.file("take.zvw"));
    int tracks = -1;
    ASSERT_TRUE(f.ValidateHeader(tracks));
    EXPECT_EQ(tracks, 3);
    ASSERT_TRUE(f.LoadWaveFileHeader());
    EXPECT_EQ(f.NoOfTracks(), 3);
    EXPECT_EQ(f.SampleRate(), 44100);
    EXPECT_EQ(f.RecordMode(), 1);
    EXPECT_EQ(f.Title(), "My Song");
    EXPECT_EQ(f.Author(), "Someone");
    EXPECT_TRUE(f.ProtectTab());
    EXPECT_EQ(f.TrackPlaybackPan(3), -20);
    EXPECT_EQ(f.TrackPlaybackVolume(2), 100);
    EXPECT_FALSE(f.TrackRecordSetting(1));
    EXPECT_TRUE(f.TrackPlaybackSetting(64));
    // Track 1 was switched off and track 2 is on from the start, so the first record track is 2
    // and it is the only one.
    EXPECT_EQ(f.FirstRecordTrack(), 2);
    EXPECT_EQ(f.RecordTrackCount(), 1);
    EXPECT_NEAR(f.DateCreated(), e.DateCreated(), 1e-9);

    // Re-creating a recording erases its sound.
    std::filesystem::resize_file(dir.file("take.zvw"), 3000 + 6 * 100);
    // Three tracks take 6 bytes a frame, so the file now holds 100 frames and no longer counts as
    // new.
    EXPECT_FALSE(f.NewFile());
    EXPECT_DOUBLE_EQ(f.FileSizeInSamples(), 100.0);
    ASSERT_TRUE(f.CreateFile());
    EXPECT_EQ(ReadBytes(dir.file("take.zvw")).size(), 1354u);
}

TEST(RecordingFile, ValidateRefusesWhatIsNotARecording) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(dir.file("good.zvw"));
    ASSERT_TRUE(e.CreateFile());
    const auto good = ReadBytes(dir.file("good.zvw"));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HeaderProblem problem;
    };
    // Works on a copy of the good header, so a case breaks only the field it names.
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    // The engine's rate of 32000 is 00 7D 00 00 in the file, so clearing byte 25 makes the rate 0.
    // 513 is 0x0201, so its volume needs two bytes changed, as does the record setting, which goes
    // from FF FF to 1. The file one byte short has 1353 bytes. The text file is reported as short
    // and not for its signature, so the length is judged first.
    const Case cases[] = {
        {"signature byte", with(7, static_cast<std::uint8_t>(good[7] ^ 1)), HeaderProblem::Signature},
        {"track count", with(20, 5), HeaderProblem::TrackCount},
        {"rate", with(25, 0), HeaderProblem::SampleRate},
        {"pan 33 in track 64", with(840 + 252, 33), HeaderProblem::Pan},
        {"volume 513 in track 64", [&] { auto b = with(584 + 252, 0x01); b[584 + 253] = 0x02; return b; }(),
         HeaderProblem::Volume},
        {"record setting 1", [&] { auto b = with(1096, 1); b[1097] = 0; return b; }(), HeaderProblem::RecordSetting},
        {"short file", std::vector<std::uint8_t>(good.begin(), good.end() - 1), HeaderProblem::Short},
        {"text file", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}, HeaderProblem::Short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.file("bad.zvw"), c.bytes);
        // A fresh engine for each case, so the problem found cannot be left over from the case
        // before.
        ZvWaveMultitrack v(&host);
        v.setRecordingFileName(dir.file("bad.zvw"));
        // Starts at a value no check gives, to show that a failure sets it to 0.
        int tracks = 99;
        EXPECT_FALSE(v.ValidateHeader(tracks));
        EXPECT_EQ(tracks, 0);
        EXPECT_EQ(v.LastHeaderCheck().problem, c.problem);
        // 4 is the count an engine starts with. In the track count case the file says 5, and none
        // of that may reach the engine.
        EXPECT_EQ(v.NoOfTracks(), 4) << "the engine is not touched";
    }
    ZvWaveMultitrack missing(&host);
    missing.setRecordingFileName(dir.file("missing.zvw"));
    int tracks = 99;
    EXPECT_FALSE(missing.ValidateHeader(tracks));
    EXPECT_EQ(tracks, 0);
    EXPECT_EQ(missing.LastHeaderCheck().problem, HeaderProblem::Unreadable);
    EXPECT_FALSE(missing.NewFile());
    // Measuring a missing file throws, whereas ValidateHeader and NewFile just answer false. A
    // caller that measures has to be ready for the exception.
    EXPECT_THROW(missing.FileSizeInSamples(), std::system_error);
    EXPECT_TRUE(host.Messages().empty()) << "no message: callers report";
}

TEST(RecordingFile, HeaderUpdateWaitsForTheEndOfAPassAndKeepsTheSound) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    const std::string path = dir.file("song.zvw");
    e.setRecordingFileName(path);
    e.setNoOfTracks(2);
    e.setTitle("Title");
    ASSERT_TRUE(e.CreateFile());
    // Some sound after the header.
    auto bytes = ReadBytes(path);
    // Two tracks take 4 bytes a frame, so this is 10 frames. The fill also covers the gap from
    // 1354 to 3000, which an update must leave alone as well.
    bytes.resize(3000 + 4 * 10, 0x5A);
    WriteBytes(path, bytes);

    e.Stopped = false; // a pass is running
    e.setTrackPlaybackPan(1, 12);
    EXPECT_FALSE(e.UpdateWaveFileHeader());
    // A false answer here means put off, not failed: the update is remembered, and no message goes
    // to the host.
    EXPECT_TRUE(e.HeaderUpdatePending());
    EXPECT_EQ(ReadBytes(path), bytes) << "nothing is written during a pass";

    e.Stopped = true;
    // The pass has to be over first; this call then writes what was put off and clears the mark.
    e.FinishPendingHeaderUpdate();
    EXPECT_FALSE(e.HeaderUpdatePending());
    const auto after = ReadBytes(path);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(Int32At(after, 840), 12);
    // An update writes 88200 here, where CreateFile writes 176400. The recording's rate is 32000,
    // so the figure does not come from the rate.
    EXPECT_EQ(Int32At(after, 32), 2 * 44100) << "buffer length before any pass";
    EXPECT_TRUE(std::equal(after.begin() + 72, after.begin() + 77, "Title")) << "texts written back as read";
    // From the end of the header onwards, gap and sound must match byte for byte.
    EXPECT_TRUE(std::equal(after.begin() + 1354, after.end(), bytes.begin() + 1354)) << "sound untouched";
    EXPECT_TRUE(host.Messages().empty());
}

TEST(RecordingFile, HeaderUpdateOnAReadOnlyOrDeletedFileSaysSo) {
    TempDir dir;
    ZvNullHost host;
    const std::string path = dir.file("song.zvw");
    for (const char* how : {"read-only", "deleted"}) {
        SCOPED_TRACE(how);
        // Both rounds share the host, so the message of the first would otherwise be counted in
        // the second.
        host.ClearMessages();
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        // Each round needs a file of its own making, as the round before ends with the file
        // removed.
        ASSERT_TRUE(e.CreateFile());
        const auto before = ReadBytes(path);
        if (std::string(how) == "read-only")
            ::chmod(path.c_str(), 0444);
        else
            std::filesystem::remove(path);
        // This changes only the engine; the file learns of it through the update that follows.
        e.setTrackPlaybackVolume(1, 0);
        EXPECT_FALSE(e.UpdateWaveFileHeader());
        ASSERT_EQ(host.Messages().size(), 1u);
        EXPECT_EQ(host.Messages()[0],
                  "Cannot update the recording file header (" + path +
                      "). The file may have been moved, deleted or be read-only. Any changes you have just "
                      "made to the configuration will not be restored when you next open the file.");
        EXPECT_EQ(e.TrackPlaybackVolume(1), 0) << "the engine keeps its settings";
        if (std::string(how) == "read-only") {
            EXPECT_EQ(ReadBytes(path), before);
            ::chmod(path.c_str(), 0644);
            std::filesystem::remove(path);
        } else {
            // An update may only write into a file that exists. Creating one here would leave a
            // header with no sound where the recording used to be.
            EXPECT_FALSE(std::filesystem::exists(path)) << "not re-created";
        }
    }
}

TEST(RecordingFile, FramesFollowFromTheFileLength) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(dir.file("four.zvw"));
    ASSERT_TRUE(e.CreateFile());
    // Four tracks of 2 bytes make 8 bytes a frame.
    std::filesystem::resize_file(dir.file("four.zvw"), 3000 + 8 * 44100);
    EXPECT_DOUBLE_EQ(e.FileSizeInSamples(), 44100.0);
    std::filesystem::resize_file(dir.file("four.zvw"), 3000 + 8 * 44100 + 4);
    // The 4 extra bytes are half a frame: 4 / 8 = 0.5. The length is not rounded, so callers that
    // need a whole frame must round it themselves.
    EXPECT_DOUBLE_EQ(e.FileSizeInSamples(), 44100.5) << "a partial frame shows as a fraction";
}

TEST(RecordingFile, EraseReplacesTheRecordingWithAnEmptyOneOfTheSameSettings) {
    TempDir dir;
    ZvNullHost host;
    const std::string path = dir.file("take.zvw");
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(path);
    e.setNoOfTracks(2);
    e.setSampleRate(22050);
    e.setTitle("First Take");
    e.setAuthor("Ann");
    e.setTrackPlaybackPan(2, 17);
    e.setTrackPlaybackVolume(1, 99);
    e.setTrackRecordSetting(2, true);
    // Made anew, it gets what any new file of the user's gets.
    const mode_t mask = ::umask(027);
    // The mask belongs to the whole process, so it is put back right after the call, before an
    // assertion can leave the test.
    const bool created = e.CreateFile();
    ::umask(mask);
    ASSERT_TRUE(created) << e.FileProblem();
    struct stat made {};
    ASSERT_EQ(::stat(path.c_str(), &made), 0);
    // 0666 with the bits of 027 taken away is 0640.
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    std::filesystem::resize_file(path, 3000 + 4 * 5000);
    // Unlike the 0640 the file was created with, this lets others read but not the group, so
    // finding it after the erase shows it was taken from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

    ASSERT_TRUE(e.EraseFile()) << e.FileProblem();
    // A success leaves the problem text empty.
    EXPECT_EQ(e.FileProblem(), "");
    EXPECT_EQ(std::filesystem::file_size(path), 1354u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "who may read and write it is kept";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
    // A second engine reads the settings from the file, as the first would still have them in
    // memory.
    ZvWaveMultitrack f(&host);
    f.setRecordingFileName(path);
    ASSERT_TRUE(f.LoadWaveFileHeader());
    EXPECT_EQ(f.NoOfTracks(), 2);
    EXPECT_EQ(f.SampleRate(), 22050);
    EXPECT_EQ(f.Title(), "First Take");
    EXPECT_EQ(f.Author(), "Ann");
    EXPECT_EQ(f.TrackPlaybackPan(2), 17);
    EXPECT_EQ(f.TrackPlaybackVolume(1), 99);
    EXPECT_TRUE(f.TrackRecordSetting(2));
    EXPECT_FALSE(f.ProtectTab());
}

// A recording that cannot be erased stays exactly as it was, and the sentence says which file
// and why.
TEST(RecordingFile, EraseThatCannotBeDoneLeavesTheRecordingAsItWas) {
    struct Case {
        const char* name;
        std::string says;
    };
    // The full disk is imitated by a limit on file size, so the reason to expect is EFBIG and not
    // the one for a full device.
    const Case cases[] = {
        {"protected", "it is write protected"},
        {"in use", "is already being written"}, // here by another engine of this program
        {"full disk", std::strerror(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ZvNullHost host;
        const std::string path = dir.file("take.zvw");
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.setNoOfTracks(1);
        // The name is compared as text; comparing two plain character pointers would compare
        // addresses.
        e.setProtectTab(c.name == std::string("protected"));
        ASSERT_TRUE(e.CreateFile());
        // One track takes 2 bytes a frame, so this is 777 frames of sound to lose.
        std::filesystem::resize_file(path, 3000 + 2 * 777);
        const auto before = ReadBytes(path);
        // Starts true, so only an EraseFile that answers false can satisfy the check below.
        bool erased = true;
        if (c.name == std::string("in use")) {
            // The lock is held while EraseFile runs, as if another engine were recording.
            ZvWriterLock other;
            ASSERT_TRUE(other.Take(path));
            erased = e.EraseFile();
        } else if (c.name == std::string("full disk")) {
            // 1000 bytes is less than the 1354 of a header, so the replacement cannot be
            // completed.
            testsupport::FileSizeLimit limit(1000);
            erased = e.EraseFile();
        } else {
            erased = e.EraseFile();
        }
        EXPECT_FALSE(erased);
        EXPECT_EQ(ReadBytes(path), before);
        const std::string& m = e.FileProblem();
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // text begins with these words.
        EXPECT_EQ(m.rfind("Cannot erase the recording file " + path + ": ", 0), 0u) << m;
        EXPECT_NE(m.find(c.says), std::string::npos) << m;
        EXPECT_TRUE(m.ends_with("The recording is as it was.")) << m;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary file is left";
    }
}

// New over an existing recording replaces it only once the new one is complete: one that
// cannot be made leaves the old recording whole; one that can takes the old one's journals away.
TEST(RecordingFile, ARecordingMadeAnewOverAnotherKeepsItUntilItIsComplete) {
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "room enough");
        TempDir dir;
        ZvNullHost host;
        const std::string path = dir.file("take.zvw");
        ZvWaveMultitrack e(&host);
        e.setRecordingFileName(path);
        e.setNoOfTracks(2);
        ASSERT_TRUE(e.CreateFile());
        std::filesystem::resize_file(path, 3000 + 4 * 5000);
        // The content does not matter, since the checks ask only whether the journal is still
        // there.
        WriteBytes(UndoJournalPath(path), {1, 2, 3});
        const auto before = ReadBytes(path);
        bool made = false;
        if (fullDisk) {
            testsupport::FileSizeLimit limit(1000);
            made = e.CreateFile();
        } else {
            made = e.CreateFile();
        }
        EXPECT_EQ(made, !fullDisk);
        if (fullDisk) {
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(e.FileProblem(), "Cannot create the recording file " + path + ": " +
                                           std::strerror(EFBIG) + ".");
            // The journal belongs to the old recording, so it has to stay as long as that
            // recording does.
            EXPECT_TRUE(std::filesystem::exists(UndoJournalPath(path)));
        } else {
            EXPECT_EQ(std::filesystem::file_size(path), kWaveFileHeaderSize);
            EXPECT_FALSE(std::filesystem::exists(UndoJournalPath(path)));
        }
        const auto files = std::distance(std::filesystem::directory_iterator(dir.path()),
                                         std::filesystem::directory_iterator());
        // After a failure the recording and its journal remain, which makes 2; after a success
        // only the new recording does.
        EXPECT_EQ(files, fullDisk ? 2 : 1) << "no temporary file is left";
    }
}

TEST(RecordingFile, ARecordingThatCannotBeCreatedSaysWhy) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    // The directory "missing" is not made, so the system's answer is ENOENT.
    const std::string path = dir.file("missing/take.zvw");
    e.setRecordingFileName(path);
    EXPECT_FALSE(e.CreateFile());
    EXPECT_EQ(e.FileProblem(), "Cannot create the recording file " + path + ": " +
                                   std::strerror(ENOENT) + ".");
    EXPECT_FALSE(e.EraseFile());
    // The erase puts its own text in place of the one from CreateFile. Only the beginning is
    // compared, which leaves the reason open.
    EXPECT_EQ(e.FileProblem().rfind("Cannot erase the recording file " + path + ": ", 0), 0u);
}
