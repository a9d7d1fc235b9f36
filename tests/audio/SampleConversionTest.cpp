// The exact conversion between 16-bit samples and a sound server's floats.

#include "audio/ZvSampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zvaudio;

// The counter is an int because a 16-bit one could never pass 32767, so the loop would not end. A
// float carries 24 significant bits, so dividing a 16-bit value by 32768 loses nothing.
TEST(SampleConversion, EverySixteenBitSampleSurvivesTheRoundTrip) {
    for (int s = -32768; s <= 32767; ++s) {
        const auto sample = static_cast<std::int16_t>(s);
        const float f = SampleToFloat(sample);
        ASSERT_EQ(f, static_cast<float>(s) / 32768.0f) << s;
        ASSERT_EQ(SampleFromFloat(f), sample) << s;
    }
}

TEST(SampleConversion, FloatsRoundToTheNearerStepAndSaturate) {
    const float step = 1.0f / 32768.0f;
    // Scaling by a power of two is exact, so 1000.5f * step is a true tie and goes down to the
    // even 1000, while 1001.5f * step goes up to 1002.
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.4f * step, 0},
        {0.6f * step, 1},
        {-0.6f * step, -1},
        {1000.5f * step, 1000}, // halves to even
        {1001.5f * step, 1002},
        {-1000.5f * step, -1000},
        {32766.6f * step, 32767},
        {1.0f, 32767},
        {1.5f, 32767},
        {-1.0f, -32768},
        {-1.5f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SampleFromFloat(c.in), c.out) << c.in;
}

TEST(SampleConversion, BlocksConvertEverySample) {
    const std::int16_t in[] = {-32768, -1, 0, 1, 32767};
    float f[5];
    std::int16_t back[5];
    SamplesToFloats(in, f, 5);
    SamplesFromFloats(f, back, 5);
    // The two ends are not symmetric: -32768 becomes exactly -1.0, but 32767 stays one step below
    // 1.0.
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[4], 32767.0f / 32768.0f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], in[i]);
}
