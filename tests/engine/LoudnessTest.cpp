// The loudness of a mixdown, measured while it is written, against what EBU R128 says a known
// signal reads and against an independent measurement of the file written (ffmpeg's ebur128
// filter; those cases are skipped where ffmpeg is not installed).

#include "engine/ZvLoudness.h"
#include "engine/ZvWaveMultitrack.h"

#include "PassTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <regex>
#include <unistd.h>

using namespace passtest;

namespace {

// A recording whose tracks hold the given samples (track t of frame f, both from 1).
struct ToneSong {
    TempDir dir;
    TestHost host;
    ZvWaveMultitrack engine{&host};
    std::string path;
    ToneSong(int tracks, int rate, std::int64_t frames,
             const std::function<double(int, std::int64_t)>& sample) {
        path = dir.file("tones.zvw");
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(rate);
        EXPECT_TRUE(engine.CreateFile());
        std::vector<std::int16_t> samples;
        for (std::int64_t f = 1; f <= frames; ++f)
            for (int t = 1; t <= tracks; ++t)
                samples.push_back(static_cast<std::int16_t>(
                    std::clamp(std::lround(sample(t, f)), -32768L, 32767L)));
        testsupport::WriteFrames(path, samples);
    }
    void Track(int t, int pan, int volume) {
        engine.setTrackPlaybackPan(t, pan);
        engine.setTrackPlaybackVolume(t, volume);
        engine.setTrackPlaybackSetting(t, true);
    }
    bool Mix(const std::string& out, int mode) {
        engine.setPlaybackMode(mode);
        engine.Setup();
        engine.Playing = true;
        return out.ends_with(".wav") ? engine.MixWaveToRIFF(out) : engine.MixWave(out);
    }
};

double Sine(double hz, std::int64_t f, int rate) {
    return std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / rate);
}

// What ffmpeg's ebur128 filter says of a file: integrated loudness, range, true peak.
struct FfmpegLoudness {
    double integrated = NAN, range = NAN, peak = NAN;
};

bool HaveFfmpeg() {
    return testsupport::RunCommand({"ffmpeg", "-version"}).exitCode == 0;
}

FfmpegLoudness MeasureWithFfmpeg(const std::string& file) {
    const auto r = testsupport::RunCommand({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i",
                                            file, "-af", "ebur128=peak=true", "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    FfmpegLoudness m;
    // The summary at the end: "I: -23.0 LUFS", "LRA: 5.1 LU", "Peak: -0.8 dBFS".
    const auto summary = r.err.rfind("Summary:");
    EXPECT_NE(summary, std::string::npos) << r.err;
    if (summary == std::string::npos) return m;
    const std::string text = r.err.substr(summary);
    std::smatch hit;
    auto number = [&](const char* pattern) {
        return std::regex_search(text, hit, std::regex(pattern)) ? std::stod(hit[1]) : NAN;
    };
    m.integrated = number(R"(I:\s+(-?[0-9.]+|-inf) LUFS)");
    m.range = number(R"(LRA:\s+(-?[0-9.]+) LU)");
    m.peak = number(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)");
    return m;
}

} // namespace

TEST(MixdownLoudness, AStereoSineAtMinus23DbfsReadsMinus23Lufs) {
    // EBU Tech 3341, case 1: 1 kHz at -23 dBFS in both channels. Two tracks panned hard left
    // and right at the loudest fader pass through at a gain of 16383/16384.
    const int rate = 44100;
    const double amplitude = 32768.0 * std::pow(10.0, -23.0 / 20.0);
    ToneSong song(2, rate, 20 * rate, [&](int, std::int64_t f) {
        return amplitude * Sine(1000, f, rate);
    });
    song.Track(1, -32, 0);
    song.Track(2, 32, 0);
    ASSERT_TRUE(song.Mix(song.dir.file("sine.raw"), 2));
    const ZvLoudness& l = song.engine.MixdownLoudness;
    ASSERT_TRUE(l.Measured);
    EXPECT_NEAR(l.IntegratedLufs, -23.0, 0.05);
    EXPECT_NEAR(l.RangeLu, 0.0, 0.05);
    EXPECT_NEAR(l.TruePeakDbtp, -23.0, 0.05);
    EXPECT_FALSE(l.Clips());
    EXPECT_EQ(LoudnessText(l), "Loudness: -23.0 LUFS integrated, 0.0 LU range, true peak -23.0 dBTP");
    EXPECT_EQ(ClippingText(l), "");
}

TEST(MixdownLoudness, AgreesWithAnIndependentMeasurementOfTheFileWritten) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: no independent measurement";
    // Something like music: tones on four tracks that fade smoothly between -20 dB and their
    // loudest and back, again and again, so that the loudness range is wide and has no steps
    // for two ways of taking percentiles to fall between. A minute of it: the range is taken
    // from one short-term value a second, and fewer would leave it to chance.
    const int rate = 11025;
    const std::int64_t frames = 60LL * rate;
    ToneSong song(4, rate, frames, [&](int t, std::int64_t f) {
        const double hz[] = {110, 330, 880, 2500};
        const double phase = static_cast<double>(f) / (7.3 * rate) + t / 16.0;
        const double db = -20.0 * std::fabs(std::fmod(phase, 1.0) * 2.0 - 1.0);
        return 29000.0 * std::pow(10.0, db / 20.0) * Sine(hz[t - 1], f, rate);
    });
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode == 2 ? "stereo" : "mono");
        song.Track(1, -20, 100);
        song.Track(2, 0, 40);
        song.Track(3, 25, 80);
        song.Track(4, 10, 120);
        const std::string out = song.dir.file(mode == 2 ? "stereo.wav" : "mono.wav");
        ASSERT_TRUE(song.Mix(out, mode));
        const ZvLoudness& ours = song.engine.MixdownLoudness;
        ASSERT_TRUE(ours.Measured);
        const FfmpegLoudness theirs = MeasureWithFfmpeg(out);
        // ffmpeg prints one decimal: ours, rounded alike, within 0.1 of it.
        auto rounded = [](double v) { return std::round(v * 10.0) / 10.0; };
        EXPECT_NEAR(rounded(ours.IntegratedLufs), theirs.integrated, 0.1 + 1e-9);
        EXPECT_NEAR(rounded(ours.RangeLu), theirs.range, 0.1 + 1e-9);
        EXPECT_NEAR(rounded(ours.TruePeakDbtp), theirs.peak, 0.1 + 1e-9);
        EXPECT_GT(ours.RangeLu, 3.0) << "the levels change: the range is not nothing";
        EXPECT_FALSE(ours.Clips()) << ours.TruePeakDbtp;
    }

    // Two loud tracks hard left at the loudest faders: their sum passes full scale and is cut
    // off there, and between the samples the wave goes higher still.
    ToneSong hot(2, rate, 3 * rate, [&](int t, std::int64_t f) {
        return 24000.0 * Sine(t == 1 ? 440 : 660, f, rate);
    });
    hot.Track(1, -32, 0);
    hot.Track(2, -32, 0);
    const std::string out = hot.dir.file("hot.wav");
    ASSERT_TRUE(hot.Mix(out, 2));
    const ZvLoudness& ours = hot.engine.MixdownLoudness;
    EXPECT_TRUE(ours.Clips()) << ours.TruePeakDbtp;
    EXPECT_GT(MeasureWithFfmpeg(out).peak, 0.0);
    EXPECT_NE(ClippingText(ours), "");
}

TEST(MixdownLoudness, SilenceAndTheTextOfEachCase) {
    // A mix of silence is measured, and says so.
    ToneSong song(1, 11025, 5 * 11025, [](int, std::int64_t) { return 0.0; });
    song.Track(1, 0, 56);
    ASSERT_TRUE(song.Mix(song.dir.file("quiet.raw"), 1));
    EXPECT_EQ(LoudnessText(song.engine.MixdownLoudness),
              "Loudness: below -70 LUFS integrated (silence), 0.0 LU range, true peak -inf dBTP");

    struct Case {
        ZvLoudness l;
        const char* text;
        const char* clip; // the start of the clipping sentence, or ""
    };
    const Case cases[] = {
        {{true, -16.24, 5.06, -0.82}, "Loudness: -16.2 LUFS integrated, 5.1 LU range, true peak -0.8 dBTP", ""},
        {{true, -9.0, 2.0, 0.0}, "Loudness: -9.0 LUFS integrated, 2.0 LU range, true peak 0.0 dBTP", ""},
        {{true, -8.0, 2.0, 1.23}, "Loudness: -8.0 LUFS integrated, 2.0 LU range, true peak +1.2 dBTP",
         "The mix clips: its true peak is 1.2 dB above full scale"},
        {{false, -8.0, 2.0, 1.23}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoudnessText(c.l), c.text);
        EXPECT_EQ(ClippingText(c.l).rfind(c.clip, 0), 0u) << ClippingText(c.l);
        EXPECT_EQ(ClippingText(c.l).empty(), std::string(c.clip).empty());
    }
}
