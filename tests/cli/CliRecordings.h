#pragma once

// Recordings of known frames for the command-line tests, made by the program itself, and the
// samples of the raw files the commands write.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

inline std::int16_t SampleOf(int track, std::int64_t frame) {
    return static_cast<std::int16_t>((frame * (97 + 40 * track) + 13 * track) % 65536 - 32768);
}

// A 4-track recording of `frames` known frames, made by the program; answers its frames.
inline std::vector<std::int16_t> MakeRecording(const std::string& path, std::int64_t frames) {
    EXPECT_EQ(testsupport::RunProgram({"create", path, "--tracks=4", "--rate=22050"}).exitCode, 0);
    std::vector<std::int16_t> samples;
    for (std::int64_t f = 0; f < frames; ++f)
        for (int t = 1; t <= 4; ++t) samples.push_back(SampleOf(t, f));
    testsupport::WriteFrames(path, samples);
    return samples;
}

using testsupport::ReadSamples;

// Buffers of 2756 frames at 22050 Hz, blocks of two (5512 frames).
inline const std::vector<std::string> kShort = {"--audio=virtual", "--time-slice=0.5",
                                                "--buffers=4", "--block-size=2"};

inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

inline std::string Text(const std::vector<std::uint8_t>& b) {
    return {b.begin(), b.end()};
}

} // namespace clitest
