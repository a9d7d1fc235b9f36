// The round trip measured through the virtual devices' loopback cable (fast pace), and an
// overdub through that cable: with the round trip it lands in time, frame for frame; without it,
// that many frames late.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include "MixReference.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

using audiotest::ScopedEnv;
using namespace passtest;

namespace {

// Sets every option the measurement depends on, so that a result does not hang on the engine's
// defaults. Playing is on only around the call and is cleared whether or not the measurement
// succeeded.
ZvRoundTrip Measure(ZvWaveMultitrack& engine, int rate, int recordMode = 2) {
    engine.setSampleRate(rate);
    engine.setRecordMode(recordMode);
    engine.setTimeSlice(0.25f);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(1);
    engine.Playing = true;
    const ZvRoundTrip r = engine.MeasureRoundTrip();
    engine.Playing = false;
    return r;
}

} // namespace

// The result is in frames, so a delay must come out the same at both rates, although 2205 frames
// last 50 ms at 44100 Hz and about 69 ms at 32000 Hz. The delay of 441 is the one measured with
// mono input.
TEST(RoundTripPass, FindsTheLoopbackExactlyAtEveryDelayAndRate) {
    for (int rate : {32000, 44100}) {
        for (int delay : {0, 1, 441, 2205}) {
            SCOPED_TRACE(std::to_string(delay) + " frames at " + std::to_string(rate));
            ScopedEnv loop("TAVELOLITE_VIRTUAL_LOOPBACK", std::to_string(delay));
            TestHost host;
            ZvWaveMultitrack engine(&host);
            const ZvRoundTrip r = Measure(engine, rate, delay == 441 ? 1 : 2);
            ASSERT_TRUE(r.Measured()) << r.Problem;
            EXPECT_EQ(r.Frames, delay);
            EXPECT_EQ(r.SampleRate, rate);
            EXPECT_GT(r.Correlation, 0.99);
            // The streamed part is evaluated only when the expectation fails, which is when there
            // is a first message to show.
            EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0];
            EXPECT_TRUE(engine.Stopped);
            EXPECT_EQ(engine.Pass(), nullptr);
        }
    }
}

// Both measurements run to their end and then refuse the result. The reason is returned in Problem
// and the host gets no message, so reporting it is left to the caller.
TEST(RoundTripPass, RefusesASilentInputAndOneFedUnrelatedNoise) {
    TempDir dir;
    const std::string silent = dir.file("silent.raw"), noise = dir.file("noise.raw");
    testsupport::WriteBytes(silent, std::vector<std::uint8_t>(200000, 0));
    testsupport::WriteBytes(noise, audiotest::Noise(4 * 44100 * 4, 5));
    struct Case {
        // A reference: the strings must outlive the cases, which they do as locals of the test.
        const std::string& input;
        ZvRoundTrip::Outcome outcome;
    };
    for (const Case& c : {Case{silent, ZvRoundTrip::Outcome::Silent},
                          Case{noise, ZvRoundTrip::Outcome::Unrelated}}) {
        ScopedEnv in("TAVELOLITE_VIRTUAL_INPUT", c.input);
        TestHost host;
        ZvWaveMultitrack engine(&host);
        const ZvRoundTrip r = Measure(engine, 44100);
        EXPECT_EQ(r.outcome, c.outcome) << r.Frames << " " << r.Correlation;
        EXPECT_FALSE(r.Problem.empty());
        EXPECT_TRUE(host.Messages().empty());
    }
}

// A device failure, unlike a refused result, does reach the host as a message. The third buffer
// never completes, so the measurement has to give up waiting for it.
TEST(RoundTripPass, AnInputThatStallsEndsTheMeasurementWithTheDevicesName) {
    ScopedEnv loop("TAVELOLITE_VIRTUAL_LOOPBACK", "10");
    ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "never-complete=in@3");
    TestHost host;
    ZvWaveMultitrack engine(&host);
    const ZvRoundTrip r = Measure(engine, 22050);
    EXPECT_EQ(r.outcome, ZvRoundTrip::Outcome::Failed);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].rfind("Measurement stopped: the input device \"Virtual Input\"", 0),
              0u)
        << host.Messages()[0];
    EXPECT_EQ(engine.Pass(), nullptr);
}

namespace {

// A song whose track 1 plays (a click every 100 frames over noise) while track 2 is recorded
// from the loopback, 1234 frames late.
constexpr int kLoop = 1234;

// The loopback lasts as long as the object, because loop is a member. Round trip and position are
// set on song.engine after construction and before Run.
struct LoopOverdub {
    Song song{2, 44100, 30000};
    ScopedEnv loop{"TAVELOLITE_VIRTUAL_LOOPBACK", std::to_string(kLoop)};

    explicit LoopOverdub(int recordMode) {
        song.Set({{-7, 40, true}, {0, 56, true}});
        song.Record({2});
        song.engine.setRecordMode(recordMode);
        song.engine.setTimeSlice(0.1f);
        song.engine.setNoOfBuffers(8);
        song.engine.setBlockSize(2);
    }
    // EditWave plays and records in one pass, so both flags and Setup come first. They are set
    // anew on each call, which lets a test run again after a refusal.
    bool Run() {
        song.engine.Playing = true;
        song.engine.Recording = true;
        song.engine.Setup();
        const bool ok = song.engine.EditWave();
        song.engine.Recording = false;
        return ok;
    }
    // The sound track 1 makes on the first input channel: the left of the stereo mix, or the
    // mono mix.
    std::vector<std::int16_t> Heard(std::int64_t from, std::int64_t count) const {
        // Works on a copy of the mix without track 2, which is being recorded and not heard. Mix
        // counts frames from 0, hence from - 1. Its samples are interleaved, so stepping by the
        // channel count picks the left one, or each one in mono.
        auto mix = song.mix;
        mix[1].played = false;
        const int channels = song.engine.RecordMode();
        const auto all = mixref::Mix(song.frames, mix, channels, from - 1, count);
        std::vector<std::int16_t> first;
        for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(channels))
            first.push_back(all[i]);
        return first;
    }
};

} // namespace

TEST(RoundTripPass, AnOverdubWithTheRoundTripLandsInTimeAndWithoutItThatLate) {
    for (int recordMode : {2, 1}) {
        for (int roundTrip : {kLoop, 0}) {
            SCOPED_TRACE((recordMode == 2 ? "stereo, " : "mono, ") + std::to_string(roundTrip));
            LoopOverdub o(recordMode);
            o.song.engine.setRoundTripFrames(roundTrip);
            // Over a stretch that ends inside a block, so the last block is cut at the stop.
            const std::int64_t start = 1001, stop = 27777;
            o.song.engine.setPositioningOn(true);
            o.song.engine.setPositionStartFrame(start);
            o.song.engine.setPositionStopFrame(stop);
            ASSERT_TRUE(o.Run()) << o.song.host.Messages()[0];
            EXPECT_TRUE(o.song.host.Messages().empty()) << o.song.host.Messages()[0];
            EXPECT_FALSE(o.song.engine.LastPassDevices().Lost());
            // The stop frame itself is not recorded: 27777 - 1001 = 26776 frames, which is 24
            // blocks of 2 * 551 = 1102 frames and 328 frames of the next.
            EXPECT_EQ(o.song.engine.FramesKept, stop - start);

            const auto file = testsupport::ReadBytes(o.song.path);
            ASSERT_EQ(file.size(), 3000u + 30000u * 4);
            const auto heard = o.Heard(start, stop - start);
            const std::int64_t late = kLoop - roundTrip;
            for (std::int64_t f = 1; f <= 30000; ++f) {
                ASSERT_EQ(SampleAt(file, 2, f, 1), o.song.At(f, 1)) << "frame " << f;
                std::int16_t want = o.song.At(f, 2);
                // Without the round trip late is 1234: frames 1001 to 2234 are silent and frame
                // 2235 holds heard[0]. With it late is 0 and frame 1001 holds heard[0]. Outside
                // the stretch the old sound of track 2 stays.
                if (f >= start && f < stop)
                    want = f - start < late ? 0 : heard[static_cast<std::size_t>(f - start - late)];
                ASSERT_EQ(SampleAt(file, 2, f, 2), want) << "frame " << f;
            }
        }
    }
}

TEST(RoundTripPass, AnOverdubRefusesARoundTripLongerThanItsBuffersCanWaitFor) {
    LoopOverdub o(2);
    const auto before = testsupport::ReadBytes(o.song.path);
    // 551 frames a buffer, 8 buffers in blocks of 2: six buffers' worth may be waited for.
    o.song.engine.setRoundTripFrames(4410);
    // At 44100 Hz the 4410 frames are 100.0 ms, while (8 - 2) * 551 = 3306 frames are 75.0 ms, the
    // two figures in the message.
    EXPECT_FALSE(o.Run());
    ASSERT_EQ(o.song.host.Messages().size(), 1u);
    EXPECT_EQ(o.song.host.Messages()[0],
              "Cannot overdub: the round trip of these devices (100.0 ms) is longer than the "
              "buffers can wait for (75.0 ms). Choose a longer time slice or more buffers "
              "(Options).");
    o.song.host.ClearMessages();
    // One frame above the limit is still refused, and 3306 itself is accepted below. The file is
    // compared before that last run, since an accepted overdub writes to it.
    o.song.engine.setRoundTripFrames(6 * 551 + 1);
    EXPECT_FALSE(o.Run());
    EXPECT_EQ(testsupport::ReadBytes(o.song.path), before);
    o.song.host.ClearMessages();
    o.song.engine.setRoundTripFrames(6 * 551);
    EXPECT_TRUE(o.Run()) << o.song.host.Messages()[0];
}
