// The recording pass in real time on the virtual devices: on a machine kept busy by other
// processes it records every frame of its input at every legal setting; a pass held up for
// longer than its buffers last loses input and says exactly how much; a stalled device ends it.

#include "engine/ZvWaveMultitrack.h"

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using audiotest::ScopedEnv;
using namespace passtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A recording in real time from the virtual input, reading the noise from a file.
struct RealTimeRecording : NoiseRecording {
    ScopedEnv pace{"TAVELOLITE_VIRTUAL_PACE", "realtime"};
    ScopedEnv source;
    RealTimeRecording(const PassSetting& s, double inputSeconds)
        : NoiseRecording(s, inputSeconds),
          source("TAVELOLITE_VIRTUAL_INPUT", WriteInputTo(dir.file("in.raw"))) {}
};

} // namespace

TEST(RecordPassRealTime, EveryFrameAtEveryLegalSettingOnABusyMachine) {
    const PassSetting settings[] = {
        {0.1f, 8, 1, 44100, 2, 4},  // buffers of 12 ms
        {0.1f, 32, 4, 44100, 2, 4}, // buffers of 3 ms, the shortest the options allow
        {0.25f, 8, 1, 44100, 2, 4}, // what the command line uses when nothing is stored
        {2.0f, 8, 2, 44100, 2, 4},  {0.1f, 8, 1, 11025, 1, 2},
    };
    testsupport::BusyProcesses busy(2);
    for (const PassSetting& s : settings) {
        SCOPED_TRACE(Describe(s));
        RealTimeRecording r(s, 4.0);
        const auto began = Clock::now();
        ASSERT_TRUE(r.Record(2.0));
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        EXPECT_FALSE(r.engine.Interrupted);
        EXPECT_FALSE(r.engine.LastPassDevices().Lost())
            << r.engine.LastPassDevices().Input.count << " dropouts of "
            << r.engine.LastPassDevices().Input.frames << " frames";
        EXPECT_TRUE(r.host.Messages().empty()) << r.host.Messages()[0];
        const auto file = testsupport::ReadBytes(r.path);
        ASSERT_GE(r.Frames(file), 2 * s.rate);
        EXPECT_EQ(r.FirstMismatch(file), 0) << "of " << r.Frames(file) << " frames";
        // Real time, not slower: the sound took as long as it lasts, plus the last block.
        EXPECT_LT(took, static_cast<double>(r.Frames(file)) / s.rate + 1.5);
    }
}

TEST(RecordPassRealTime, APassHeldUpLosesInputAndSaysExactlyHowMuch) {
    // Buffers of 12 ms, 100 ms in all; the window keeps the pass for 400 ms once.
    RealTimeRecording r({0.1f, 8, 1, 44100, 2, 4}, 4.0);
    bool held = false;
    ASSERT_TRUE(r.Record(1.5, [&] {
        if (!held && r.engine.TotalBytesWritten >= 44100 / 2 * 8) {
            held = true;
            std::this_thread::sleep_for(400ms);
        }
    }));
    EXPECT_TRUE(held);
    EXPECT_FALSE(r.engine.Interrupted) << "the pass went on and ended normally";
    const ZvPassDevices& d = r.engine.LastPassDevices();
    // One stretch, or a few when the device ran while the pass handed its buffers back.
    ASSERT_GE(d.Input.count, 1u);
    EXPECT_LE(d.Input.count, 4u);
    EXPECT_GT(d.Input.frames, 44100u / 5);
    EXPECT_LT(d.Input.frames, 44100u / 2);
    ASSERT_EQ(r.host.Messages().size(), 1u);
    const std::string& message = r.host.Messages()[0];
    EXPECT_EQ(message, r.engine.DropoutText("Recording"));
    EXPECT_EQ(message.rfind("Recording: 0.", 0), 0u) << message;
    const std::string count =
        std::to_string(d.Input.count) + (d.Input.count == 1 ? " dropout." : " dropouts.");
    EXPECT_NE(message.find(" s of input were lost in " + count +
                           " A longer time slice or more buffers (Options) may prevent this."),
              std::string::npos)
        << message;

    // Input up to each gap, then input again from further on: nothing stale, nothing repeated,
    // and the gaps add up to exactly what was reported lost, in as many stretches.
    const auto file = testsupport::ReadBytes(r.path);
    const auto lost = static_cast<std::int64_t>(d.Input.frames);
    std::int64_t shift = 0, gaps = 0, firstGap = 0;
    for (std::int64_t f = r.FirstMismatch(file); f != 0; f = r.FirstMismatch(file, f, shift)) {
        if (firstGap == 0) firstGap = f;
        std::int64_t k = 1;
        const auto resumes = [&](std::int64_t s) {
            for (std::int64_t g = f; g < f + 3 && g <= r.Frames(file); ++g)
                if (!r.Holds(file, g, g - 1 + s)) return false;
            return true;
        };
        while (shift + k <= lost && !resumes(shift + k)) ++k;
        ASSERT_LE(shift + k, lost) << "frame " << f << " is no later input";
        shift += k;
        ++gaps;
    }
    EXPECT_GT(firstGap, 44100 / 2);
    EXPECT_EQ(shift, lost);
    EXPECT_EQ(gaps, static_cast<std::int64_t>(d.Input.count));
}

TEST(RecordPassRealTime, AStalledInputEndsThePassWithinSecondsKeepingWhatWasWritten) {
    RealTimeRecording r({0.25f, 8, 1, 44100, 2, 4}, 2.0);
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=in@3");
    const auto began = Clock::now();
    EXPECT_FALSE(r.Record(10.0));
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_LT(took, 6.0);
    EXPECT_TRUE(r.engine.Interrupted);
    EXPECT_TRUE(r.engine.Stopped);
    EXPECT_EQ(r.engine.Pass(), nullptr);
    EXPECT_FALSE(r.engine.LastPassDevices().Lost()) << "a stalled device is not a dropout";
    ASSERT_EQ(r.host.Messages().size(), 1u);
    EXPECT_EQ(r.host.Messages()[0],
              "Recording stopped: the input device \"Virtual Input\" has delivered nothing for "
              "2 seconds. Everything recorded before that point has been kept.");
    const auto file = testsupport::ReadBytes(r.path);
    EXPECT_EQ(r.Frames(file), 2 * 1378) << "the two buffers the device finished";
    EXPECT_EQ(r.FirstMismatch(file), 0);
}
