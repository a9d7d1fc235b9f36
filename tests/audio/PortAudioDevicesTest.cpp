// The PortAudio backend on a machine without a sound card: ALSA is given a configuration of
// `file` PCMs (over `null`), so playback lands in a file and capture reads one, byte for byte
// and much faster than real time. PortAudio reads the configuration once, so every test of
// this program shares it.

#include "audio/ZvWaveAudio.h"

#include "AudioTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace zvaudio;
using namespace audiotest;
using namespace std::chrono_literals;

namespace {

class PortAudioFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ALSA_CONFIG_PATH", AlsaFileDevices().config.c_str(), 1);
        std::string why;
        ASSERT_TRUE(SelectBackend("portaudio", &why)) << why;
    }
};

int FindInput(const std::string& name) {
    for (int id = 0; id < WaveInGetNumDevs(); ++id) {
        ZvWaveInCaps c;
        if (WaveInGetDevCaps(id, c) == kOk && c.name == name) return id;
    }
    return -1;
}

int FindOutput(const std::string& name) {
    for (int id = 0; id < WaveOutGetNumDevs(); ++id) {
        ZvWaveOutCaps c;
        if (WaveOutGetDevCaps(id, c) == kOk && c.name == name) return id;
    }
    return -1;
}

// Where `run` starts in `file`, or npos.
std::size_t FindRun(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& run) {
    const auto it = std::search(file.begin(), file.end(), run.begin(), run.end());
    return it == file.end() ? std::string::npos : static_cast<std::size_t>(it - file.begin());
}

void FillWithNoise(Slots& s, std::uint32_t seed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto n = Noise(s[i]->memory.size(), seed + static_cast<std::uint32_t>(i));
        std::copy(n.begin(), n.end(), s[i]->memory.begin());
    }
}

} // namespace

TEST_F(PortAudioFiles, ListsEachPcmInItsDirectionsWithItsFormats) {
    ASSERT_EQ(BackendName(), "portaudio");
    // Each name says the device is ALSA's.
    EXPECT_GE(FindInput("ALSA: zvcapture"), 0);
    EXPECT_GE(FindInput("ALSA: default"), 0);
    EXPECT_EQ(FindInput("ALSA: zvplay"), -1) << "a playback-only PCM is no input";
    EXPECT_GE(FindOutput("ALSA: zvplay"), 0);
    EXPECT_EQ(FindOutput("ALSA: zvcapture"), -1);
    EXPECT_GE(FindOutput("ALSA: " + kLongName.substr(0, 26)), 0)
        << "names are cut to 32 characters";

    ZvWaveInCaps in;
    ZvWaveOutCaps out;
    ASSERT_EQ(WaveInGetDevCaps(kDefaultDevice, in), kOk);
    ASSERT_EQ(WaveOutGetDevCaps(kDefaultDevice, out), kOk);
    EXPECT_EQ(in.name, "ALSA: default");
    EXPECT_EQ(out.name, "ALSA: default");
    EXPECT_EQ(WaveInDefaultDevice(), FindInput("ALSA: default"));

    ZvWaveOutCaps play;
    ASSERT_EQ(WaveOutGetDevCaps(FindOutput("ALSA: zvplay"), play), kOk);
    EXPECT_EQ(play.channels, 2);
    const std::uint32_t sixteenBit =
        kFormat1M16 | kFormat1S16 | kFormat2M16 | kFormat2S16 | kFormat4M16 | kFormat4S16;
    EXPECT_EQ(play.formats & sixteenBit, sixteenBit);

    ZvWaveOutCaps none;
    EXPECT_EQ(WaveOutGetDevCaps(WaveOutGetNumDevs(), none), kBadDeviceId);
}

TEST_F(PortAudioFiles, RefusesWhatTheLayerCannotDoEvenWhereThePluginWould) {
    ZvWaveOutHandle out;
    ZvWaveInHandle in;
    EXPECT_EQ(WaveOutOpen(out, kDefaultDevice, Pcm16Format(2, 96000)), kBadFormat);
    EXPECT_EQ(WaveOutOpen(out, kDefaultDevice, Pcm16Format(3, 44100)), kBadFormat);
    EXPECT_EQ(WaveInOpen(in, WaveInGetNumDevs(), Pcm16Format(2, 44100)), kBadDeviceId);
    EXPECT_FALSE(out);
    EXPECT_FALSE(in);
}

TEST_F(PortAudioFiles, PlaysWrittenBuffersAsOneExactRun) {
    ZvWaveOutHandle out;
    ASSERT_EQ(WaveOutOpen(out, kDefaultDevice, Pcm16Format(2, 44100)), kOk);
    Slots s = MakeSlots({4000, 1024, 44100 * 4, 12, 8192});
    FillWithNoise(s, 11);
    for (auto& p : s) ASSERT_EQ(WaveOutPrepareHeader(out, &p->header), kOk);
    // Everything is queued before the device runs, so it cannot run dry in between.
    ASSERT_EQ(WaveOutPause(out), kOk);
    for (auto& p : s) ASSERT_EQ(WaveOutWrite(out, &p->header), kOk);
    EXPECT_FALSE(WaitUntil([&] { return s[0]->done(); }, 30ms)) << "paused";
    ASSERT_EQ(WaveOutRestart(out), kOk);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(s); }));
    for (auto& p : s) EXPECT_EQ(WaveOutUnprepareHeader(out, &p->header), kOk);
    ASSERT_EQ(WaveOutClose(out), kOk);

    const auto file = testsupport::ReadBytes(AlsaFileDevices().played);
    const auto run = Concat(s, false);
    const std::size_t at = FindRun(file, run);
    ASSERT_NE(at, std::string::npos) << "the samples played, in order and without a gap";
    EXPECT_TRUE(std::all_of(file.begin(), file.begin() + static_cast<long>(at),
                            [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(file.begin() + static_cast<long>(at + run.size()), file.end(),
                            [](auto b) { return b == 0; }))
        << "nothing but silence around them";
}

TEST_F(PortAudioFiles, RecordsTheSourceFileByteForByte) {
    const auto source = Noise(100000, 5);
    testsupport::WriteBytes(AlsaFileDevices().source, source);
    ZvWaveInHandle in;
    ASSERT_EQ(WaveInOpen(in, kDefaultDevice, Pcm16Format(2, 32000)), kOk);
    Slots s = MakeSlots({30000, 4, 50000, 19996, 400});
    for (auto& p : s) ASSERT_EQ(WaveInPrepareHeader(in, &p->header), kOk);
    for (auto& p : s) ASSERT_EQ(WaveInAddBuffer(in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(in), kOk);
    ASSERT_TRUE(WaitUntil([&] { return s[3]->done(); }));
    ASSERT_EQ(WaveInReset(in), kOk);
    for (auto& p : s) EXPECT_EQ(WaveInUnprepareHeader(in, &p->header), kOk);
    ASSERT_EQ(WaveInClose(in), kOk);

    auto recorded = Concat(s, true);
    ASSERT_GE(recorded.size(), source.size());
    recorded.resize(source.size());
    EXPECT_EQ(recorded, source);
}

TEST_F(PortAudioFiles, RecordsWithoutAGapWhenBuffersComeBackLate) {
    // The device runs far ahead of anyone handing buffers back: every time the queue runs dry
    // it stops, and what it had in hand must go into the next buffer.
    const auto source = Noise(60000, 9);
    testsupport::WriteBytes(AlsaFileDevices().source, source);
    ZvWaveInHandle in;
    ASSERT_EQ(WaveInOpen(in, kDefaultDevice, Pcm16Format(1, 11025)), kOk);
    Slots s = MakeSlots({998, 998, 998}); // not a whole number of the device's blocks
    for (auto& p : s) ASSERT_EQ(WaveInPrepareHeader(in, &p->header), kOk);
    for (auto& p : s) ASSERT_EQ(WaveInAddBuffer(in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(in), kOk);

    std::vector<std::uint8_t> recorded;
    std::size_t next = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (recorded.size() < source.size() && std::chrono::steady_clock::now() < end) {
        Slot& o = *s[next];
        if (!o.done()) {
            WaitForDeviceActivity(10);
            continue;
        }
        const auto r = o.recorded();
        recorded.insert(recorded.end(), r.begin(), r.end());
        ASSERT_EQ(WaveInAddBuffer(in, &o.header), kOk);
        next = (next + 1) % s.size();
    }
    ASSERT_EQ(WaveInReset(in), kOk);
    ASSERT_EQ(WaveInClose(in), kOk);
    ASSERT_GE(recorded.size(), source.size());
    recorded.resize(source.size());
    EXPECT_EQ(recorded, source);
}

TEST_F(PortAudioFiles, InputAndOutputRunAtTheSameTime) {
    const auto source = Noise(40000, 21);
    testsupport::WriteBytes(AlsaFileDevices().source, source);
    ZvWaveOutHandle out;
    ZvWaveInHandle in;
    ASSERT_EQ(WaveOutOpen(out, kDefaultDevice, Pcm16Format(2, 22050)), kOk);
    ASSERT_EQ(WaveInOpen(in, kDefaultDevice, Pcm16Format(2, 22050)), kOk);
    Slots play = MakeSlots({8000, 8000, 8000});
    Slots rec = MakeSlots({8000, 8000, 8000, 8000, 8000});
    FillWithNoise(play, 31);
    for (auto& p : play) ASSERT_EQ(WaveOutPrepareHeader(out, &p->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInPrepareHeader(in, &p->header), kOk);

    // The order a full-duplex pass uses: output paused with a buffer, input started, output
    // let go.
    ASSERT_EQ(WaveOutPause(out), kOk);
    ASSERT_EQ(WaveOutWrite(out, &play[0]->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInAddBuffer(in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(in), kOk);
    ASSERT_EQ(WaveOutRestart(out), kOk);
    ASSERT_EQ(WaveOutWrite(out, &play[1]->header), kOk);
    ASSERT_EQ(WaveOutWrite(out, &play[2]->header), kOk);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(play) && AllDone(rec); }));
    ASSERT_EQ(WaveInClose(in), kOk);
    ASSERT_EQ(WaveOutClose(out), kOk);

    EXPECT_EQ(Concat(rec, true), source);
    // Each buffer reached the file whole and in order; a gap may fall between two of them
    // when the device ran dry.
    const auto file = testsupport::ReadBytes(AlsaFileDevices().played);
    std::size_t from = 0;
    for (const auto& p : play) {
        const auto b = p->bytes();
        const auto it =
            std::search(file.begin() + static_cast<long>(from), file.end(), b.begin(), b.end());
        ASSERT_NE(it, file.end());
        from = static_cast<std::size_t>(it - file.begin()) + b.size();
    }
}

TEST_F(PortAudioFiles, AFailedOpenKeepsTheDriversReason) {
    std::filesystem::remove(AlsaFileDevices().source);
    ZvWaveInHandle in;
    const int rc = WaveInOpen(in, FindInput("ALSA: zvcapture"), Pcm16Format(2, 44100));
    testsupport::WriteBytes(AlsaFileDevices().source, {});
    EXPECT_NE(rc, kOk);
    EXPECT_FALSE(in);
    EXPECT_NE(LastSystemError(), 0);
    EXPECT_EQ(LastErrorSource().rfind("PortAudio", 0), 0u) << LastErrorSource();
}

TEST_F(PortAudioFiles, DevicesCommandListsThemAndTheSoundSystemStaysQuiet) {
    const auto r = testsupport::RunProgram({"devices", "--audio=portaudio"},
                                           {"ALSA_CONFIG_PATH=" + AlsaFileDevices().config});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Sound devices: portaudio"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zvplay"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default  (default)"), std::string::npos) << r.out;
}

TEST(DevicesCommand, TheSystemsOwnConfigurationWithoutACardSaysNothingOnStandardError) {
    // The configuration every Debian system has: without a card ALSA, JACK and the OSS layer
    // would fill standard error with complaints while PortAudio looks for devices.
    // Leak checking is off for this run in a sanitizer build: ALSA's plugins leak a few
    // kilobytes while PortAudio probes them and are unloaded before the check, so no
    // suppression can name them.
    const auto r = testsupport::RunProgram(
        {"devices", "--audio=portaudio"},
        {"ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Input devices: "), std::string::npos) << r.out;
}

TEST(DevicesCommand, ListsTheVirtualDevicesAndChecksTheBackendsName) {
    auto r =
        testsupport::RunProgram({"devices", "--audio=virtual"}, {"TAVELOLITE_AUDIO=portaudio"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Sound devices: virtual"), std::string::npos) << "the option wins";
    EXPECT_NE(r.out.find("Input devices: 1\n  0: Virtual Input  (default)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Output devices: 1\n  0: Virtual Output  (default)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("stereo 16 bit: 11.025 kHz, 22.05 kHz, 44.1 kHz"), std::string::npos)
        << r.out;

    r = testsupport::RunProgram({"devices"}, {"TAVELOLITE_AUDIO=virtual"});
    EXPECT_NE(r.out.find("Sound devices: virtual"), std::string::npos) << "the environment chooses";

    r = testsupport::RunProgram({"devices", "--audio=pulse"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--audio"), std::string::npos) << r.err;
    r = testsupport::RunProgram({"devices"}, {"TAVELOLITE_AUDIO=pulse"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("TAVELOLITE_AUDIO"), std::string::npos) << r.err;
}
