/*
 * Records from the virtual input device into a temporary recording and checks what the pass leaves
 * in the file, which messages it gives and what it still holds afterwards. Environment variables
 * choose the input sound and the device faults, so they are set before the pass starts. Simple
 * cases ask for a number of blocks; the others set Recording, call Setup and then RecordWave.
 * During such a pass the host's onEvents hook runs, and it can look at the file, disturb it, or
 * end the pass by clearing Recording. The checks rest on one layout: a 1354-byte header, then
 * interleaved 16-bit samples from byte 3000.
 */
#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

using audiotest::ScopedEnv;
using namespace passtest;
using testsupport::ReadBytes;
using testsupport::TempDir;

// SampleAt counts frames from 1 and the input counts from 0, so frame f must hold input sample f -
// 1. A lost, repeated or shifted frame shows at the first place where the two differ. Tracks 3 and
// 4 are not selected and must come out as silence.
TEST(RecordPass, StereoIntoTracksOneAndTwoOfFour) {
    Recorder r(4);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 64000));
    r.Select({1, 2});
    ASSERT_TRUE(r.RecordBlocks(2));
    EXPECT_TRUE(r.engine.Stopped);
    EXPECT_FALSE(r.engine.Interrupted);
    EXPECT_EQ(r.engine.Pass(), nullptr) << "everything the pass held is released";
    EXPECT_TRUE(r.host.Messages().empty());

    // Four 16-bit tracks make 8 bytes a frame, so a block is 16000 * 8 = 128000 bytes. More blocks
    // than the two asked for are allowed, hence a remainder check and a lower bound instead of an
    // exact size.
    const auto file = ReadBytes(r.path);
    ASSERT_EQ((file.size() - 3000) % (16000 * 8), 0u) << "whole blocks only";
    const std::int64_t frames = static_cast<std::int64_t>(file.size() - 3000) / 8;
    ASSERT_GE(frames, 32000);
    for (std::int64_t f = 1; f <= frames; ++f) {
        ASSERT_EQ(SampleAt(file, 4, f, 1), Left(f - 1)) << "frame " << f;
        ASSERT_EQ(SampleAt(file, 4, f, 2), Right(f - 1)) << "frame " << f;
        ASSERT_EQ(SampleAt(file, 4, f, 3), 0) << "frame " << f;
        ASSERT_EQ(SampleAt(file, 4, f, 4), 0) << "frame " << f;
    }
    int tracks = 0;
    EXPECT_TRUE(r.engine.ValidateHeader(tracks));
}

// Selecting track 3 alone does not protect the other tracks: as far as the pass gets, their old
// sound gives way to silence. Beyond that point the old recording must survive.
TEST(RecordPass, OneTrackOverAnExistingRecordingSilencesTheOthersThere) {
    Recorder r(4);
    // An existing recording of 40000 frames in which every sample is 1000.
    auto file = ReadBytes(r.path);
    // Sound starts at byte 3000, so the space behind the header is filled with zeros before the
    // old samples are appended.
    file.resize(3000, 0);
    for (int i = 0; i < 40000 * 4; ++i) {
        // Low byte first: 0x03E8 is 1000.
        file.push_back(0xE8);
        file.push_back(0x03);
    }
    testsupport::WriteBytes(r.path, file);

    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 64000));
    r.Select({3});
    ASSERT_TRUE(r.RecordBlocks(1));
    file = ReadBytes(r.path);
    ASSERT_EQ(file.size(), 3000u + 40000 * 8) << "shorter than the old recording: its length stays";
    // The old recording is 40000 / 16000 = 2.5 blocks long, so a pass of one or two blocks ends
    // inside it and both branches of the loop below are exercised.
    const std::int64_t written = r.engine.TotalBytesWritten / 8;
    ASSERT_GE(written, 16000);
    for (std::int64_t f = 1; f <= 40000; ++f) {
        if (f <= written) {
            ASSERT_EQ(SampleAt(file, 4, f, 1), 0) << f;
            ASSERT_EQ(SampleAt(file, 4, f, 2), 0) << f;
            ASSERT_EQ(SampleAt(file, 4, f, 3), Left(f - 1)) << f;
            ASSERT_EQ(SampleAt(file, 4, f, 4), 0) << f;
        } else {
            ASSERT_EQ(SampleAt(file, 4, f, 3), 1000)
                << "past the recorded stretch the old sound stays: " << f;
        }
    }
}

// Mono input has one sample per frame, and it goes to the first selected track instead of being
// copied to both. The second is still written, as silence. With two tracks a frame is 4 bytes.
TEST(RecordPass, MonoInputWithTwoRecordTracksFillsOnlyTheFirst) {
    Recorder r(2);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 1, 64000));
    r.engine.setRecordMode(1);
    r.Select({1, 2});
    ASSERT_TRUE(r.RecordBlocks(1));
    const auto file = ReadBytes(r.path);
    const std::int64_t frames = static_cast<std::int64_t>(file.size() - 3000) / 4;
    ASSERT_GE(frames, 16000);
    for (std::int64_t f = 1; f <= frames; ++f) {
        ASSERT_EQ(SampleAt(file, 2, f, 1), Left(f - 1)) << f;
        ASSERT_EQ(SampleAt(file, 2, f, 2), 0) << f;
    }
}

// Two buffers of 8000 frames make a block, so the three buffers that arrive hold 24000 frames. The
// first 16000 reach the file and the other 8000 never fill a block, which leaves 3000 + 128000 =
// 131000 bytes.
TEST(RecordPass, StopInsideABlockKeepsOnlyTheWholeBlocks) {
    Recorder r(4);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 64000));
    // The device finishes three buffers and never a fourth: one and a half blocks of input.
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=in@4");
    r.Select({1, 2});
    // The event count keeps the pass running beyond its first block, so that the third buffer can
    // arrive and there is half a block to drop. Clearing Recording is a normal stop, so RecordWave
    // still returns true.
    r.host.onEvents = [&] {
        if (r.engine.TotalBytesWritten > 0 && r.host.events > 30) r.engine.Recording = false;
    };
    r.engine.Recording = true;
    r.engine.Setup();
    ASSERT_TRUE(r.engine.RecordWave());
    const auto file = ReadBytes(r.path);
    ASSERT_EQ(file.size(), 3000u + 16000 * 8) << "the half block is dropped";
    for (std::int64_t f = 1; f <= 16000; ++f) ASSERT_EQ(SampleAt(file, 4, f, 2), Right(f - 1)) << f;
}

// Frame n starts at byte 3000 + (n - 1) * 8, which puts frame 16001 at byte 131000. The position
// moves only the place in the file: the input still begins with its sample 0, hence Left(f -
// 16001).
TEST(RecordPass, FromAPositionTheFirstBlockLandsThere) {
    Recorder r(4);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 64000));
    r.Select({1, 2});
    r.engine.setPositioningOn(true);
    r.engine.setPositionStartFrame(16001);
    ASSERT_TRUE(r.RecordBlocks(1));
    const auto file = ReadBytes(r.path);
    ASSERT_GE(file.size(), 3000u + 16000 * 8 * 2);
    // The range begins right behind the header and covers the gap up to byte 3000 as well as the
    // 16000 skipped frames.
    EXPECT_TRUE(std::all_of(file.begin() + 1354, file.begin() + 3000 + 16000 * 8, [](auto b) {
        return b == 0;
    })) << "nothing before the position is written";
    for (std::int64_t f = 16001; f < 16001 + 16000; ++f)
        ASSERT_EQ(SampleAt(file, 4, f, 1), Left(f - 16001)) << f;
}

// The pan is changed from inside the pass, at its first event, and must stay in memory until the
// pass ends. A second engine then loads the header, because the first would return -17 from memory
// even if nothing had been written.
TEST(RecordPass, ASettingChangedDuringThePassReachesTheHeaderOnceAtItsEnd) {
    Recorder r(2);
    r.Select({1, 2});
    const auto before = ReadBytes(r.path);
    bool changed = false, headerUntouched = true;
    r.host.onEvents = [&] {
        if (!changed) {
            r.engine.setTrackPlaybackPan(2, -17);
            EXPECT_FALSE(r.engine.UpdateWaveFileHeader()) << "postponed during the pass";
            changed = true;
        }
        const auto now = ReadBytes(r.path);
        // A running flag: one difference seen during the pass fails the test, even if a later look
        // matches again. Only the header is compared, since the sound behind it grows.
        headerUntouched =
            headerUntouched && std::equal(before.begin(), before.begin() + 1354, now.begin());
        if (r.engine.TotalBytesWritten > 0) r.engine.Recording = false;
    };
    r.engine.Recording = true;
    r.engine.Setup();
    ASSERT_TRUE(r.engine.RecordWave());
    EXPECT_TRUE(headerUntouched);
    EXPECT_FALSE(r.engine.HeaderUpdatePending());
    TestHost other;
    ZvWaveMultitrack reader(&other);
    reader.setRecordingFileName(r.path);
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.TrackPlaybackPan(2), -17);
}

TEST(RecordPass, AnInputThatCannotBeOpenedEndsThePassBeforeAnything) {
    Recorder r(2);
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "open-in=2");
    r.Select({1});
    r.engine.Recording = true;
    r.engine.Setup();
    EXPECT_FALSE(r.engine.RecordWave());
    EXPECT_TRUE(r.engine.Stopped);
    EXPECT_EQ(r.engine.Pass(), nullptr) << "the file is closed and dropped";
    ASSERT_EQ(r.host.Messages().size(), 1u);
    // Only the beginning is compared, because the test does not fix the value that follows
    // LastDllError. The 2 is the code the fault variable asked for.
    EXPECT_EQ(r.host.Messages()[0].rfind(
                  "Error In WaveInOpen, rc= 2, MSG= device ID out of range, LastDllError= ", 0),
              0u)
        << r.host.Messages()[0];
    // Still the bare header: the open failed before the file was extended.
    EXPECT_EQ(std::filesystem::file_size(r.path), 1354u);
}

// A directory at the recording's path makes the open fail whatever access rights the user running
// the test has.
TEST(RecordPass, ARecordingFileThatCannotBeOpenedIsSaidBeforeAnySoundIsTaken) {
    Recorder r(2);
    std::filesystem::remove(r.path);
    std::filesystem::create_directory(r.path); // a folder where the file should be
    r.engine.Recording = true;
    r.engine.Setup();
    EXPECT_FALSE(r.engine.RecordWave());
    EXPECT_TRUE(r.engine.Stopped);
    ASSERT_EQ(r.host.Messages().size(), 1u);
    EXPECT_NE(r.host.Messages()[0].find("is not a regular file"), std::string::npos)
        << r.host.Messages()[0];
    EXPECT_NE(r.host.Messages()[0].find(r.path), std::string::npos);
}

// The limit lies at 3000 + 256000 + 64000 = 323000 bytes, so only half of the third block fits.
// The file must nevertheless end at the last whole block, 259000 bytes, and FramesKept must be
// 256000 / 8 = 32000.
TEST(RecordPass, AWriteFailureEndsThePassAndKeepsEveryBlockBefore) {
    Recorder r(4);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 96000));
    r.Select({1, 2});
    r.host.onEvents = [&] {
        if (r.engine.TotalBytesWritten >= 10 * 128000) r.engine.Recording = false; // never reached
    };
    r.engine.Recording = true;
    r.engine.Setup();
    // Declared outside the inner scope so that it can be checked once the limit is gone. The limit
    // must cover the pass and nothing after it.
    bool ok = true;
    {
        // The disk fills up half-way through the third block.
        const testsupport::FileSizeLimit full(3000 + 2 * 128000 + 64000);
        ok = r.engine.RecordWave();
    }

    EXPECT_FALSE(ok);
    EXPECT_TRUE(r.engine.Interrupted);
    ASSERT_EQ(r.host.Messages().size(), 1u);
    EXPECT_NE(r.host.Messages()[0].find(r.path), std::string::npos);
    // EFBIG is the error a write gets when it would exceed the process's file size limit; the
    // message has to carry the system's own text for it.
    EXPECT_NE(r.host.Messages()[0].find(std::strerror(EFBIG)), std::string::npos)
        << r.host.Messages()[0];
    const auto file = ReadBytes(r.path);
    ASSERT_EQ(file.size(), 3000u + 2 * 128000);
    EXPECT_EQ(r.engine.FramesKept, 32000) << "what is in the file, not what was taken";
    int tracks = 0;
    EXPECT_TRUE(r.engine.ValidateHeader(tracks));
    for (std::int64_t f = 1; f <= 32000; ++f) ASSERT_EQ(SampleAt(file, 4, f, 1), Left(f - 1)) << f;
}

// Every case disturbs the file from the event hook once the first block is written. The pass must
// notice before it writes again, say what happened, and count only frames that are still in the
// file.
TEST(RecordPass, AFileChangedUnderThePassEndsItBeforeTheNextBlock) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;
        const char* says;
        std::int64_t kept; // -1: every whole block the file holds
    };
    // Cutting at 3000 + block / 2 leaves 64000 bytes of sound. That is 8000 frames, and they count
    // as kept although they are not a whole block.
    const std::int64_t block = 16000 * 8;
    const Case cases[] = {
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, "was deleted", 0},
        {"replaced",
         [](const std::string& p) {
             // After the rename the path leads to a different file, while a file opened earlier
             // remains the old one. The change can only be noticed by looking at the path again.
             testsupport::WriteBytes(p + ".new", {1, 2, 3});
             std::filesystem::rename(p + ".new", p);
         },
         "was replaced by another file", 0},
        {"truncated to nothing", [](const std::string& p) { std::filesystem::resize_file(p, 0); },
         "was cut short", 0},
        {"cut inside the first block",
         [&](const std::string& p) { std::filesystem::resize_file(p, 3000 + block / 2); },
         "was cut short", 8000},
        {"header zeroed",
         [](const std::string& p) {
             // The sound is written back as it was and the size stays the same, so only the
             // header's content gives this change away.
             auto b = testsupport::ReadBytes(p);
             std::fill(b.begin(), b.begin() + 1354, 0);
             testsupport::WriteBytes(p, b);
         },
         "the header of the recording file", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r(4);
        ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 32000 * 4));
        r.Select({1, 2});
        bool acted = false;
        // Here and in the later reading -1 stands for no file, so the deleted case also shows that
        // the pass did not create the file again.
        std::int64_t sizeAfter = -1;
        r.host.onEvents = [&] {
            if (!acted && r.engine.TotalBytesWritten >= block) {
                c.act(r.path);
                acted = true;
                sizeAfter = std::filesystem::exists(r.path)
                                ? static_cast<std::int64_t>(std::filesystem::file_size(r.path))
                                : -1;
            }
            if (r.engine.TotalBytesWritten >= 6 * block)
                r.engine.Recording = false; // never reached
        };
        r.engine.Recording = true;
        r.engine.Setup();
        EXPECT_FALSE(r.engine.RecordWave());
        EXPECT_TRUE(r.engine.Interrupted);
        ASSERT_TRUE(acted);
        EXPECT_LT(r.engine.TotalBytesWritten, 4 * block) << "no block after the one being taken";
        ASSERT_EQ(r.host.Messages().size(), 1u);
        EXPECT_NE(r.host.Messages()[0].find(c.says), std::string::npos) << r.host.Messages()[0];
        const std::int64_t now = std::filesystem::exists(r.path)
                                     ? static_cast<std::int64_t>(std::filesystem::file_size(r.path))
                                     : -1;
        EXPECT_EQ(now, sizeAfter) << "nothing written after the change";
        // With kept at -1 the count is worked out from the size: two blocks on disk, for example,
        // give (259000 - 3000) / 8 = 32000.
        EXPECT_EQ(r.engine.FramesKept, c.kept >= 0 ? c.kept : (now - 3000) / 8);
    }
}

// The hold belongs to the file, not to one engine: while other has it, r.engine may neither
// record, erase the recording nor change its header. After the release the same engine must be
// able to record, and must not keep the hold for itself.
TEST(RecordPass, ASecondWriterIsRefusedBeforeAnySoundIsTaken) {
    Recorder r(2);
    r.Select({1});
    TestHost otherHost;
    ZvWaveMultitrack other(&otherHost);
    other.setRecordingFileName(r.path);
    ASSERT_TRUE(other.HoldForWriting());
    r.engine.Recording = true;
    r.engine.Setup();
    EXPECT_FALSE(r.engine.RecordWave());
    ASSERT_EQ(r.host.Messages().size(), 1u);
    EXPECT_EQ(r.host.Messages()[0], "Cannot record: the recording file (" + r.path +
                                        ") is already being written by this program.");
    EXPECT_EQ(std::filesystem::file_size(r.path), 1354u);
    // A header change is refused as well, and says why; nor is the recording erased anew.
    const auto before = ReadBytes(r.path);
    EXPECT_FALSE(r.engine.CreateFile());
    EXPECT_EQ(ReadBytes(r.path), before);
    EXPECT_FALSE(r.engine.UpdateWaveFileHeader());
    EXPECT_NE(r.host.Messages().back().find("the file is already being written by this program"),
              std::string::npos);

    other.ReleaseWriting();
    // Old refusals are removed so that a message shown on failure belongs to the pass that
    // follows.
    r.host.ClearMessages();
    EXPECT_TRUE(r.RecordBlocks(1)) << (r.host.Messages().empty() ? "" : r.host.Messages()[0]);
    EXPECT_FALSE(r.engine.HoldsForWriting()) << "the pass let go at its end";
}

// Each case spoils one setting of an otherwise usable recorder, so the refusal comes from that
// setting alone. It must come before anything is changed: no pass, no hold on the file, and a file
// of header size.
TEST(RecordPass, APassRefusesAShapeOrBuffersItCannotHonour) {
    struct Case {
        const char* name;
        std::function<void(ZvWaveMultitrack&)> set;
        const char* says;
    };
    const Case cases[] = {
        {"frame size", [](ZvWaveMultitrack& e) { e.setFrameSize(100); },
         "gives a FrameSize of 100"},
        {"record mode", [](ZvWaveMultitrack& e) { e.setRecordMode(0); }, "gives a RecordMode of 0"},
        {"playback mode", [](ZvWaveMultitrack& e) { e.setPlaybackMode(7); },
         "gives a PlaybackMode of 7"},
        {"time slice", [](ZvWaveMultitrack& e) { e.setTimeSlice(0.0f); }, "a time slice of 0 s"},
        {"huge time slice", [](ZvWaveMultitrack& e) { e.setTimeSlice(1e6f); },
         "more than a pass may hold"},
        {"buffers", [](ZvWaveMultitrack& e) { e.setNoOfBuffers(-3); }, "the number of buffers, -3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r(4);
        r.Select({1, 2});
        c.set(r.engine);
        r.engine.Recording = true;
        r.engine.Setup();
        EXPECT_FALSE(r.engine.RecordWave());
        EXPECT_EQ(r.engine.Pass(), nullptr);
        EXPECT_FALSE(r.engine.HoldsForWriting());
        ASSERT_EQ(r.host.Messages().size(), 1u);
        EXPECT_EQ(r.host.Messages()[0].rfind("Cannot record: ", 0), 0u) << r.host.Messages()[0];
        EXPECT_NE(r.host.Messages()[0].find(c.says), std::string::npos) << r.host.Messages()[0];
        EXPECT_EQ(std::filesystem::file_size(r.path), 1354u);
    }
}

TEST(RecordPass, TheSizeLimitEndsThePassAsAFailureKeepingWhatWasWritten) {
    Recorder r(4);
    ScopedEnv input("TAVELOLITE_VIRTUAL_INPUT", WriteInput(r.dir, 2, 64000));
    r.Select({1, 2});
    // Room for two blocks of 16000 frames below the format's last byte (a sparse file): both
    // were claimed before the third was refused, so the input for both is waited for and kept.
    const std::int64_t lastFrame = (2147483647LL - 3000) / 8;
    // lastFrame rounds down to 268435080, so the pass starts at frame 268403081. Two blocks then
    // end at byte 3000 + 268435080 * 8 = 2147483640, 7 bytes below the limit, which leaves no room
    // for even one more frame.
    r.engine.setPositioningOn(true);
    r.engine.setPositionStartFrame(lastFrame - 2 * 16000 + 1);
    r.host.onEvents = [&] {
        if (r.engine.TotalBytesWritten >= 10 * 128000) r.engine.Recording = false; // never reached
    };
    r.engine.Recording = true;
    r.engine.Setup();
    EXPECT_FALSE(r.engine.RecordWave());
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(r.path));
    EXPECT_LE(size, 2147483647);
    EXPECT_EQ(r.engine.FramesKept, 32000);
    // Counted again from the file size: 268435080 frames less the 268403080 before the start leave
    // 32000. The skipped stretch must not be counted as kept.
    EXPECT_EQ(r.engine.FramesKept, (size - 3000) / 8 - (lastFrame - 2 * 16000))
        << "the frames in the file";
    ASSERT_EQ(r.host.Messages().size(), 1u);
    EXPECT_NE(r.host.Messages()[0].find("largest size a recording can have"), std::string::npos);
}
