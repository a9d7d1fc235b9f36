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
    auto bytes = testsupport::ReadBytes(path);
    bytes.resize(3000, 0);
    std::vector<std::int16_t> samples;
    for (std::int64_t f = 0; f < frames; ++f)
        for (int t = 1; t <= 4; ++t) {
            const std::int16_t s = SampleOf(t, f);
            samples.push_back(s);
            bytes.push_back(static_cast<std::uint8_t>(s));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
    testsupport::WriteBytes(path, bytes);
    return samples;
}

inline std::vector<std::int16_t> RawSamples(const std::string& path) {
    const auto bytes = testsupport::ReadBytes(path);
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

} // namespace clitest
