// Finding a round trip in what an input heard: the delay at which it matches the test signal,
// whatever the cable did to the level, the polarity or the highs, and a refusal when the input
// heard nothing or something else.

#include "engine/ZvRoundTrip.h"

#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What an input with `channels` channels hears when the signal comes back `delay` frames late
// on channel `on` (others silent), shaped by `shape`, with `noise` of our own added.
std::vector<std::int16_t> Heard(const std::vector<std::int16_t>& played, int delay, int channels,
                                int on, double gain, bool smooth, int noise, std::size_t from = 0) {
    const auto hiss = audiotest::Noise(played.size() * channels * 2, 3);
    std::vector<std::int16_t> h(played.size() * static_cast<std::size_t>(channels), 0);
    double last = 0;
    for (std::size_t k = 0; k < played.size(); ++k) {
        const double v = k >= static_cast<std::size_t>(delay) && k >= from
                             ? gain * played[k - static_cast<std::size_t>(delay)]
                             : 0.0;
        // A gentle low-pass, as a converter's filters would be.
        last = smooth ? 0.5 * last + 0.5 * v : v;
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = k * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
            const int n = noise ? static_cast<int>(hiss[2 * at] % (2 * noise + 1)) - noise : 0;
            h[at] = static_cast<std::int16_t>(std::clamp(
                std::lround((c == on ? last : 0.0) + n), -32768L, 32767L));
        }
    }
    return h;
}

} // namespace

TEST(RoundTrip, TheSignalIsSilenceThenASecondOfNoiseThenRoomForTheLongestRoundTrip) {
    const auto s = RoundTripSignal(32000);
    ASSERT_EQ(s.size(), 8000u + 32000u + 32000u);
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 8000, [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(s.end() - 32000, s.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(s.begin() + 8000, s.end() - 32000,
                            [](std::int16_t v) { return v >= -8192 && v < 8192; }));
    EXPECT_EQ(MaxRoundTripFrames(44100), 44100);
}

TEST(RoundTrip, FindsTheDelayWhateverTheCableDoesToTheSound) {
    struct Case {
        const char* what;
        int delay, channels, on;
        double gain;
        bool smooth;
        int noise;
        std::size_t from; // heard only from this frame (a cable plugged in late)
    };
    const Case cases[] = {
        {"exact", 0, 2, 0, 1.0, false, 0, 0},
        {"exact, one frame", 1, 1, 0, 1.0, false, 0, 0},
        {"quiet and inverted", 1234, 2, 0, -0.05, false, 0, 0},
        {"filtered, noisy, on the right only", 441, 2, 1, 0.7, true, 300, 0},
        {"the last third only", 2205, 1, 0, 1.0, false, 0, 8000 + 2 * 44100 / 3},
        {"the longest", 44100, 1, 0, 1.0, false, 0, 0},
    };
    const auto played = RoundTripSignal(44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZvRoundTrip r = FindRoundTrip(
            played, Heard(played, c.delay, c.channels, c.on, c.gain, c.smooth, c.noise, c.from),
            c.channels, 44100);
        ASSERT_TRUE(r.Measured()) << r.Problem;
        EXPECT_EQ(r.Frames, c.delay);
        EXPECT_GT(r.Correlation, 0.5);
        EXPECT_GE(r.CertaintyPercent(), 60);
        EXPECT_TRUE(r.Problem.empty());
    }
}

TEST(RoundTrip, ReportsTheResultInFramesAndMilliseconds) {
    const auto played = RoundTripSignal(44100);
    const ZvRoundTrip r = FindRoundTrip(played, Heard(played, 1234, 1, 0, 1.0, false, 0), 1, 44100);
    ASSERT_TRUE(r.Measured());
    EXPECT_EQ(r.ResultLine(), "Round trip: 1234 frames (28.0 ms)");
    EXPECT_EQ(r.CertaintyPercent(), 100 - static_cast<int>(std::lround(100 * r.NextBest)));
    EXPECT_EQ(r.CertaintyLine().rfind("Certainty: ", 0), 0u) << r.CertaintyLine();
    EXPECT_NE(r.CertaintyLine().find("a correlation of 1.00"), std::string::npos)
        << r.CertaintyLine();
}

TEST(RoundTrip, RefusesSilenceAndSoundThatIsNotTheSignal) {
    const auto played = RoundTripSignal(32000);
    // A muted input: zeros, or the faintest hiss.
    for (int hiss : {0, 6}) {
        const ZvRoundTrip r = FindRoundTrip(played, Heard(played, 0, 2, 0, 0.0, false, hiss), 2, 32000);
        EXPECT_EQ(r.outcome, ZvRoundTrip::Outcome::Silent);
        EXPECT_EQ(r.Problem.rfind("Nothing was heard", 0), 0u) << r.Problem;
    }
    // Loud noise with nothing of the signal in it, and a steady tone.
    std::vector<std::int16_t> tone(played.size());
    for (std::size_t k = 0; k < tone.size(); ++k)
        tone[k] = static_cast<std::int16_t>(8000 * std::sin(0.0863 * static_cast<double>(k)));
    for (const auto& heard : {Heard(played, 0, 1, 0, 0.0, false, 8000), tone}) {
        const ZvRoundTrip r = FindRoundTrip(played, heard, 1, 32000);
        EXPECT_EQ(r.outcome, ZvRoundTrip::Outcome::Unrelated) << r.Frames << " " << r.Correlation;
        EXPECT_EQ(r.Problem.rfind("What the input heard was not the test signal", 0), 0u)
            << r.Problem;
    }
}
