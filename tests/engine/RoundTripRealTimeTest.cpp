// The round trip in real time on the virtual devices' loopback cable, while two busy processes
// load the machine: the measurement finds the cable to the frame, and an overdub that uses it
// lands in time, frame for frame.

#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using audiotest::ScopedEnv;
using namespace passtest;

TEST(RoundTripRealTime, MeasuredOnALoadedMachineAndUsedTheOverdubLandsInTime) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    ScopedEnv cable("TAVELOLITE_VIRTUAL_LOOPBACK", "2205");
    testsupport::BusyProcesses busy(2);

    TestHost host;
    ZvWaveMultitrack meter(&host);
    meter.setSampleRate(44100);
    meter.setTimeSlice(0.1f);
    meter.setNoOfBuffers(8);
    meter.setBlockSize(1);
    meter.Playing = true;
    const ZvRoundTrip r = meter.MeasureRoundTrip();
    ASSERT_TRUE(r.Measured()) << r.Problem;
    EXPECT_EQ(r.Frames, 2205);
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0];

    constexpr std::int64_t kFrames = 44100 + 777;
    Song song(2, 44100, kFrames, 0, testsupport::MemoryTestRoot());
    song.Set({{5, 30, true}, {0, 56, true}});
    song.Record({2});
    song.engine.setRecordMode(2);
    song.engine.setTimeSlice(0.25f);
    song.engine.setNoOfBuffers(8);
    song.engine.setBlockSize(1);
    song.engine.setRoundTripFrames(r.Frames);
    song.engine.Playing = true;
    song.engine.Recording = true;
    song.engine.Setup();
    ASSERT_TRUE(song.engine.EditWave()) << song.host.Messages()[0];
    EXPECT_FALSE(song.engine.LastPassDevices().Lost());

    auto mix = song.mix;
    mix[1].played = false;
    const auto left = mixref::Mix(song.frames, mix, 2, 0, kFrames);
    const auto file = testsupport::ReadBytes(song.path);
    for (std::int64_t f = 1; f <= kFrames; ++f) {
        ASSERT_EQ(SampleAt(file, 2, f, 1), song.At(f, 1)) << f;
        ASSERT_EQ(SampleAt(file, 2, f, 2), left[static_cast<std::size_t>(2 * (f - 1))]) << f;
    }
}
