/*
 * Runs whole mixdowns of recordings with known samples and compares the files they leave with a
 * mix worked out separately in MixReference.h. Each test builds a Song on a fresh recording,
 * adjusts its tracks, positions or target, and sends it through Mixdown to a raw or a sound file.
 * It then reads the output back and checks the engine's flags and the host's messages. Tests that
 * must act in the middle of a pass do so from the host's onEvents, which runs between blocks.
 * Besides the samples, the tests hold the engine to its promises on stopping, refusing, failing
 * writes and postponed header updates.
 */
#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "PassTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace passtest;
using mixref::TrackMix;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// Frames the engine mixes at a time. The tests for stopping and for a full disk count on this
// exact size, so it has to change together with the engine's.
constexpr std::int64_t kBlock = 40000;

// Playing is raised here for the pass to run on. A host event may lower it to stop the mixdown
// early; otherwise the pass lowers it at its end. The answer is the engine's own: true for a
// stopped mixdown too, false for one refused or failed.
bool Mixdown(Song& song, const std::string& out, bool soundFile = false) {
    song.engine.Setup();
    song.engine.Playing = true;
    return soundFile ? song.engine.MixWaveToRIFF(out) : song.engine.MixWave(out);
}

// The zeroed info matters: libsndfile wants the format field to be 0 when it opens a file for
// reading.
struct SoundFile {
    SF_INFO info{};
    std::vector<std::int16_t> samples;
};

// A file that cannot be opened counts as a test failure but does not end the test: the caller gets
// no samples and zero frames, and its own checks go on from there.
SoundFile ReadSoundFile(const std::string& path) {
    SoundFile f;
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &f.info);
    if (!sf) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return f;
    }
    f.samples.resize(static_cast<std::size_t>(f.info.frames * f.info.channels));
    // sf_readf_short counts in frames, not samples, so a full read of a stereo file answers half
    // the size of the vector.
    EXPECT_EQ(sf_readf_short(sf, f.samples.data(), f.info.frames), f.info.frames);
    sf_close(sf);
    return f;
}

// What a progress bar was shown.
struct ProgressSeen : ZvProgressDisplay {
    // Both start at -1, which no mixdown shows, so a bar that was never set cannot pass for one at
    // 0.
    int value = -1;
    int max = -1;
    std::vector<int> values;
    int Value() const override { return value; }
    void setValue(int v) override {
        value = v;
        // The whole history is kept, since the test asks that the bar starts at 0 and never runs
        // backwards, which the last value alone would not show.
        values.push_back(v);
    }
    int Max() const override { return max; }
    void setMax(int m) override { max = m; }
};

// Makes the process's files end at `bytes` (writes past it fail with EFBIG) for its lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ ends the process by default. It is ignored before the limit is set, so that a
        // write past the limit comes back as EFBIG instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
        // again, and the destructor could then not restore it.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in the reverse order: while the limit still holds, the signal must stay ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }

private:
    rlimit saved_{};
    struct sigaction oldAction_ {};
};

} // namespace

struct MixCase {
    int tracks;
    int rate;
    std::int64_t frames;
    int extraBytes;
    // The mode doubles as the number of output channels, so frames * mode is the number of samples
    // expected.
    int mode; // PlaybackMode: 1 mono, 2 stereo
    std::vector<TrackMix> mix;
};

// GoogleTest finds this by its name and argument type and shows the text for a failing case, in
// place of the bytes of the struct.
void PrintTo(const MixCase& c, std::ostream* os) {
    *os << c.tracks << " tracks, " << c.frames << " frames, " << (c.mode == 1 ? "mono" : "stereo");
}

class MixdownPass : public ::testing::TestWithParam<MixCase> {};

// The output holds every frame of the recording and nothing after its last whole frame, each
// sample the mix of the played tracks, with left and right in place across block boundaries.
TEST_P(MixdownPass, EqualsTheReferenceMixUpToTheLastFrame) {
    const MixCase& c = GetParam();
    Song song(c.tracks, c.rate, c.frames, c.extraBytes);
    song.Set(c.mix);
    song.engine.setPlaybackMode(c.mode);
    const std::string out = song.dir.file("mix.raw");
    ProgressSeen progress;
    song.engine.oProgress = &progress;
    ASSERT_TRUE(Mixdown(song, out));
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
    EXPECT_EQ(progress.max, c.frames) << "the bar spans the recording";
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), c.frames) << "and ends full";
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_FALSE(song.engine.Playing);
    EXPECT_TRUE(song.engine.Stopped);
    EXPECT_TRUE(song.engine.PlayDeviceFree);
    EXPECT_EQ(song.engine.Pass(), nullptr);

    const auto got = ReadSamples(out);
    // With 40001 stereo frames this is 80002 samples. The 3 extra bytes of that case are one short
    // of a two-track frame of 4 bytes and must add nothing.
    ASSERT_EQ(static_cast<std::int64_t>(got.size()), c.frames * c.mode);
    const auto want = song.Reference(c.mode, 0, c.frames);
    const std::int64_t at = FirstDifference(got, want);
    // Turns a sample index into a frame counted from 1 and a side: in stereo, index 80001 is the
    // right sample of frame 40001, the first one after a block boundary.
    EXPECT_EQ(at, -1) << "frame " << at / c.mode + 1
                      << (c.mode == 2 ? (at % 2 ? " right" : " left") : "");
}

// In the last case each track has a mono gain of 16382, whatever its pan. Three samples of 32767
// together give 3 * 32767 * 16382 / 32768, which is 49144 rounded down, and must be clipped to
// 32767 rather than wrap around.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MixdownPass,
    ::testing::Values(
        // Stereo, two whole blocks and part of a third; track 3 is loud but not played.
        MixCase{4,
                44100,
                2 * kBlock + 12345,
                0,
                2,
                {{-32, 0, true}, {10, 56, true}, {0, 30, false}, {32, 200, true}}},
        // Mono, one block exactly.
        MixCase{1, 11025, kBlock, 0, 1, {{0, 0, true}}},
        // Stereo, one frame into the second block, ending in part of a frame.
        MixCase{2, 22050, kBlock + 1, 3, 2, {{-20, 0, true}, {5, 0, true}}},
        // Mono, three tracks at full scale: the sums need more than 16 bits of headroom.
        MixCase{3, 32000, kBlock + 5678, 0, 1, {{-32, 0, true}, {0, 0, true}, {32, 0, true}}}));

TEST(MixdownPassStop, StopKeepsTheBlocksWrittenAndSaysInterrupted) {
    Song song(4, 44100, 3 * kBlock);
    const std::string out = song.dir.file("mix.raw");
    song.host.onEvents = [&] {
        // TotalBytesWritten is above 0 from the first block on, so the stop falls between the
        // first and second blocks.
        if (song.engine.TotalBytesWritten > 0) song.engine.Playing = false;
    };
    // Stopping is not a failure: the answer is still true, and only Interrupted tells the file
    // from a complete one.
    ASSERT_TRUE(Mixdown(song, out));
    EXPECT_TRUE(song.engine.Interrupted);
    EXPECT_TRUE(song.engine.Stopped);
    const auto got = ReadSamples(out);
    ASSERT_EQ(static_cast<std::int64_t>(got.size()), kBlock * 2) << "exactly the first block";
    EXPECT_EQ(FirstDifference(got, song.Reference(2, 0, kBlock)), -1);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes. The file holds 160000 bytes of a possible 480000; room
    // still reserved for the whole mix would exceed the 65536 bytes allowed here for the file
    // system's rounding.
    EXPECT_LE(st.st_blocks * 512, st.st_size + 65536) << "no room kept for the blocks not mixed";
}

TEST(MixdownPassPositions, FromTheStartFrameToJustBeforeTheStopFrame) {
    Song song(2, 32000, 3 * kBlock);
    song.engine.setPositioningOn(true);
    // Positions count frames from 1 and the stop frame is left out: 95001 - 30001 gives 65000
    // frames, from index 30000 in the reference. The range starts inside a block of the recording
    // and is longer than one block.
    song.engine.setPositionStartFrame(30001);
    song.engine.setPositionStopFrame(95001);
    const std::string out = song.dir.file("part.raw");
    ASSERT_TRUE(Mixdown(song, out));
    EXPECT_FALSE(song.engine.Interrupted);
    const auto got = ReadSamples(out);
    ASSERT_EQ(static_cast<std::int64_t>(got.size()), 65000 * 2);
    EXPECT_EQ(FirstDifference(got, song.Reference(2, 30000, 65000)), -1);
}

// A mixdown with nothing to mix would write a file of silence, or an empty one, and call it a
// mix: it is refused before its file is created, and an earlier file of that name stays.
TEST(MixdownPassRefusals, NothingToMixIsRefusedBeforeTheFileIsCreated) {
    struct Case {
        const char* name;
        std::vector<TrackMix> mix;
        int start, stop; // positions; 0: positioning off
        std::string says;
        int alsoPlayed = 0; // a track selected beyond the recording's tracks
    };
    const std::string noTracks = "No tracks have been selected for playback!";
    const Case cases[] = {
        {"no track played", {{0, 56, false}, {0, 56, false}}, 0, 0, noTracks},
        {"only a track beyond the recording's", {{0, 56, false}, {0, 56, false}}, 0, 0, noTracks, 3},
        {"stop at the start", {{0, 56, true}, {0, 56, false}}, 30001, 30001,
         "The stop position (frame 30001) is not after the start position (frame 30001): there "
         "is nothing to mix."},
        {"stop before the start", {{0, 56, true}, {0, 56, true}}, 95001, 30001,
         "The stop position (frame 30001) is not after the start position (frame 95001): there "
         "is nothing to mix."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song(2, 32000, 3 * kBlock);
        song.Set(c.mix);
        // The engine keeps settings for tracks the recording does not have. Track 3 of a two-track
        // recording is selected but has no samples, so it must not count as something to mix.
        if (c.alsoPlayed != 0) song.engine.setTrackPlaybackSetting(c.alsoPlayed, true);
        song.engine.setPositioningOn(c.start != 0);
        // With positioning off both positions are 1, which would be an empty range if it were
        // looked at. The expected text is then about the tracks, not the positions.
        song.engine.setPositionStartFrame(c.start != 0 ? c.start : 1);
        song.engine.setPositionStopFrame(c.stop != 0 ? c.stop : 1);
        EXPECT_EQ(song.engine.MixdownRefusal(), c.says);
        for (bool wav : {false, true}) {
            const std::string out = song.dir.file(wav ? "new.wav" : "new.raw");
            const std::string earlier = song.dir.file(wav ? "earlier.wav" : "earlier.raw");
            WriteBytes(earlier, {1, 2, 3});
            song.host.ClearMessages();
            EXPECT_FALSE(Mixdown(song, out, wav));
            EXPECT_FALSE(Mixdown(song, earlier, wav));
            // One message for each of the two calls, in the same words MixdownRefusal gives
            // without starting a pass.
            EXPECT_EQ(song.host.Messages(), (std::vector<std::string>{c.says, c.says}));
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(ReadBytes(earlier), (std::vector<std::uint8_t>{1, 2, 3}));
            EXPECT_TRUE(song.engine.Stopped);
            EXPECT_EQ(song.engine.Pass(), nullptr);
            EXPECT_FALSE(song.engine.MixdownLoudness.Measured);
        }
    }
    // Played tracks and a stop after the start: nothing to refuse.
    Song song(2, 32000, 10);
    song.engine.setPositioningOn(true);
    // From 5 to just before 6 is a single frame, the shortest range that is accepted.
    song.engine.setPositionStartFrame(5);
    song.engine.setPositionStopFrame(6);
    EXPECT_EQ(song.engine.MixdownRefusal(), "");
}

TEST(MixdownPassFiles, WavAndFlacHoldTheSamplesOfTheRawMixdown) {
    for (int mode : {1, 2}) {
        Song song(4, 44100, kBlock + 999);
        song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, false}, {32, 200, true}});
        song.engine.setPlaybackMode(mode);
        const std::string raw = song.dir.file("mix.raw");
        ASSERT_TRUE(Mixdown(song, raw));
        // The raw mixdown serves as the reference here; its own samples are checked against
        // MixReference.h in the MixdownPass cases.
        const auto samples = ReadSamples(raw);
        ASSERT_EQ(static_cast<std::int64_t>(samples.size()), (kBlock + 999) * mode);
        // The ending of the name chooses the format, in capitals as well. Both formats keep 16-bit
        // samples without loss, so the comparison can be exact.
        for (const char* name : {"mix.wav", "mix.FLAC"}) {
            SCOPED_TRACE(std::string(name) + (mode == 1 ? " mono" : " stereo"));
            const std::string path = song.dir.file(name);
            ASSERT_TRUE(Mixdown(song, path, true)) << song.host.Messages().back();
            const SoundFile f = ReadSoundFile(path);
            const bool flac = std::string(name).find("FLAC") != std::string::npos;
            EXPECT_EQ(f.info.format, (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
            EXPECT_EQ(f.info.channels, mode);
            EXPECT_EQ(f.info.samplerate, 44100);
            EXPECT_EQ(FirstDifference(f.samples, samples), -1);
        }
    }
}

TEST(MixdownPassFiles, AnOutputFolderThatDoesNotExistFailsWithTheReasonAndCreatesNothing) {
    Song song(2, 32000, 1000);
    const std::string out = song.dir.file("missing/mix.raw");
    EXPECT_FALSE(Mixdown(song, out));
    EXPECT_TRUE(song.engine.Stopped);
    ASSERT_EQ(song.host.Messages().size(), 1u);
    const std::string& m = song.host.Messages()[0];
    EXPECT_EQ(m.rfind("Mixing failed: ", 0), 0u) << m;
    EXPECT_NE(m.find(out), std::string::npos) << m;
    EXPECT_NE(m.find(std::strerror(ENOENT)), std::string::npos) << m;
    EXPECT_FALSE(std::filesystem::exists(song.dir.path() / "missing"));
}

TEST(MixdownPassFiles, AFullDiskFailsWithTheReasonAndKeepsTheWholeBlocksWritten) {
    for (bool wav : {false, true}) {
        SCOPED_TRACE(wav ? "wav" : "raw");
        Song song(2, 32000, 5 * kBlock);
        const std::string out = song.dir.file(wav ? "mix.wav" : "mix.raw");
        // Declared outside the inner scope so that the limit, which holds for the whole process,
        // is lifted before anything is checked or read back.
        bool ok = true;
        {
            // Room for two and a half blocks of stereo mix (and the recording, already written).
            FileSizeLimit limit(static_cast<rlim_t>(5 * kBlock * 2));
            ok = Mixdown(song, out, wav);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(song.engine.Interrupted);
        EXPECT_TRUE(song.engine.Stopped);
        ASSERT_EQ(song.host.Messages().size(), 1u);
        const std::string& m = song.host.Messages()[0];
        EXPECT_EQ(m.rfind("Mixing failed: ", 0), 0u) << m;
        EXPECT_NE(m.find(out), std::string::npos) << m;
        EXPECT_NE(m.find(std::strerror(EFBIG)), std::string::npos) << m;
        const auto want = song.Reference(2, 0, 5 * kBlock);
        if (wav) {
            const SoundFile f = ReadSoundFile(out);
            EXPECT_GT(f.info.frames, 0);
            // The limit of 400000 bytes holds at most 100000 stereo frames of 4 bytes, and the
            // header takes some of that. Unlike the raw file, a WAV file is not held to whole
            // blocks, only to being readable and right as far as it goes.
            EXPECT_LT(f.info.frames, 5 * kBlock / 2 + 1);
            EXPECT_TRUE(std::equal(f.samples.begin(), f.samples.end(), want.begin()));
        } else {
            const auto got = ReadSamples(out);
            // A stereo block is 160000 bytes, so two fit within the limit and the third is cut.
            // The half block that did reach the disk must be gone from the file.
            ASSERT_EQ(static_cast<std::int64_t>(got.size()), 2 * kBlock * 2) << "whole blocks";
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
        }
    }
}

// A mixdown never writes over what it reads, nor over any recording, nor anything but a file.
TEST(MixdownPassFiles, RefusesTheRecordingAnyRecordingAndWhatIsNotAFile) {
    Song song(2, 32000, 2000);
    const auto recording = ReadBytes(song.path);
    Song other(4, 44100, 10);
    const auto otherBytes = ReadBytes(other.path);
    const auto& dir = song.dir.path();
    // A hard link is the same file under another name with nothing in its path to show it, so
    // comparing paths, even resolved ones, would not find it.
    std::filesystem::create_hard_link(song.path, dir / "linked.raw");
    std::filesystem::create_symlink(song.path, dir / "symlinked.raw");
    std::filesystem::create_directory(dir / "folder.raw");
    // Opening a FIFO for writing normally waits for a reader. None comes here, so a mixdown that
    // opened it before looking at its type would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo.raw").c_str(), 0600), 0);

    struct Case {
        std::string out;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {song.path, "is the recording being mixed"},
        {(dir / "." / "song.zvw").string(), "is the recording being mixed"},
        {(dir / "linked.raw").string(), "is the recording being mixed"},
        {(dir / "symlinked.raw").string(), "is the recording being mixed"},
        {other.path, "is a recording"},
        {(dir / "folder.raw").string(), "not a regular file"},
        {(dir / "fifo.raw").string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        song.host.ClearMessages();
        // None of these names ends as a sound file's does, yet MixWaveToRIFF must give the same
        // reason as MixWave: what the target is comes before its format.
        for (bool wav : {false, true}) {
            EXPECT_FALSE(Mixdown(song, c.out, wav));
            ASSERT_EQ(song.host.Messages().size(), 1u);
            EXPECT_NE(song.host.Messages()[0].find(c.reason), std::string::npos)
                << song.host.Messages()[0];
            song.host.ClearMessages();
        }
    }
    EXPECT_EQ(ReadBytes(song.path), recording);
    EXPECT_EQ(ReadBytes(other.path), otherBytes);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.raw"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.raw"));
}

TEST(MixdownPassFiles, AnEarlierMixdownIsReplaced) {
    Song song(2, 32000, 1500);
    const std::string out = song.dir.file("mix.raw");
    // Much longer than the 6000 bytes of the new mixdown. Any of the old content left behind the
    // new would make the lengths differ, which FirstDifference reports too.
    WriteBytes(out, std::vector<std::uint8_t>(100000, 0xAB));
    ASSERT_TRUE(Mixdown(song, out));
    EXPECT_EQ(FirstDifference(ReadSamples(out), song.Reference(2, 0, 1500)), -1);
}

// A recording without frames is not refused, unlike a mixdown without played tracks or with an
// empty range of positions: it succeeds and leaves a file of 0 bytes.
TEST(MixdownPassFiles, AnEmptyRecordingGivesAnEmptyMixdown) {
    Song song(4, 44100, 0);
    const std::string out = song.dir.file("mix.raw");
    ASSERT_TRUE(Mixdown(song, out));
    EXPECT_FALSE(song.engine.Interrupted);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST(MixdownPassHeader, ASettingChangedDuringTheMixdownReachesTheHeaderAtItsEnd) {
    Song song(2, 32000, 3 * kBlock);
    const auto before = ReadBytes(song.path);
    bool changed = false, headerUntouched = true;
    song.host.onEvents = [&] {
        // The setting changes at the first event only, but the header on disk is compared at every
        // event, and one difference is enough to keep headerUntouched false.
        if (!changed) {
            song.engine.setTrackPlaybackPan(2, -17);
            EXPECT_FALSE(song.engine.UpdateWaveFileHeader()) << "postponed during the pass";
            changed = true;
        }
        const auto now = ReadBytes(song.path);
        headerUntouched =
            headerUntouched && std::equal(before.begin(), before.begin() + 1354, now.begin());
    };
    ASSERT_TRUE(Mixdown(song, song.dir.file("mix.raw")));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(headerUntouched);
    EXPECT_FALSE(song.engine.HeaderUpdatePending());
    TestHost other;
    // A second engine has only the file to go by, so the pan of -17 it answers was really written
    // and not just remembered by the first.
    ZvWaveMultitrack reader(&other);
    reader.setRecordingFileName(song.path);
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.TrackPlaybackPan(2), -17);
}
