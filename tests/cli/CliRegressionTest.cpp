// What held when the command line was tried with damaged headers and killed mid-pass, kept as
// regressions, seeded so that a failure can be replayed: no crash, no sanitizer report, an exit
// that matches what was printed, a recording never damaged by a reader or a killed writer, and
// a mixdown that holds whole frames of the mix however it ended.

#include "CliRecordings.h"
#include "engine/MixReference.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

using namespace clitest;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteBytes;
namespace fs = std::filesystem;

namespace {

// What a sanitizer says when it finds something.
bool SanitizerSpoke(const std::string& err) {
    return err.find("runtime error") != std::string::npos ||
           err.find("Sanitizer") != std::string::npos;
}

} // namespace

// The command line's own share of the header fuzz (the passes take hundreds of cases in
// HeaderFuzzTest.cpp, in process): each case is two runs of the program.
TEST(CliRegression, DamagedHeadersAreRefusedOrReadNeverCrashed) {
    constexpr std::uint32_t kSeed = 4600;
    constexpr int kCases = 16;
    std::mt19937 random(kSeed);
    const auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    MakeRecording(song, 3000);
    const auto good = ReadBytes(song);
    const std::string out = dir.file("mix.raw");
    for (int k = 0; k < kCases; ++k) {
        SCOPED_TRACE("case " + std::to_string(k) + " of seed " + std::to_string(kSeed));
        auto bytes = good;
        // A few bytes of the header, or a 32-bit field set to a value at a boundary.
        for (int c = static_cast<int>(pick(1, 4)); c > 0; --c) {
            const std::size_t at = static_cast<std::size_t>(pick(0, 1353));
            if (pick(0, 1) == 0) {
                bytes[at] = static_cast<std::uint8_t>(pick(0, 255));
            } else {
                const std::size_t field = 20 + 4 * static_cast<std::size_t>(pick(0, 8));
                const std::uint32_t values[] = {
                    0, 1, 2, 4, 5, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 48000, 44100};
                const std::uint32_t v = values[pick(0, 9)];
                for (int i = 0; i < 4; ++i)
                    bytes[field + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
        if (pick(0, 3) == 0)
            bytes.resize(
                static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(bytes.size()))));
        WriteBytes(song, bytes);
        fs::remove(out);

        const auto info = RunProgram({"info", song});
        EXPECT_FALSE(SanitizerSpoke(info.err)) << info.err;
        ASSERT_TRUE(info.exitCode == 0 || info.exitCode == 1) << info.err;
        if (info.exitCode == 1) {
            EXPECT_EQ(info.out, "");
            EXPECT_NE(info.err.find(" is not a recording: "), std::string::npos) << info.err;
        } else {
            EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), 13) << info.out;
        }
        const auto mix =
            RunProgram({"mixdown", song, out, "--start=" + std::to_string(pick(1, 3100))});
        EXPECT_FALSE(SanitizerSpoke(mix.err)) << mix.err;
        ASSERT_TRUE(mix.exitCode == 0 || mix.exitCode == 1) << mix.err;
        // A file info refuses is refused by the mixdown too, and the other way round.
        EXPECT_TRUE(info.exitCode == 0 || mix.exitCode == 1) << mix.out;
        EXPECT_EQ(mix.out.empty(), mix.exitCode == 1) << mix.out;
        if (fs::exists(out)) {
            EXPECT_EQ(fs::file_size(out) % 2, 0u) << "whole samples";
        }
        EXPECT_EQ(ReadBytes(song), bytes) << "a reader changes nothing";
    }
}

// Killed at a random moment, a raw mixdown leaves whole frames of the mix and its recording as
// it was; stopped (SIGTERM, as Ctrl-C), it says how much it wrote and prints nothing else.
TEST(CliRegression, AMixdownKilledOrStoppedAnywhereLeavesWholeFramesOfTheMix) {
    constexpr std::uint32_t kSeed = 150;
    constexpr int kRuns = 24;
    std::mt19937 random(kSeed);
    TempDir dir;
    const std::string song = dir.file("song.zvw");
    const std::int64_t frames = 22050 * 30;
    const auto samples = MakeRecording(song, frames);
    const auto before = ReadBytes(song);
    const std::vector<mixref::TrackMix> mix = {
        {0, 56, true}, {0, 56, true}, {0, 56, false}, {0, 56, false}};
    const auto want = mixref::Mix(samples, mix, 2, 0, frames);
    const std::string out = dir.file("mix.raw");
    for (int k = 0; k < kRuns; ++k) {
        const int sig = k % 2 == 0 ? SIGKILL : SIGTERM;
        const int delayUs = std::uniform_int_distribution<int>(10000, 110000)(random);
        SCOPED_TRACE("run " + std::to_string(k) + " of seed " + std::to_string(kSeed) +
                     ": signal " + std::to_string(sig) + " after " + std::to_string(delayUs) +
                     " us");
        fs::remove(out);
        const int pid = testsupport::StartProgram({"mixdown", song, out}, {}, dir.file("said.txt"));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        kill(pid, sig);
        const int status = testsupport::WaitProgram(pid);
        const std::string said = Text(ReadBytes(dir.file("said.txt")));
        EXPECT_FALSE(SanitizerSpoke(said)) << said;
        const auto got = fs::exists(out) ? ReadSamples(out) : std::vector<std::int16_t>{};
        ASSERT_EQ(got.size() % 2, 0u) << "whole stereo frames";
        ASSERT_LE(got.size(), want.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "the mix, from its start";
        if (sig == SIGTERM && status == 1) {
            char holds[160];
            std::snprintf(holds, sizeof holds, "holds %.2f s (%zu frames) of the mix.",
                          static_cast<double>(got.size() / 2) / 22050, got.size() / 2);
            EXPECT_NE(said.find(holds), std::string::npos) << said;
            EXPECT_EQ(said.find("Mixed "), std::string::npos) << said;
        } else if (status == 0) {
            EXPECT_EQ(got.size(), want.size()) << said;
        } else {
            EXPECT_EQ(status, 128 + sig) << said;
        }
    }
    EXPECT_EQ(ReadBytes(song), before) << "a reader changes nothing";
}

// Killed at a random moment, an overdub leaves the recording as long as it was, its header as
// it was, and every frame either as it was or holding the new take in the record track.
TEST(CliRegression, AnOverdubKilledAnywhereLeavesEveryFrameOldOrNew) {
    constexpr std::uint32_t kSeed = 1500;
    constexpr int kRuns = 12;
    std::mt19937 random(kSeed);
    TempDir dir;
    std::vector<std::uint8_t> input;
    for (std::int64_t i = 0; i < 22050 * 20; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 5 + 3);
        input.push_back(static_cast<std::uint8_t>(v));
        input.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    WriteBytes(dir.file("in.raw"), input);
    const std::string song = dir.file("song.zvw");
    const std::int64_t frames = 22050 * 10;
    const auto samples = MakeRecording(song, frames);
    ASSERT_EQ(RunProgram({"set", song, "--record=3", "--record-mode=mono"}).exitCode, 0);
    const auto original = ReadBytes(song);
    for (int k = 0; k < kRuns; ++k) {
        const int delayMs = std::uniform_int_distribution<int>(0, 250)(random);
        SCOPED_TRACE("run " + std::to_string(k) + " of seed " + std::to_string(kSeed) +
                     ": killed after " + std::to_string(delayMs) + " ms");
        WriteBytes(song, original);
        const int pid = testsupport::StartProgram(
            {"overdub", song, "--audio=virtual", "--time-slice=0.5", "--buffers=4",
             "--block-size=2"},
            {"TAVELOLITE_VIRTUAL_PACE=fast", "TAVELOLITE_VIRTUAL_INPUT=" + dir.file("in.raw")},
            dir.file("said.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, SIGKILL);
        const int status = testsupport::WaitProgram(pid);
        EXPECT_TRUE(status == 0 || status == 128 + SIGKILL)
            << Text(ReadBytes(dir.file("said.txt")));
        const auto now = ReadBytes(song);
        ASSERT_EQ(now.size(), original.size());
        ASSERT_TRUE(std::equal(now.begin(), now.begin() + 3000, original.begin())) << "the header";
        for (std::int64_t f = 0; f < frames; ++f)
            for (int t = 1; t <= 4; ++t) {
                const std::size_t at = 3000 + static_cast<std::size_t>((f * 4 + t - 1) * 2);
                const auto s = static_cast<std::int16_t>(now[at] | now[at + 1] << 8);
                const std::int16_t old = samples[static_cast<std::size_t>(f * 4 + t - 1)];
                if (s == old) continue;
                ASSERT_EQ(t, 3) << "frame " << f + 1 << ": only the record track changes";
                ASSERT_EQ(s, static_cast<std::int16_t>(f * 5 + 3)) << "frame " << f + 1;
            }
    }
}
