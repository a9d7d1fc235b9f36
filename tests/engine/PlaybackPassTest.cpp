// The playback pass on the virtual devices at fast pace, its output captured and compared with
// the mix worked out in the test (MixReference.h).

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using audiotest::ScopedEnv;
using mixref::TrackMix;
using namespace passtest;

namespace {

// 0.1 s at 44100 Hz in 8 buffers: 551 frames a buffer.
constexpr std::int64_t kBuffer = 551;

// Meters that remember every value they were given.
struct Meters {
    std::vector<std::vector<int>> values;
    std::vector<std::unique_ptr<ZvMeterDisplay>> owned;
    ZvMeterCollection collection;

    explicit Meters(int tracks) : values(static_cast<std::size_t>(tracks)) {
        struct Meter : ZvMeterDisplay {
            std::vector<int>* to;
            explicit Meter(std::vector<int>* v) : to(v) {}
            void setValue(int v) override { to->push_back(v); }
        };
        for (auto& v : values) {
            owned.push_back(std::make_unique<Meter>(&v));
            collection.meters.push_back(owned.back().get());
        }
    }
};

void Settings(ZvWaveMultitrack& e, float slice, int buffers, int blockSize) {
    e.setTimeSlice(slice);
    e.setNoOfBuffers(buffers);
    e.setBlockSize(blockSize);
}

// The loudest sample of each track over the frames of one buffer (from frame index `first`,
// silence past the end), -32768 counted as 32767; 0 for a track not played.
std::vector<int> Peaks(const Song& song, std::int64_t first, std::int64_t frames) {
    std::vector<int> peaks;
    for (int t = 1; t <= song.engine.NoOfTracks(); ++t) {
        int peak = 0;
        for (std::int64_t f = first;
             f < first + frames && f < song.Frames() && song.mix[t - 1].played; ++f)
            peak = std::max(peak, std::min(32767, std::abs(static_cast<int>(song.At(f + 1, t)))));
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace

struct PlayCase {
    int tracks;
    int rate;
    int mode; // PlaybackMode
    std::int64_t frames;
    int extraBytes;
    float slice;
    int buffers, blockSize;
    std::int64_t blockFrames; // frames a block holds at these settings
    std::vector<TrackMix> mix;
};

void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << c.tracks << " tracks, " << c.frames << " frames, " << (c.mode == 1 ? "mono" : "stereo")
        << ", " << c.buffers << " buffers in blocks of " << c.blockSize;
}

class PlaybackPass : public ::testing::TestWithParam<PlayCase> {};

// Every frame played once, in order, each sample the mix of the played tracks; after the last
// frame silence to the end of its buffer, never what an earlier block left.
TEST_P(PlaybackPass, PlaysTheReferenceMixAndSilenceAfterTheLastFrame) {
    const PlayCase& c = GetParam();
    Song song(c.tracks, c.rate, c.frames, c.extraBytes);
    song.Set(c.mix);
    song.engine.setPlaybackMode(c.mode);
    Settings(song.engine, c.slice, c.buffers, c.blockSize);
    const std::string out = song.dir.file("out.raw");
    ASSERT_TRUE(song.Play(out));
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_FALSE(song.engine.Playing);
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_TRUE(song.engine.PlayDeviceFree);
    EXPECT_EQ(song.engine.Pass(), nullptr);
    EXPECT_EQ(song.engine.FramesPlayed, c.frames);

    // Whole buffers up to the one that holds the last frame, never the rest of its block.
    const std::int64_t buffer = c.blockFrames / c.blockSize;
    const std::int64_t played = (c.frames + buffer - 1) / buffer * buffer;
    const auto got = ReadSamples(out);
    const auto want = song.Heard(c.mode, 0, c.frames, played);
    ASSERT_EQ(got.size(), want.size());
    const std::int64_t at = FirstDifference(got, want);
    EXPECT_EQ(at, -1) << "frame " << at / c.mode + 1
                      << (c.mode == 2 ? (at % 2 ? " right" : " left") : "");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PlaybackPass,
    ::testing::Values(
        // Stereo, ten blocks and part of one; track 3 is loud and not played.
        PlayCase{4,
                 44100,
                 2,
                 10 * 1102 + 300,
                 0,
                 0.1f,
                 8,
                 2,
                 1102,
                 {{-32, 0, true}, {10, 56, true}, {0, 0, false}, {32, 200, true}}},
        // Mono, the recording ending in part of a frame; one track.
        PlayCase{1, 11025, 1, 5000, 1, 0.5f, 4, 1, 1378, {{0, 0, true}}},
        // Mono with an odd number of frames a buffer: the last sample of each buffer counts too.
        PlayCase{3,
                 44100,
                 1,
                 3 * 551 * 4 + 17,
                 0,
                 0.1f,
                 8,
                 4,
                 4 * 551,
                 {{-32, 0, true}, {0, 0, true}, {32, 0, true}}},
        // One physical buffer for all eight logical buffers.
        PlayCase{2, 22050, 2, 20000, 0, 0.5f, 8, 8, 8 * 1378, {{-20, 0, true}, {5, 0, true}}}));

TEST(PlaybackPassMeters, EachBuffersPeaksInStereoAndNothingButZeroInMono) {
    Song song(4, 44100, 3000);
    song.Set({{0, 56, true}, {0, 56, false}, {-5, 0, true}, {5, 100, true}});
    Settings(song.engine, 0.1f, 8, 2);
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode == 2 ? "stereo" : "mono");
        Meters meters(4);
        song.engine.setPlaybackMode(mode);
        song.engine.oChannelMeter = &meters.collection;
        song.engine.PlaybackMeters = true;
        ASSERT_TRUE(song.Play(song.dir.file("out.raw")));
        // Three blocks of two buffers: six buffers heard, then the meters fall to 0.
        for (int t = 1; t <= 4; ++t) {
            std::vector<int> want;
            for (std::int64_t b = 0; b < 6; ++b)
                want.push_back(mode == 2 ? Peaks(song, b * kBuffer, kBuffer)[t - 1] : 0);
            want.push_back(0);
            EXPECT_EQ(meters.values[t - 1], want) << "track " << t;
        }
        if (mode == 2) {
            EXPECT_GT(meters.values[0][0], 0);
        }
    }

    // Meters off: untouched until the end, when they are set to 0.
    Meters meters(4);
    song.engine.setPlaybackMode(2);
    song.engine.oChannelMeter = &meters.collection;
    song.engine.PlaybackMeters = false;
    ASSERT_TRUE(song.Play(song.dir.file("out.raw")));
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(meters.values[t - 1], std::vector<int>{0});
    song.engine.oChannelMeter = nullptr;
}

TEST(PlaybackPassPositions, FromTheStartFrameToTheStopFrameAndNothingWhenTheyMeet) {
    Song song(2, 44100, 20000);
    song.Set({{-10, 0, true}, {10, 30, true}});
    Settings(song.engine, 0.1f, 8, 2);
    song.engine.setPositioningOn(true);
    // From frame 1500 to just before 1500 + 3 buffers + 100 frames: four buffers, the last
    // silent after the stop.
    song.engine.setPositionStartFrame(1500);
    song.engine.setPositionStopFrame(1500 + 3 * kBuffer + 100);
    const std::string out = song.dir.file("out.raw");
    ASSERT_TRUE(song.Play(out));
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_EQ(song.engine.FramesPlayed, 3 * kBuffer + 100);
    const auto got = ReadSamples(out);
    const auto want = song.Heard(2, 1499, 3 * kBuffer + 100, 4 * kBuffer);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(FirstDifference(got, want), -1);

    // A start at or beyond the stop plays nothing and ends at once.
    for (int start : {1500 + 3 * static_cast<int>(kBuffer) + 100, 19000}) {
        song.engine.setPositionStartFrame(start);
        ASSERT_TRUE(song.Play(out));
        EXPECT_FALSE(song.engine.Interrupted);
        EXPECT_FALSE(song.engine.Playing);
        EXPECT_TRUE(song.engine.Stopped);
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
}

TEST(PlaybackPassStop, StopEndsItWithinOneCycleAndASettingChangedMeanwhileReachesTheHeader) {
    Song song(2, 44100, 200000);
    Settings(song.engine, 0.1f, 8, 2);
    const auto before = testsupport::ReadBytes(song.path);
    int eventsAtStop = -1;
    std::int64_t readAtStop = 0;
    bool headerUntouched = true;
    song.host.onEvents = [&] {
        const auto now = testsupport::ReadBytes(song.path);
        headerUntouched =
            headerUntouched && std::equal(before.begin(), before.begin() + 1354, now.begin());
        if (eventsAtStop < 0 && song.engine.FramesPlayed >= 20 * kBuffer) {
            song.engine.setTrackPlaybackPan(2, -17);
            EXPECT_FALSE(song.engine.UpdateWaveFileHeader()) << "postponed during the pass";
            song.engine.Playing = false;
            eventsAtStop = song.host.events;
            readAtStop = song.engine.TotalBytesRead;
        }
    };
    ASSERT_TRUE(song.Play(song.dir.file("out.raw")));
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_TRUE(song.engine.Stopped);
    ASSERT_GE(eventsAtStop, 0);
    EXPECT_LE(song.host.events - eventsAtStop, 1) << "the cycle under way ends, no other";
    EXPECT_LE(song.engine.TotalBytesRead - readAtStop, 2 * kBuffer * 4)
        << "one more block read at most";
    EXPECT_TRUE(headerUntouched);
    TestHost other;
    ZvWaveMultitrack reader(&other);
    reader.setRecordingFileName(song.path);
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.TrackPlaybackPan(2), -17);
}

TEST(PlaybackPassDevices, AnOutputThatCannotBeOpenedIsSaidAndALaterPlaybackOpensIt) {
    Song song(2, 44100, 3000);
    Settings(song.engine, 0.1f, 8, 2);
    {
        ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "open-out=4");
        EXPECT_FALSE(song.Play(song.dir.file("out.raw")));
    }
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_EQ(song.engine.Pass(), nullptr);
    ASSERT_EQ(song.host.Messages().size(), 1u);
    EXPECT_EQ(song.host.Messages()[0].rfind(
                  "Error In waveOutOpen, rc= 4, MSG= device already allocated", 0),
              0u)
        << song.host.Messages()[0];
    song.host.ClearMessages();
    EXPECT_TRUE(song.Play(song.dir.file("out.raw")));
    EXPECT_TRUE(song.host.Messages().empty());
}

TEST(PlaybackPassDevices, AStalledOutputEndsThePassWithinSecondsAndSaysSo) {
    Song song(2, 44100, 200000);
    Settings(song.engine, 0.1f, 8, 2);
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=out@3");
    EXPECT_FALSE(song.Play(song.dir.file("out.raw")));
    EXPECT_TRUE(song.engine.Interrupted);
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_TRUE(song.engine.PlayDeviceFree);
    ASSERT_EQ(song.host.Messages().size(), 1u);
    EXPECT_EQ(
        song.host.Messages()[0],
        "Playback stopped: the output device \"Virtual Output\" has played nothing for 2 seconds.");
    EXPECT_EQ(song.engine.FramesPlayed, 2 * kBuffer);
}

// A playback reads its recording as the writers write theirs: another program that deletes,
// replaces, cuts short or rewrites the header of the file meanwhile ends it at the next block,
// with what happened said.
TEST(PlaybackPassReader, AFileChangedUnderThePlaybackEndsIt) {
    for (const FileChange& c : FileChanges()) {
        SCOPED_TRACE(c.name);
        Song song(2, 44100, 20000);
        Settings(song.engine, 0.1f, 8, 2);
        bool acted = false;
        song.host.onEvents = [&] {
            if (acted || song.engine.FramesPlayed < kBuffer) return;
            c.act(song.path);
            acted = true;
        };
        EXPECT_FALSE(song.Play(song.dir.file("out.raw")));
        ASSERT_TRUE(acted);
        EXPECT_TRUE(song.engine.Interrupted);
        EXPECT_TRUE(song.engine.Stopped);
        EXPECT_LT(song.engine.FramesPlayed, 20000);
        const std::string file = "the recording file (" + song.path + ")";
        const std::string what = std::string(c.says) == "the header of "
                                     ? "the header of " + file + " was changed by another program"
                                     : file + c.says;
        ASSERT_EQ(song.host.Messages().size(), 1u);
        EXPECT_EQ(song.host.Messages()[0],
                  "Playback stopped: " + what + " while it was being played.");
    }
}

// Playing a take another program is writing is allowed, and said: at the start when it is
// being written already, at the end when the writing began meanwhile.
TEST(PlaybackPassReader, ATakeBeingWrittenPlaysAndIsSaid) {
    Song song(2, 44100, 5000);
    Settings(song.engine, 0.1f, 8, 2);
    const std::string file = "the recording file (" + song.path + ")";
    const std::string writer = "another program (process " + std::to_string(::getpid()) + ")";
    {
        ZvWriterLock other;
        ASSERT_TRUE(other.Take(song.path));
        ASSERT_TRUE(song.Play(song.dir.file("out.raw")));
    }
    EXPECT_EQ(song.engine.FramesPlayed, 5000);
    EXPECT_EQ(song.host.Messages(),
              (std::vector<std::string>{"Playback: " + file + " is being written by " + writer +
                                        "; what is played may change while it plays."}));

    song.host.ClearMessages();
    ZvWriterLock later;
    song.host.onEvents = [&] {
        if (!later.Held() && song.engine.FramesPlayed > 0) {
            ASSERT_TRUE(later.Take(song.path));
        }
    };
    ASSERT_TRUE(song.Play(song.dir.file("out.raw")));
    EXPECT_EQ(song.engine.FramesPlayed, 5000);
    EXPECT_EQ(song.host.Messages(),
              (std::vector<std::string>{"Playback: " + file + " began to be written by " + writer +
                                        " while it was being played; what was played may have "
                                        "changed meanwhile."}));
}

// Nothing to play is refused, with the reason: an empty recording, a start past its end.
TEST(PlaybackPassReader, NothingToPlayIsRefused) {
    Song empty(2, 44100, 0);
    EXPECT_FALSE(empty.Play(empty.dir.file("out.raw")));
    EXPECT_EQ(empty.host.Messages(),
              (std::vector<std::string>{"Cannot play: the recording file (" + empty.path +
                                        ") holds no sound to play."}));
    Song song(2, 44100, 5000);
    song.engine.setPositioningOn(true);
    song.engine.setPositionStartFrame(5001);
    song.engine.setPositionStopFrame(9000);
    EXPECT_FALSE(song.Play(song.dir.file("out.raw")));
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_EQ(song.host.Messages(),
              (std::vector<std::string>{"Cannot play: the recording file (" + song.path +
                                        ") holds no sound from frame 5001 on (its last frame is "
                                        "5000) to play."}));
}
