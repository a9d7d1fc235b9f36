// The recording pass on real ALSA devices through PortAudio, with file PCMs standing in for a
// sound card (see AlsaFileDevices): several seconds at 44100 Hz, every frame the source's, at
// the default and the short settings.

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

using namespace passtest;

TEST(RecordPassPortAudio, RecordsTheCaptureDeviceFrameByFrame) {
    const auto& alsa = audiotest::AlsaFileDevices();
    setenv("ALSA_CONFIG_PATH", alsa.config.c_str(), 1);
    std::string why;
    ASSERT_TRUE(zvaudio::SelectBackend("portaudio", &why)) << why;

    const PassSetting settings[] = {
        {0.25f, 8, 1, 44100, 2, 4}, // the command line's when nothing is stored
        {0.1f, 8, 1, 44100, 2, 4},  {0.1f, 32, 4, 44100, 2, 4},
        {2.0f, 8, 2, 44100, 2, 4},  {0.1f, 8, 1, 11025, 1, 2},
    };
    for (const PassSetting& s : settings) {
        SCOPED_TRACE(Describe(s));
        NoiseRecording r(s, 6.0);
        // The capture PCM reads this file from its start at each open.
        r.WriteInputTo(alsa.source);
        ASSERT_TRUE(r.Record(5.0)) << (r.host.Messages().empty() ? "" : r.host.Messages()[0]);
        EXPECT_TRUE(r.host.Messages().empty()) << r.host.Messages()[0];
        EXPECT_FALSE(r.engine.LastPassDevices().Lost());
        const auto file = testsupport::ReadBytes(r.path);
        ASSERT_GE(r.Frames(file), 5 * s.rate);
        EXPECT_EQ(r.FirstMismatch(file), 0) << "of " << r.Frames(file) << " frames";
    }
    zvaudio::SelectBackend("virtual");
}
