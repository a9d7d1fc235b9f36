#pragma once

// What the tests of the passes share: a host whose events are the test's own checks, input
// files of known samples, and an engine set up on a fresh recording.

#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    Song(int tracks, int rate, std::int64_t nFrames, int extraBytes = 0) {
        path = dir.file("song.zvw");
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(rate);
        EXPECT_TRUE(engine.CreateFile());
        auto bytes = testsupport::ReadBytes(path);
        bytes.resize(3000, 0);
        for (std::int64_t f = 0; f < nFrames; ++f)
            for (int t = 1; t <= tracks; ++t) {
                const std::int16_t s = SampleOf(t, f);
                frames.push_back(s);
                bytes.push_back(static_cast<std::uint8_t>(s));
                bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
            }
        for (int i = 0; i < extraBytes; ++i) bytes.push_back(0x55);
        testsupport::WriteBytes(path, bytes);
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
    std::int16_t At(std::int64_t frame, int track) const { // frame from 1
        return frames[static_cast<std::size_t>((frame - 1) * engine.NoOfTracks() + track - 1)];
    }
};

// The samples of a raw file of 16-bit little-endian samples.
inline std::vector<std::int16_t> ReadSamples(const std::string& path) {
    const auto bytes = testsupport::ReadBytes(path);
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// The first sample that differs, or -1.
inline std::int64_t FirstDifference(const std::vector<std::int16_t>& a,
                                    const std::vector<std::int16_t>& b) {
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return x == a.end() && y == b.end() ? -1 : x - a.begin();
}

} // namespace passtest
