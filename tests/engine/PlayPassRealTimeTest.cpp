// Playback and overdub in real time on the virtual devices, with the short settings, while two
// busy processes load the machine: the output is the reference mix sample for sample and never
// ran dry on the way, the overdubbed tracks hold the input frame for frame, and undo puts back
// the earlier take the overdub replaced.

#include "engine/ZvWaveMultitrack.h"

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using audiotest::ScopedEnv;
using namespace passtest;
using Clock = std::chrono::steady_clock;

namespace {

const PlaySetting kSettings[] = {
    {0.1f, 8, 1, 551},   // buffers of 12 ms
    {0.25f, 8, 1, 1378}, // what the command line uses when nothing is stored
};

// Two seconds of sound and a bit, in four tracks.
constexpr std::int64_t kFrames = 2 * 44100 + 1234;

// Ends the pass should it run far longer than its sound lasts.
void Cap(Song& song) {
    const auto cap = Clock::now() + std::chrono::seconds(20);
    song.host.onEvents = [&song, cap] {
        if (Clock::now() < cap) return;
        ADD_FAILURE() << "the pass did not end in time";
        song.engine.Playing = false;
    };
}

std::string Lost(const ZvPassDevices& d) {
    return std::to_string(d.Output.count) + " output dropouts of " +
           std::to_string(d.Output.frames) + " frames, " + std::to_string(d.Input.count) +
           " input dropouts of " + std::to_string(d.Input.frames) + " frames, " +
           std::to_string(d.Unplaced.count) + " unplaced";
}

} // namespace

TEST(PlayPassRealTime, PlaybackAndOverdubKeepEverySampleOnABusyMachine) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    testsupport::BusyProcesses busy(2);
    for (const PlaySetting& s : kSettings) {
        const std::int64_t played = (kFrames + s.blockFrames - 1) / s.blockFrames * s.blockFrames;
        {
            SCOPED_TRACE("playback at " + Describe(s));
            Song song(4, 44100, kFrames, 0, testsupport::MemoryTestRoot());
            song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, false}, {32, 200, true}});
            Apply(song.engine, s);
            Cap(song);
            const std::string out = song.dir.file("out.raw");
            const auto began = Clock::now();
            ASSERT_TRUE(song.Play(out)) << song.host.Messages()[0];
            const double took = std::chrono::duration<double>(Clock::now() - began).count();
            EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
            EXPECT_FALSE(song.engine.LastPassDevices().Lost())
                << Lost(song.engine.LastPassDevices());
            const auto got = ReadSamples(out);
            const auto want = song.Heard(2, 0, kFrames, played);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(FirstDifference(got, want), -1);
            // In real time: as long as the sound lasts, its end played out too.
            EXPECT_GT(took, static_cast<double>(played) / 44100 - 0.05);
            EXPECT_LT(took, static_cast<double>(played) / 44100 + 1.5);
        }
        {
            SCOPED_TRACE("overdub at " + Describe(s));
            Song song(4, 44100, kFrames, 0, testsupport::MemoryTestRoot());
            song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, true}, {32, 200, true}});
            song.Record({3, 4});
            Apply(song.engine, s);
            Cap(song);
            Overdub o(song, 2, kFrames + 44100);
            ASSERT_TRUE(song.engine.UpdateWaveFileHeader());
            const auto before = testsupport::ReadBytes(song.path);
            ASSERT_TRUE(o.Run()) << song.host.Messages()[0];
            EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
            EXPECT_FALSE(song.engine.LastPassDevices().Lost())
                << Lost(song.engine.LastPassDevices());
            EXPECT_EQ(o.FirstWrongFrame(1, kFrames + 1), 0);
            const auto got = ReadSamples(o.output);
            const auto want = o.Heard(0, kFrames, played);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(FirstDifference(got, want), -1);
            // The journal written beside every block kept the take it replaced.
            const ZvUndoResult undone = song.engine.UndoLastTake();
            EXPECT_TRUE(undone.Done) << undone.Message;
            EXPECT_TRUE(testsupport::ReadBytes(song.path) == before) << "not the earlier take";
        }
    }
}

// At the longest buffers (16 s in 8 buffers, one block of all eight) a short take plays for
// about a buffer, not a whole block of silence: the device is given only the buffers that hold
// sound, the last of them partly. Not a benchmark: the bound catches 16 s for half a second.
TEST(PlayPassRealTime, AShortTakeAtTheLongestSettingEndsWithinABufferOfItsEnd) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    const PlaySetting s{16.0f, 8, 8, 8 * 22050}; // buffers of 2 s at 11025 Hz
    const std::int64_t buffer = s.blockFrames / s.blockSize;
    const std::int64_t sound = 11025 / 2; // half a second
    for (bool overdub : {false, true}) {
        SCOPED_TRACE(overdub ? "overdub" : "playback");
        Song song(2, 11025, sound, 0, testsupport::MemoryTestRoot());
        Apply(song.engine, s);
        Cap(song);
        const auto began = Clock::now();
        std::string out = song.dir.file("out.raw");
        if (overdub) {
            song.Record({2});
            Overdub o(song, 2, sound);
            ASSERT_TRUE(o.Run()) << song.host.Messages()[0];
            out = o.output;
        } else {
            ASSERT_TRUE(song.Play(out)) << song.host.Messages()[0];
        }
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        EXPECT_EQ(song.engine.FramesPlayed, sound);
        // One buffer of 2 s at 11025 Hz: the take, then silence to the buffer's end.
        EXPECT_EQ(static_cast<std::int64_t>(ReadSamples(out).size()), buffer * 2);
        EXPECT_LT(took, static_cast<double>(sound) / 11025 + 2.0 + 2.5)
            << "the sound's length, a buffer, and a generous margin";
    }
}
