#pragma once

// What the tests of the passes share: a host whose events are the test's own checks, input
// files of known samples, and an engine set up on a fresh recording.

#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace passtest {

using testsupport::TempDir;

// A host whose "events" are the test's own checks, run between the pass's buffers.
struct TestHost : ZvNullHost {
    std::function<void()> onEvents;
    int events = 0;
    void DoEvents() override {
        ++events;
        if (onEvents) onEvents();
    }
};

inline std::int16_t Left(std::int64_t i) {
    return static_cast<std::int16_t>(i * 7 + 1);
}
inline std::int16_t Right(std::int64_t i) {
    return static_cast<std::int16_t>(-(i * 13) - 5);
}

// Raw interleaved input for the virtual input device: frame i is (Left(i), Right(i)) in
// stereo, Left(i) in mono.
inline std::string WriteInput(const TempDir& dir, int channels, std::int64_t frames) {
    std::vector<std::uint8_t> b;
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const auto v = static_cast<std::uint16_t>(c == 0 ? Left(i) : Right(i));
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    const std::string path = dir.file(channels == 2 ? "in-stereo.raw" : "in-mono.raw");
    testsupport::WriteBytes(path, b);
    return path;
}

inline std::int16_t SampleAt(const std::vector<std::uint8_t>& file, int frameSize,
                             std::int64_t frame, int track) {
    const std::size_t at =
        3000 + static_cast<std::size_t>(((frame - 1) * frameSize + (track - 1)) * 2);
    return static_cast<std::int16_t>(file[at] | file[at + 1] << 8);
}

struct Recorder {
    TempDir dir;
    TestHost host;
    ZvWaveMultitrack engine{&host};
    std::string path;

    explicit Recorder(int tracks, int rate = 32000) {
        path = dir.file("take.zvw");
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(rate);
        EXPECT_TRUE(engine.CreateFile());
        // 8 buffers in blocks of 2 at 32000 Hz: 8000 frames a buffer, 16000 a block.
        engine.setTimeSlice(2.0f);
        engine.setNoOfBuffers(8);
        engine.setBlockSize(2);
    }
    void Select(std::initializer_list<int> tracks) {
        for (int t = 1; t <= engine.NoOfTracks(); ++t)
            engine.setTrackRecordSetting(t, std::find(tracks.begin(), tracks.end(), t) !=
                                                tracks.end());
    }
    // Records until at least `blocks` blocks have been written; answers RecordWave's result.
    bool RecordBlocks(int blocks) {
        const std::int64_t bytes =
            static_cast<std::int64_t>(blocks) * 16000 * engine.NoOfTracks() * 2;
        host.onEvents = [this, bytes] {
            if (engine.TotalBytesWritten >= bytes) engine.Recording = false;
        };
        engine.Recording = true;
        engine.Setup();
        const bool ok = engine.RecordWave();
        engine.Recording = false;
        return ok;
    }
};

// Loud, different in every track, with the extremes common enough that sums clip.
inline std::int16_t SampleOf(int track, std::int64_t frame) {
    std::uint64_t x = (static_cast<std::uint64_t>(frame) + 1) * 0x9E3779B97F4A7C15ull ^
                      (static_cast<std::uint64_t>(track) << 40);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    switch (x % 11) {
    case 0:
        return 32767;
    case 1:
        return -32768;
    default:
        return static_cast<std::int16_t>(x >> 16);
    }
}

// A recording of known frames, with the mixer settings of each track.
struct Song {
    TempDir dir;
    TestHost host;
    ZvWaveMultitrack engine{&host};
    std::string path;
    std::vector<std::int16_t> frames; // interleaved, frame 1 first
    std::vector<mixref::TrackMix> mix;

    // A trailing part of a frame (extraBytes) is what a damaged or growing file may end with.
    // A song played in real time lives in memory (root MemoryTestRoot()).
    Song(int tracks, int rate, std::int64_t nFrames, int extraBytes = 0,
         const std::filesystem::path& root = testsupport::TestRoot())
        : dir(root) {
        path = dir.file("song.zvw");
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(rate);
        EXPECT_TRUE(engine.CreateFile());
        for (std::int64_t f = 0; f < nFrames; ++f)
            for (int t = 1; t <= tracks; ++t) frames.push_back(SampleOf(t, f));
        testsupport::WriteFrames(path, frames, extraBytes);
        Set(std::vector<mixref::TrackMix>(static_cast<std::size_t>(tracks),
                                          mixref::TrackMix{0, 56, true}));
    }
    void Set(const std::vector<mixref::TrackMix>& tracks) {
        mix = tracks;
        for (int t = 1; t <= static_cast<int>(tracks.size()); ++t) {
            engine.setTrackPlaybackPan(t, tracks[t - 1].pan);
            engine.setTrackPlaybackVolume(t, tracks[t - 1].volume);
            engine.setTrackPlaybackSetting(t, tracks[t - 1].played);
            // Recording a track does not keep it out of a mixdown.
            engine.setTrackRecordSetting(t, true);
        }
    }
    std::int64_t Frames() const {
        return static_cast<std::int64_t>(frames.size()) / engine.NoOfTracks();
    }
    std::vector<std::int16_t> Reference(int channels, std::int64_t first,
                                        std::int64_t count) const {
        return mixref::Mix(frames, mix, channels, first, count);
    }
    // Selects exactly these tracks for recording.
    void Record(std::initializer_list<int> tracks) {
        for (int t = 1; t <= engine.NoOfTracks(); ++t)
            engine.setTrackRecordSetting(t, std::find(tracks.begin(), tracks.end(), t) !=
                                                tracks.end());
    }
    // Plays the song with the output device's samples captured in `out`.
    bool Play(const std::string& out) {
        audiotest::ScopedEnv capture("TAVELOLITE_VIRTUAL_OUTPUT", out);
        engine.Playing = true;
        engine.Setup();
        return engine.PlayWave();
    }
    // What a pass must play: the mix of `count` frames from frame index `first`, then silence
    // up to `played` frames (a pass plays whole buffers). An overdub does not play the tracks
    // it records.
    std::vector<std::int16_t> Heard(int channels, std::int64_t first, std::int64_t count,
                                    std::int64_t played, bool overdub = false) const {
        auto heard = mix;
        for (int t = 1; overdub && t <= engine.NoOfTracks(); ++t)
            if (engine.TrackRecordSetting(t)) heard[static_cast<std::size_t>(t - 1)].played = false;
        auto want = mixref::Mix(frames, heard, channels, first, count);
        want.resize(static_cast<std::size_t>(played * channels), 0);
        return want;
    }
    std::int16_t At(std::int64_t frame, int track) const { // frame from 1
        return frames[static_cast<std::size_t>((frame - 1) * engine.NoOfTracks() + track - 1)];
    }
};

// An overdub of a song: its input, its captured output and what the file holds afterwards.
struct Overdub {
    Song& song;
    int channels; // of the input, by RecordMode
    std::string input;
    std::string output;

    Overdub(Song& s, int recordMode, std::int64_t inputFrames)
        : song(s), channels(recordMode), input(WriteInput(s.dir, recordMode, inputFrames)),
          output(s.dir.file("out.raw")) {
        song.engine.setRecordMode(recordMode);
    }
    bool Run() {
        audiotest::ScopedEnv in("TAVELOLITE_VIRTUAL_INPUT", input);
        audiotest::ScopedEnv out("TAVELOLITE_VIRTUAL_OUTPUT", output);
        song.engine.Playing = true;
        song.engine.Recording = true;
        song.engine.Setup();
        const bool ok = song.engine.EditWave();
        song.engine.Recording = false;
        return ok;
    }
    // What frame f (from 1) of track t must hold when the input went into the record tracks
    // over frames [from, to) (input frame 0 at `from`), and the song's samples everywhere else.
    std::int16_t Want(std::int64_t f, int t, std::int64_t from, std::int64_t to) const {
        const auto& e = song.engine;
        if (f < from || f >= to || !e.TrackRecordSetting(t)) return song.At(f, t);
        const std::int64_t i = f - from;
        if (channels == 1) return t == e.FirstRecordTrack() ? Left(i) : song.At(f, t);
        if (e.RecordTrackCount() == 1) return Left(i);
        return t == e.FirstRecordTrack() ? Left(i) : Right(i);
    }
    // The first frame of the file that differs from Want, or 0.
    std::int64_t FirstWrongFrame(std::int64_t from, std::int64_t to) const {
        const auto file = testsupport::ReadBytes(song.path);
        const int tracks = song.engine.NoOfTracks();
        EXPECT_EQ(static_cast<std::int64_t>(file.size()), 3000 + song.Frames() * tracks * 2)
            << "an overdub never changes the recording's length";
        for (std::int64_t f = 1; f <= song.Frames(); ++f)
            for (int t = 1; t <= tracks; ++t)
                if (SampleAt(file, tracks, f, t) != Want(f, t, from, to)) return f;
        return 0;
    }
    // The mix of the tracks heard (played and not recorded) over `count` frames from frame
    // index `first`, in the channels of the input, then silence up to `played` frames.
    std::vector<std::int16_t> Heard(std::int64_t first, std::int64_t count,
                                    std::int64_t played) const {
        auto mix = song.mix;
        for (int t = 1; t <= song.engine.NoOfTracks(); ++t)
            if (song.engine.TrackRecordSetting(t)) mix[t - 1].played = false;
        auto want = mixref::Mix(song.frames, mix, channels, first, count);
        want.resize(static_cast<std::size_t>(played * channels), 0);
        return want;
    }
};

// What another program may do to a recording while a pass reads it, and the words a pass
// uses for it after "the recording file (...)", or before it for a header.
struct FileChange {
    const char* name;
    std::function<void(const std::string&)> act;
    const char* says;
};

inline std::vector<FileChange> FileChanges() {
    return {
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, " was deleted"},
        {"replaced",
         [](const std::string& p) {
             testsupport::WriteBytes(p + ".new", testsupport::ReadBytes(p));
             std::filesystem::rename(p + ".new", p);
         },
         " was replaced by another file"},
        {"cut short",
         [](const std::string& p) {
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         },
         " was cut short by another program"},
        {"another header",
         [](const std::string& p) {
             auto b = testsupport::ReadBytes(p);
             b[72] = 'X'; // the title
             testsupport::WriteBytes(p, b);
         },
         "the header of "},
    };
}

using testsupport::ReadSamples;

// The first sample that differs, or -1.
inline std::int64_t FirstDifference(const std::vector<std::int16_t>& a,
                                    const std::vector<std::int16_t>& b) {
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return x == a.end() && y == b.end() ? -1 : x - a.begin();
}
// The settings of a pass in a table of cases.
// Buffer settings of a playback or overdub test at 44100 Hz, with the frames of its block.
struct PlaySetting {
    float timeSlice;
    int buffers;
    int blockSize;
    std::int64_t blockFrames;
};

inline std::string Describe(const PlaySetting& s) {
    return std::to_string(s.timeSlice).substr(0, 4) + " s / " + std::to_string(s.buffers) + " / " +
           std::to_string(s.blockSize);
}

inline void Apply(ZvWaveMultitrack& engine, const PlaySetting& s) {
    engine.setTimeSlice(s.timeSlice);
    engine.setNoOfBuffers(s.buffers);
    engine.setBlockSize(s.blockSize);
}

struct PassSetting {
    float timeSlice;
    int buffers;
    int blockSize;
    int rate;
    int channels; // of the input: stereo goes to tracks 1 and 2, mono to track 2
    int tracks;
};

inline std::string Describe(const PassSetting& s) {
    return std::to_string(s.timeSlice).substr(0, 4) + " s / " + std::to_string(s.buffers) + " / " +
           std::to_string(s.blockSize) + " at " + std::to_string(s.rate) +
           (s.channels == 2 ? " stereo" : " mono");
}

// A recording made from a file of noise, every frame of which differs, and the checks of what
// reached the recording file. Where the device finds the noise is up to the test. It lives in
// memory: these passes run in real time.
struct NoiseRecording {
    TempDir dir{testsupport::MemoryTestRoot()};
    TestHost host;
    ZvWaveMultitrack engine{&host};
    std::string path = dir.file("take.zvw");
    PassSetting setting;
    std::vector<std::uint8_t> input;

    NoiseRecording(const PassSetting& s, double inputSeconds) : setting(s) {
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(s.tracks);
        engine.setSampleRate(s.rate);
        EXPECT_TRUE(engine.CreateFile());
        engine.setTimeSlice(s.timeSlice);
        engine.setNoOfBuffers(s.buffers);
        engine.setBlockSize(s.blockSize);
        engine.setRecordMode(s.channels);
        for (int t = 1; t <= s.tracks; ++t)
            engine.setTrackRecordSetting(t, s.channels == 2 ? t <= 2 : t == 2);
        input =
            audiotest::Noise(static_cast<std::size_t>(inputSeconds * s.rate) * 2 * s.channels, 77);
    }
    // Writes the noise where the device will read it.
    std::string WriteInputTo(const std::string& file) const {
        testsupport::WriteBytes(file, input);
        return file;
    }

    std::int64_t InputFrames() const {
        return static_cast<std::int64_t>(input.size()) / (2 * setting.channels);
    }
    std::int16_t In(std::int64_t frame, int channel) const {
        const std::size_t at = static_cast<std::size_t>((frame * setting.channels + channel) * 2);
        return static_cast<std::int16_t>(input[at] | input[at + 1] << 8);
    }

    // Records until `seconds` of sound are in the file, or `enough` says so; `during` runs
    // between the pass's buffers. Gives up (a failure) well after the time it should take.
    bool Record(double seconds, std::function<void()> during = {},
                std::function<bool()> enough = {}) {
        const std::int64_t bytes =
            static_cast<std::int64_t>(seconds * setting.rate) * setting.tracks * 2;
        const auto cap =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 4 + 20);
        host.onEvents = [this, bytes, cap, during, enough] {
            if (during) during();
            if (enough ? enough() : engine.TotalBytesWritten >= bytes) engine.Recording = false;
            if (std::chrono::steady_clock::now() > cap) {
                ADD_FAILURE() << "the pass did not end in time";
                engine.Recording = false;
            }
        };
        engine.Recording = true;
        engine.Setup();
        const bool ok = engine.RecordWave();
        engine.Recording = false;
        return ok;
    }

    // Frames of the recording, from 1.
    std::int64_t Frames(const std::vector<std::uint8_t>& file) const {
        return (static_cast<std::int64_t>(file.size()) - 3000) / (2 * setting.tracks);
    }
    // Does recorded frame f (from 1) hold input frame i (from 0) in its record tracks and
    // silence in the others?
    bool Holds(const std::vector<std::uint8_t>& file, std::int64_t f, std::int64_t i) const {
        if (i < 0 || i >= InputFrames()) return false;
        for (int t = 1; t <= setting.tracks; ++t) {
            std::int16_t want = 0;
            if (setting.channels == 2 && t <= 2) want = In(i, t - 1);
            if (setting.channels == 1 && t == 2) want = In(i, 0);
            if (SampleAt(file, setting.tracks, f, t) != want) return false;
        }
        return true;
    }
    // The first recorded frame from `from` on that does not hold the input frame `shift` ahead
    // of it, or 0.
    std::int64_t FirstMismatch(const std::vector<std::uint8_t>& file, std::int64_t from = 1,
                               std::int64_t shift = 0) const {
        for (std::int64_t f = from; f <= Frames(file); ++f)
            if (!Holds(file, f, f - 1 + shift)) return f;
        return 0;
    }
};

} // namespace passtest
