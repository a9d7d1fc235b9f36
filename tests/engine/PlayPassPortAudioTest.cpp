// Playback and overdub on real ALSA devices through PortAudio, with file PCMs standing in for a
// sound card (see AlsaFileDevices): what reaches the playback file is the reference mix sample
// for sample, and the overdubbed tracks hold the capture file frame for frame.

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

using namespace passtest;

namespace {

// The played file holds `want` and silence before and after it, nothing else.
void ExpectPlayed(const std::vector<std::int16_t>& want) {
    const auto file = ReadSamples(audiotest::AlsaFileDevices().played);
    const auto at = std::search(file.begin(), file.end(), want.begin(), want.end());
    if (at == file.end()) {
        // Where the sound starts and where it leaves the mix, to tell a gap from a wrong sample.
        const auto start = std::find_if(file.begin(), file.end(), [](auto v) { return v != 0; });
        const auto first = std::find(want.begin(), want.end(), start == file.end() ? 0 : *start);
        const auto [p, q] = std::mismatch(start, file.end(), first, want.end());
        FAIL() << "the mix, in order and without a gap, among " << file.size()
               << " samples: sound from sample " << (start - file.begin()) << " (mix sample "
               << (first - want.begin()) << "), differs from sample " << (p - file.begin())
               << " (mix sample " << (q - want.begin()) << " of " << want.size() << ")"
               << "; the next 64 samples are mix sample "
               << (file.end() - p >= 64
                       ? std::search(want.begin(), want.end(), p, p + 64) - want.begin()
                       : -1)
               << " on";
    }
    const auto silent = [](std::int16_t v) { return v == 0; };
    EXPECT_TRUE(std::all_of(file.begin(), at, silent));
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(want.size()), file.end(), silent));
}

} // namespace

TEST(PlayPassPortAudio, PlaybackAndOverdubThroughAlsaFileDevices) {
    const auto& alsa = audiotest::AlsaFileDevices();
    setenv("ALSA_CONFIG_PATH", alsa.config.c_str(), 1);
    std::string why;
    ASSERT_TRUE(zvaudio::SelectBackend("portaudio", &why)) << why;

    const PlaySetting settings[] = {{0.25f, 8, 1, 1378}, {0.1f, 8, 2, 1102}};
    constexpr std::int64_t kFrames = 3 * 44100 + 777;
    for (const PlaySetting& s : settings) {
        const std::int64_t played = (kFrames + s.blockFrames - 1) / s.blockFrames * s.blockFrames;
        SCOPED_TRACE(Describe(s));
        Song song(4, 44100, kFrames);
        song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, true}, {32, 200, true}});
        Apply(song.engine, s);

        ASSERT_TRUE(song.Play(song.dir.file("unused.raw"))) << song.host.Messages()[0];
        EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
        EXPECT_FALSE(song.engine.LastPassDevices().Lost());
        {
            SCOPED_TRACE("playback");
            ExpectPlayed(song.Heard(2, 0, kFrames, played));
        }

        song.Record({2, 3});
        Overdub o(song, 2, kFrames + 44100);
        // The capture PCM reads this file from its start at each open.
        testsupport::WriteBytes(alsa.source, testsupport::ReadBytes(o.input));
        ASSERT_TRUE(o.Run()) << song.host.Messages()[0];
        EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
        EXPECT_FALSE(song.engine.LastPassDevices().Lost());
        EXPECT_EQ(o.FirstWrongFrame(1, kFrames + 1), 0);
        SCOPED_TRACE("overdub");
        ExpectPlayed(o.Heard(0, kFrames, played));
    }
    zvaudio::SelectBackend("virtual");
}
