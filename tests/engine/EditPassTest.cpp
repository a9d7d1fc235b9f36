// The edit pass (overdub) on the virtual devices at fast pace: the input lands in the record
// tracks frame by frame, the other tracks keep their samples and are heard as the reference
// mix says, and only what was read (and lies before the stop position) is written back.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using audiotest::ScopedEnv;
using mixref::TrackMix;
using namespace passtest;

namespace {

// 0.1 s at 44100 Hz in 8 buffers: 551 frames a buffer.
constexpr std::int64_t kEditBuffer = 551;

void ShortBuffers(Song& song) {
    song.engine.setTimeSlice(0.1f);
    song.engine.setNoOfBuffers(8);
    song.engine.setBlockSize(2);
}

} // namespace

struct EditCase {
    int tracks;
    int recordMode, playbackMode;
    std::vector<int> record;
    std::vector<TrackMix> mix;
    std::int64_t frames;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.tracks << " tracks, " << (c.recordMode == 1 ? "mono" : "stereo") << " input, "
        << (c.playbackMode == 1 ? "mono" : "stereo") << " playback, " << c.record.size()
        << " record tracks";
}

class EditPass : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditPass, RecordsTheInputFrameByFrameWhileTheOtherTracksPlay) {
    const EditCase& c = GetParam();
    Song song(c.tracks, 44100, c.frames);
    song.Set(c.mix);
    for (int t = 1; t <= c.tracks; ++t)
        song.engine.setTrackRecordSetting(t, std::find(c.record.begin(), c.record.end(), t) !=
                                                 c.record.end());
    song.engine.setPlaybackMode(c.playbackMode);
    Overdub o(song, c.recordMode, c.frames + 10000);
    ShortBuffers(song);
    ASSERT_TRUE(o.Run());
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_FALSE(song.engine.Playing);
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_EQ(song.engine.Pass(), nullptr);
    EXPECT_EQ(o.FirstWrongFrame(1, c.frames + 1), 0);

    // Heard in the input's format, whatever the playback mode; whole buffers of 551 frames.
    const std::int64_t played = (c.frames + kEditBuffer - 1) / kEditBuffer * kEditBuffer;
    const auto got = ReadSamples(o.output);
    const auto want = o.Heard(0, c.frames, played);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(FirstDifference(got, want), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EditPass,
    ::testing::Values(
        // Track 3 is selected for playback as well: it is recorded, not heard.
        EditCase{4,
                 2,
                 2,
                 {3},
                 {{-32, 0, true}, {10, 56, true}, {0, 0, true}, {32, 200, true}},
                 6 * 1102 + 700},
        // Stereo input into tracks 1 and 4 while the playback mode is mono: heard in stereo.
        EditCase{
            4, 2, 1, {1, 4}, {{0, 0, true}, {-3, 0, true}, {3, 0, true}, {0, 0, false}}, 4 * 1102},
        // Mono input into track 2 while the playback mode is stereo: heard in mono.
        EditCase{2, 1, 2, {2}, {{-32, 0, true}, {32, 0, true}}, 3 * 1102 + 1}));

TEST(EditPassPositions, OnlyTheFramesFromTheStartToJustBeforeTheStopChange) {
    Song song(4, 44100, 20000);
    song.Record({1, 2});
    Overdub o(song, 2, 20000);
    ShortBuffers(song);
    song.engine.setPositioningOn(true);
    // The stop falls inside the third block: that block is written up to it.
    const std::int64_t start = 2000, stop = 2000 + 5 * kEditBuffer + 123;
    song.engine.setPositionStartFrame(start);
    song.engine.setPositionStopFrame(stop);
    ASSERT_TRUE(o.Run());
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_EQ(o.FirstWrongFrame(start, stop), 0);
    const auto got = ReadSamples(o.output);
    const auto want = o.Heard(start - 1, stop - start, 6 * kEditBuffer);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(FirstDifference(got, want), -1);
}

TEST(EditPassStop, KeepsOnlyTheBlocksWhoseLastBufferWasRecorded) {
    Song song(4, 44100, 20000);
    song.Record({2});
    Overdub o(song, 2, 20000);
    ShortBuffers(song);
    // The input finishes three buffers and never a fourth: one block and a half.
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=in@4");
    song.host.onEvents = [&] {
        if (song.engine.TotalBytesWritten > 0 && song.host.events > 30) song.engine.Playing = false;
    };
    ASSERT_TRUE(o.Run());
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_EQ(song.engine.TotalBytesWritten, 2 * kEditBuffer * 4 * 2);
    EXPECT_EQ(o.FirstWrongFrame(1, 2 * kEditBuffer + 1), 0);
}

TEST(EditPassDevices, AnInputThatCannotBeOpenedLetsTheOutputGo) {
    Song song(2, 44100, 5000);
    song.Record({1});
    const auto before = testsupport::ReadBytes(song.path);
    Overdub o(song, 2, 5000);
    ShortBuffers(song);
    {
        ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "open-in=2");
        EXPECT_FALSE(o.Run());
    }
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_TRUE(song.engine.Interrupted);
    EXPECT_EQ(song.engine.Pass(), nullptr);
    ASSERT_EQ(song.host.Messages().size(), 1u);
    EXPECT_EQ(
        song.host.Messages()[0].rfind("Error In WaveInOpen, rc= 2, MSG= device ID out of range", 0),
        0u)
        << song.host.Messages()[0];
    EXPECT_EQ(testsupport::ReadBytes(song.path), before);

    song.host.ClearMessages();
    song.engine.Playing = true;
    song.engine.Setup();
    EXPECT_TRUE(song.engine.PlayWave()) << "the output was closed again";
    EXPECT_TRUE(song.host.Messages().empty());
}

TEST(EditPassDevices, WithoutARecordTrackNothingIsOpened) {
    Song song(2, 44100, 5000);
    song.Record({});
    const auto before = testsupport::ReadBytes(song.path);
    Overdub o(song, 2, 5000);
    ShortBuffers(song);
    EXPECT_FALSE(o.Run());
    ASSERT_EQ(song.host.Messages().size(), 1u);
    EXPECT_EQ(song.host.Messages()[0],
              "Cannot overdub: no track of the recording is selected for recording.");
    EXPECT_EQ(testsupport::ReadBytes(song.path), before);
}

TEST(EditPassFallingBehind, InputWithNoBufferReadForItIsDroppedCountedAndTold) {
    Song song(4, 44100, 20000);
    song.Record({3});
    Overdub o(song, 2, 40000);
    ShortBuffers(song);
    // Once, everything read and waiting for its input is taken away, as if reading had fallen
    // behind the input: the input that comes meanwhile has nowhere to go.
    bool taken = false;
    song.host.onEvents = [&] {
        ZvPass* p = song.engine.Pass();
        if (taken || !p || song.engine.TotalBytesWritten == 0) return;
        taken = true;
        while (p->LogicalQueue.Count() > 0) {
            p->Logical[p->LogicalQueue.Oldest() - 1].Filled = false;
            p->LogicalQueue.Retire();
        }
    };
    ASSERT_TRUE(o.Run()) << "the pass goes on to the end";
    EXPECT_TRUE(taken);
    EXPECT_FALSE(song.engine.Interrupted);
    const ZvPassDevices& d = song.engine.LastPassDevices();
    EXPECT_EQ(d.Unplaced.count, 1u);
    EXPECT_EQ(d.Unplaced.frames % kEditBuffer, 0u) << "whole input buffers";
    EXPECT_GE(d.Unplaced.frames, static_cast<std::uint64_t>(kEditBuffer));
    EXPECT_TRUE(d.Lost());
    ASSERT_EQ(song.host.Messages().size(), 1u);
    EXPECT_EQ(song.host.Messages()[0], song.engine.DropoutText("Overdub"));
    EXPECT_NE(song.host.Messages()[0].find(
                  " s of input were dropped in 1 dropout because the recording could not "
                  "be read in time. A longer time slice or more buffers (Options) may "
                  "prevent this."),
              std::string::npos)
        << song.host.Messages()[0];
}

// With nothing to play along to an overdub would record nothing: it is refused, and says what
// to use instead.
TEST(EditPassDevices, NothingToPlayAlongToIsRefused) {
    Song empty(2, 44100, 0);
    empty.Record({1});
    const auto emptyBefore = testsupport::ReadBytes(empty.path);
    Overdub none(empty, 2, 5000);
    EXPECT_FALSE(none.Run());
    EXPECT_EQ(empty.host.Messages(),
              (std::vector<std::string>{"Cannot overdub: the recording file (" + empty.path +
                                        ") holds no sound to play along to; use record."}));
    EXPECT_EQ(testsupport::ReadBytes(empty.path), emptyBefore);

    Song song(2, 44100, 5000);
    song.Record({1});
    const auto before = testsupport::ReadBytes(song.path);
    Overdub o(song, 2, 5000);
    song.engine.setPositioningOn(true);
    song.engine.setPositionStartFrame(5001);
    song.engine.setPositionStopFrame(8000);
    EXPECT_FALSE(o.Run());
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_EQ(song.engine.Pass(), nullptr);
    EXPECT_EQ(song.host.Messages(),
              (std::vector<std::string>{"Cannot overdub: the recording file (" + song.path +
                                        ") holds no sound from frame 5001 on (its last frame is "
                                        "5000) to play along to; use record."}));
    EXPECT_EQ(testsupport::ReadBytes(song.path), before);
}
