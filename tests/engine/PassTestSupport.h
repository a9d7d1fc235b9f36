#pragma once

// What the tests of the passes share: a host whose events are the test's own checks, input
// files of known samples, and an engine set up on a fresh recording.

#include "engine/ZvWaveMultitrack.h"

#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

inline std::int16_t Left(std::int64_t i) { return static_cast<std::int16_t>(i * 7 + 1); }
inline std::int16_t Right(std::int64_t i) { return static_cast<std::int16_t>(-(i * 13) - 5); }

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

inline std::int16_t SampleAt(const std::vector<std::uint8_t>& file, int frameSize, std::int64_t frame, int track) {
    const std::size_t at = 3000 + static_cast<std::size_t>(((frame - 1) * frameSize + (track - 1)) * 2);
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
            engine.setTrackRecordSetting(t, std::find(tracks.begin(), tracks.end(), t) != tracks.end());
    }
    // Records until at least `blocks` blocks have been written; answers RecordWave's result.
    bool RecordBlocks(int blocks) {
        const std::int64_t bytes = static_cast<std::int64_t>(blocks) * 16000 * engine.NoOfTracks() * 2;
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

// The settings of a pass in a table of cases.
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
        input = audiotest::Noise(static_cast<std::size_t>(inputSeconds * s.rate) * 2 * s.channels, 77);
    }
    // Writes the noise where the device will read it.
    std::string WriteInputTo(const std::string& file) const {
        testsupport::WriteBytes(file, input);
        return file;
    }

    std::int64_t InputFrames() const { return static_cast<std::int64_t>(input.size()) / (2 * setting.channels); }
    std::int16_t In(std::int64_t frame, int channel) const {
        const std::size_t at = static_cast<std::size_t>((frame * setting.channels + channel) * 2);
        return static_cast<std::int16_t>(input[at] | input[at + 1] << 8);
    }

    // Records until `seconds` of sound are in the file, or `enough` says so; `during` runs
    // between the pass's buffers. Gives up (a failure) well after the time it should take.
    bool Record(double seconds, std::function<void()> during = {}, std::function<bool()> enough = {}) {
        const std::int64_t bytes = static_cast<std::int64_t>(seconds * setting.rate) * setting.tracks * 2;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 4 + 20);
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
