/*
 * Checks the engine's settings and the values it derives from them: gains, record tracks, library
 * flags, positions and time texts. A setter stores its value, replaces it by a default or ignores
 * it, and the getters then show what became of it. Positions are measured from the length of a
 * real file, which MakeRecording creates; the other tests need no file. Playing is a public flag
 * that a test sets by hand to act as if a pass were running.
 */
#include "engine/ZvWaveMultitrack.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using testsupport::TempDir;

namespace {

// A recording file of the given tracks holding `frames` frames of silence.
std::string MakeRecording(const TempDir& dir, int tracks, std::int64_t frames, const char* name = "r.zvw") {
    // The host and engine live only for this call; what remains is the file, found again by the
    // returned path.
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(dir.file(name));
    e.setNoOfTracks(tracks);
    EXPECT_TRUE(e.CreateFile());
    // A sample takes 2 bytes. With no frames the file keeps its bare header, shorter than the 3000
    // bytes where sound starts.
    if (frames > 0) std::filesystem::resize_file(dir.file(name), 3000 + frames * 2 * tracks);
    return dir.file(name);
}

} // namespace

TEST(ZvWaveMultitrack, InitialValuesAndWriteRules) {
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    EXPECT_EQ(e.BlockSize(), 2);
    EXPECT_EQ(e.NoOfBuffers(), 8);
    EXPECT_EQ(e.NoOfTracks(), 4);
    EXPECT_EQ(e.SampleRate(), 32000);
    EXPECT_EQ(e.WaveFileHeaderLength(), 3000);
    EXPECT_EQ(e.FrameSize(), 4);
    EXPECT_FLOAT_EQ(e.TimeSlice(), 2.0f);
    EXPECT_EQ(e.WaveInDeviceId(), -1);
    EXPECT_EQ(e.WaveOutDeviceId(), -1);
    EXPECT_EQ(e.PlaybackMode(), 2);
    EXPECT_EQ(e.RecordMode(), 2);
    EXPECT_TRUE(e.Stopped);
    EXPECT_EQ(e.BufferWords(), 176400);
    EXPECT_EQ(e.DeviceBufferBytes(), 88200);
    EXPECT_EQ(e.StartFrame(), 1) << "a stored 0 reads 1";
    EXPECT_EQ(e.EndFrame(), 1);
    e.setStartFrame(5);
    EXPECT_EQ(e.StartFrame(), 5);

    // A rate that is not in the list becomes 32000. It does not keep the rate before it: 96000
    // follows 48000 on the same engine and still reads 32000.
    struct {
        int written, stored;
    } rates[] = {{11025, 11025}, {22050, 22050}, {44100, 44100},
                 {48000, 48000}, {96000, 32000}, {0, 32000}};
    for (auto r : rates) {
        e.setSampleRate(r.written);
        EXPECT_EQ(e.SampleRate(), r.stored) << r.written;
    }
    // Blocks run from 1 to 8. A value outside becomes 1, even 9, which is nearer to 8.
    struct { int written, stored; } blocks[] = {{0, 1}, {9, 1}, {1, 1}, {8, 8}, {-3, 1}, {4, 4}};
    for (auto b : blocks) {
        e.setBlockSize(b.written);
        EXPECT_EQ(e.BlockSize(), b.stored) << b.written;
    }

    // All 64 tracks have settings although the recording has 4, and only the first two start
    // switched on.
    for (int t = 1; t <= 64; ++t) {
        EXPECT_EQ(e.TrackRecordSetting(t), t <= 2) << t;
        EXPECT_EQ(e.TrackPlaybackSetting(t), t <= 2) << t;
        EXPECT_EQ(e.TrackPlaybackVolume(t), 56);
        EXPECT_EQ(e.TrackPlaybackPan(t), 0);
    }
    // A track number outside 1 to 64 reads as 0 and a write to it is dropped.
    EXPECT_EQ(e.TrackPlaybackVolume(0), 0) << "no track 0";
    e.setTrackPlaybackVolume(65, 10); // ignored, no crash
}

TEST(ZvWaveMultitrack, GainsFromPanAndVolume) {
    struct Case {
        int tracks, volume, pan;
        int left, right, mono;
    };
    // The first case in steps: volume 56 leaves (256 - 56) * 64 = 12800, the centre pan gives each
    // side half, 6400, less 1 is 6399, and dividing by 2 for four tracks truncates to 3199. The
    // divisor is half the track count, rounded down but at least 1. The mono gain is the sum of
    // both sides, 6398.
    const Case cases[] = {
        {4, 56, 0, 3199, 3199, 6398},     // the documented default
        {2, 0, -32, 16383, -1, 16382},    // full volume hard left
        {3, 0, 32, -1, 16383, 16382},     // divisor 1 for three tracks
        {4, 256, 0, 0, 0, 0},             // fader at the bottom: (0 - 1) / 2 truncates to 0
        {2, 256, 0, -1, -1, -2},
        {1, 0, 0, 8191, 8191, 16382},     // one track divides by 1, not by 0
        {2, 512, 0, -8193, -8193, -16386} // volumes above 256 give negative gains
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tracks << " tracks, volume " << c.volume << ", pan " << c.pan);
        ZvNullHost host;
        ZvWaveMultitrack e(&host);
        e.setNoOfTracks(c.tracks);
        e.setTrackPlaybackVolume(1, c.volume);
        e.setTrackPlaybackPan(1, c.pan);
        EXPECT_EQ(e.TrackLeftAdjust(1), c.left);
        EXPECT_EQ(e.TrackRightAdjust(1), c.right);
        EXPECT_EQ(e.TrackMonoAdjust(1), c.mono);
    }

    // A result that cannot be a 16-bit gain leaves that gain as it was.
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setNoOfTracks(2);
    e.setTrackPlaybackVolume(1, 0);
    e.setTrackPlaybackPan(1, 0);
    ASSERT_EQ(e.TrackLeftAdjust(1), 8191);
    // A pan of 1000 would need gains of about -247809 and 264191, far outside 16 bits, so all
    // three gains stay at those for pan 0.
    e.setTrackPlaybackPan(1, 1000);
    EXPECT_EQ(e.TrackPlaybackPan(1), 1000) << "the pan itself is stored";
    EXPECT_EQ(e.TrackLeftAdjust(1), 8191);
    EXPECT_EQ(e.TrackRightAdjust(1), 8191);
    EXPECT_EQ(e.TrackMonoAdjust(1), 16382);
}

TEST(ZvWaveMultitrack, RecordPairAndLibraryPlayFlags) {
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.Update();
    EXPECT_EQ(e.FirstRecordTrack(), 1);
    EXPECT_EQ(e.SecondRecordTrack(), 2);
    EXPECT_EQ(e.RecordTrackCount(), 2);

    e.setTrackRecordSetting(1, false);
    e.setTrackRecordSetting(2, false);
    e.setTrackRecordSetting(3, true);
    EXPECT_EQ(e.FirstRecordTrack(), 3);
    // 0 stands for no track, as tracks count from 1.
    EXPECT_EQ(e.SecondRecordTrack(), 0);
    EXPECT_EQ(e.RecordTrackCount(), 1);

    e.setTrackRecordSetting(3, false);
    EXPECT_EQ(e.FirstRecordTrack(), 0);
    EXPECT_EQ(e.RecordTrackCount(), 1) << "keeps its previous value with no track selected";

    // Tracks beyond the recording's count are not record destinations of this recording.
    e.setNoOfTracks(2);
    e.setTrackRecordSetting(4, true);
    // Track 4 is switched on but the recording has only 2 tracks, so it is passed over.
    EXPECT_EQ(e.FirstRecordTrack(), 0);

    // A track both recorded and played is not mixed by the library.
    ZvWaveMultitrack s(&host);
    // Tracks 1 and 2 start both recorded and played, 3 is now played only, and 4 is neither, so
    // the flags below cover each kind.
    s.setTrackPlaybackSetting(3, true);
    s.Setup();
    EXPECT_EQ(s.waveCodec, 1);
    EXPECT_EQ(s.LibraryPlayFlag(1), 0);
    EXPECT_EQ(s.LibraryPlayFlag(2), 0);
    EXPECT_EQ(s.LibraryPlayFlag(3), -1);
    EXPECT_EQ(s.LibraryPlayFlag(4), 0);
    s.setTrackRecordSetting(1, false);
    // Track 1 is now played but not recorded. Its flag is worked out again for this one track,
    // without another Setup.
    s.AdjustDllArrays(1);
    EXPECT_EQ(s.LibraryPlayFlag(1), -1);
}

TEST(ZvWaveMultitrack, PositionsAreFramesOfTheRecordingAndNeverBeforeFrameOne) {
    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(MakeRecording(dir, 4, 44100));

    // A position is a share of the length: 50 / 100 * 44100 = 22050. With no pass running, the
    // next frame to play moves along.
    e.ChangePosition(50, 100);
    EXPECT_EQ(e.PositionStartFrame(), 22050);
    EXPECT_EQ(e.NextFrame(), 22050);
    e.ChangePositionStop(1000, 1000);
    EXPECT_EQ(e.PositionStopFrame(), 44100);
    // Position 1 is the start itself and not a share: 1 / 1000 of 44100 would be frame 44.
    e.ChangePositionStop(1, 1000);
    EXPECT_EQ(e.PositionStopFrame(), 1);

    // Half-way values round to even.
    e.setRecordingFileName(MakeRecording(dir, 1, 5, "odd.zvw"));
    // Again position 1 gives frame 1, where the share, 1 / 2 of 5 frames, would round to 2.
    e.ChangePosition(1, 2);
    EXPECT_EQ(e.PositionStartFrame(), 1);
    e.ChangePosition(3, 6); // 2.5 -> 2
    EXPECT_EQ(e.PositionStartFrame(), 2);

    // While a pass runs only the start position moves.
    e.setRecordingFileName(dir.file("r.zvw"));
    e.Playing = true;
    e.ChangePosition(25, 100);
    EXPECT_EQ(e.PositionStartFrame(), 11025);
    // The next frame is still the 2 set by the last move before the pass, so a running pass is not
    // made to jump.
    EXPECT_EQ(e.NextFrame(), 2);
    e.Playing = false;

    // An empty recording measures negative frames; a position there is still frame 1.
    ZvWaveMultitrack empty(&host);
    empty.setRecordingFileName(MakeRecording(dir, 2, 0, "empty.zvw"));
    // The bare header ends before byte 3000: (1354 - 3000) / 4 = -411.5.
    EXPECT_DOUBLE_EQ(empty.FileSizeInSamples(), -411.5);
    empty.ChangePosition(500, 1000);
    // Half of -411.5 lies before the recording, so the result is raised to 1.
    EXPECT_EQ(empty.PositionStartFrame(), 1);
    EXPECT_EQ(empty.NextFrame(), 1);
    empty.ChangePositionStop(1000, 1000);
    EXPECT_EQ(empty.PositionStopFrame(), 1);

    // A recording that has gone away cannot be measured: positions fall back to frame 1.
    empty.setRecordingFileName(dir.file("gone.zvw"));
    empty.ChangePosition(700, 1000);
    EXPECT_EQ(empty.PositionStartFrame(), 1);
}

TEST(ZvWaveMultitrack, TimeTexts) {
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setSampleRate(32000);
    struct Case {
        std::int64_t frames;
        const char* text;
    };
    // The last part has two digits, so 48000 / 32000 = 1.5 s ends in ".50". An hour shows as 60
    // minutes, since there is no field for hours.
    const Case cases[] = {
        {0, "00:00.00"},
        {48000, "00:01.50"},
        {406400, "00:12.70"},
        {32000 * 61 + 3200, "01:01.10"},
        {32000 * 3600, "60:00.00"},
        {63999, "00:02.00"}, // 1.99997 s rounds up into the next second, not to "00:01.100"
    };
    for (const Case& c : cases) EXPECT_EQ(e.ConvFramesToMinsSecsTenths(c.frames), c.text) << c.frames;
    EXPECT_EQ(ZvWaveMultitrack::FormatMinsSecs(0), "00:00");
    EXPECT_EQ(ZvWaveMultitrack::FormatMinsSecs(59), "00:59");
    EXPECT_EQ(ZvWaveMultitrack::FormatMinsSecs(6000), "100:00");
    EXPECT_FLOAT_EQ(e.ConvFramesToSecs(16000), 0.5f);
    EXPECT_FLOAT_EQ(e.ConvSecsToMins(90.0f), 1.5f);
}
