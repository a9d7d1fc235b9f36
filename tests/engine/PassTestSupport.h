#pragma once

// What the tests of the passes share: a host whose events are the test's own checks, input
// files of known samples, and an engine set up on a fresh recording.

#include "engine/ZvWaveMultitrack.h"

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


} // namespace passtest
