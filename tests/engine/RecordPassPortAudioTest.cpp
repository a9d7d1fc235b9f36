// The recording pass on real ALSA devices through PortAudio, with file PCMs standing in for a
// sound card (see AlsaFileDevices).

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

using namespace passtest;

TEST(RecordPassPortAudio, RecordsTheCaptureDeviceFrameByFrame) {
    const auto& alsa = audiotest::AlsaFileDevices();
    setenv("ALSA_CONFIG_PATH", alsa.config.c_str(), 1);
    std::string why;
    ASSERT_TRUE(zvaudio::SelectBackend("portaudio", &why)) << why;

    Recorder r(4);
    // The capture PCM reads this file; it must be there before the device opens.
    const std::string input = WriteInput(r.dir, 2, 16000 * 6);
    testsupport::WriteBytes(alsa.source, testsupport::ReadBytes(input));
    r.Select({1, 2});
    ASSERT_TRUE(r.RecordBlocks(3)) << (r.host.Messages().empty() ? "" : r.host.Messages()[0]);
    EXPECT_TRUE(r.host.Messages().empty()) << r.host.Messages()[0];

    const auto file = testsupport::ReadBytes(r.path);
    ASSERT_EQ((file.size() - 3000) % (16000 * 8), 0u);
    const std::int64_t frames = static_cast<std::int64_t>(file.size() - 3000) / 8;
    ASSERT_GE(frames, 3 * 16000);
    for (std::int64_t f = 1; f <= frames; ++f) {
        ASSERT_EQ(SampleAt(file, 4, f, 1), Left(f - 1)) << "frame " << f;
        ASSERT_EQ(SampleAt(file, 4, f, 2), Right(f - 1)) << "frame " << f;
        ASSERT_EQ(SampleAt(file, 4, f, 3), 0) << "frame " << f;
    }
    zvaudio::SelectBackend("virtual");
}
