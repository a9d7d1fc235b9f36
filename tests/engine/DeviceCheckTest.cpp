/*
 * Runs the engine's full-duplex device check on virtual devices that fail as an environment
 * variable tells them to, and checks how audio error codes become messages. Each test builds a
 * host first and an engine on top of it. The device tests set the fault before the check runs and
 * read the verdicts from a results struct, while the error test reads the messages the host has
 * collected.
 */
#include "engine/ZvWaveMultitrack.h"

#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>

using audiotest::ScopedEnv;

namespace {

struct CountingBar : ZvProgressDisplay {
    int value = 0, max = 10, steps = 0;
    int Value() const override { return value; }
    // Counts calls, not changes: setting the same value twice adds two steps.
    void setValue(int v) override {
        value = v;
        ++steps;
    }
    int Max() const override { return max; }
    void setMax(int m) override { max = m; }
};

} // namespace

TEST(DeviceCheck, Results) {
    struct Case {
        const char* name;
        const char* fault;
        // A fault on one side leaves the other side's verdict true, and fullDuplex is expected
        // only where both sides are.
        bool input, output, fullDuplex;
    };
    const Case cases[] = {
        {"working pair", "", true, true, true},
        {"input cannot be opened", "open-in=4", false, true, false},
        {"output cannot be opened", "open-out=4", true, false, false},
        {"output refuses the test write", "write=33@1", true, false, false},
        {"input cannot start", "start=1", false, true, false},
        {"both fail", "open-in=2,open-out=2", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", c.fault);
        ZvNullHost host;
        ZvWaveMultitrack engine(&host);
        CountingBar bar;
        // Starts all true, so every false expected below must have been written by the check.
        ZvDeviceCheckResults r{true, true, true};
        // The return value is 0 even when a device fails; the failure shows only in r.
        EXPECT_EQ(engine.CheckFullDuplex(&bar, r), 0);
        EXPECT_EQ(r.InputUsable, c.input);
        EXPECT_EQ(r.OutputUsable, c.output);
        EXPECT_EQ(r.FullDuplexUsable, c.fullDuplex);
        EXPECT_GE(bar.steps, 4) << "the display shows activity";
        EXPECT_EQ(engine.Pass(), nullptr);
    }
}

TEST(DeviceCheck, ADeviceThatNeverFinishesABufferStillEndsTheCheck) {
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=out");
    ZvNullHost host; // a host whose clock never ticks, as at start-up
    ZvWaveMultitrack engine(&host);
    ZvDeviceCheckResults r;
    const auto start = std::chrono::steady_clock::now();
    engine.CheckFullDuplex(nullptr, r);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_FALSE(r.OutputUsable);
    EXPECT_FALSE(r.FullDuplexUsable);
    // The devices are closed again: a new check on working devices succeeds.
    ScopedEnv none("TAVELOLITE_VIRTUAL_FAULT", "");
    // r still holds false for the output and the pair, so the true values below must come from
    // this second check.
    engine.CheckFullDuplex(nullptr, r);
    EXPECT_TRUE(r.OutputUsable);
    EXPECT_TRUE(r.FullDuplexUsable);
}

TEST(AudioErrors, MessagesNameTheCallTheCodeAndItsText) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    EXPECT_TRUE(engine.AudioErrorHandler(0, "waveOutWrite3"));
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_FALSE(engine.AudioErrorHandler(33, "waveOutWrite3"));
    ASSERT_EQ(host.Messages().size(), 1u);
    const std::string& m = host.Messages()[0];
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the value after LastDllError open.
    EXPECT_EQ(m.rfind("Error In waveOutWrite3, rc= 33, MSG= still something playing, LastDllError= ", 0), 0u) << m;
    EXPECT_NE(m.find(", Source= "), std::string::npos);
    EXPECT_EQ(m.substr(m.size() - 2), "\r\n");
    EXPECT_NE(ZvWaveMultitrack::AudioErrorText(12, "x").find("MSG= Unknown MM Error!,"), std::string::npos);
    EXPECT_NE(ZvWaveMultitrack::AudioErrorText(-3, "x").find("MSG= Unknown MM Error!,"), std::string::npos);
    // The count stays at the one message left by code 33 above.
    EXPECT_FALSE(engine.AudioErrorHandlerQuiet(4, "waveOutOpen"));
    EXPECT_EQ(host.Messages().size(), 1u) << "the quiet form shows nothing";
}
