// The PortAudio backend through a real audio server that keeps real time: jackd with its dummy
// driver, one per test. JACK carries floats; through the device layer every 16-bit sample comes
// back exactly as it was played, by PortAudio's JACK devices and by ALSA's jack plugin.

#include "audio/ZvWaveAudio.h"

#include "AudioTestHelpers.h"
#include "JackTestClients.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace zvaudio;
using namespace audiotest;
using namespace std::chrono_literals;


TEST(JackDevices, OutputWiredToInputGivesBackEverySampleExactly) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const testsupport::JackServer& server = jack.Server();
    const int inId = JackBackend::System(true), outId = JackBackend::System(false);
    ASSERT_GE(inId, 0);
    ASSERT_GE(outId, 0);

    // Every 16-bit value once in each channel: the left rising from -32768, the right in
    // another order.
    constexpr std::size_t kFrames = 65536, kPerBuffer = 4096;
    Slots play = MakeSlots(std::vector<std::size_t>(kFrames / kPerBuffer, kPerBuffer * 4));
    for (std::size_t f = 0; f < kFrames; ++f) {
        const auto left = static_cast<std::uint16_t>(f ^ 0x8000);
        const auto right = static_cast<std::uint16_t>(f * 40503u + 11);
        char* p = play[f / kPerBuffer]->memory.data() + (f % kPerBuffer) * 4;
        p[0] = static_cast<char>(left & 0xFF);
        p[1] = static_cast<char>(left >> 8);
        p[2] = static_cast<char>(right & 0xFF);
        p[3] = static_cast<char>(right >> 8);
    }
    Slots rec = MakeSlots(std::vector<std::size_t>(8, 4410 * 4)); // 0.1 s each, handed back

    Devices d;
    ZvWaveOutHandle& out = d.out;
    ZvWaveInHandle& in = d.in;
    ASSERT_EQ(WaveOutOpen(out, outId, Pcm16Format(2, 44100)), kOk) << LastErrorSource();
    ASSERT_EQ(WaveInOpen(in, inId, Pcm16Format(2, 44100)), kOk) << LastErrorSource();
    for (auto& p : play) ASSERT_EQ(WaveOutPrepareHeader(out, &p->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInPrepareHeader(in, &p->header), kOk);
    // Everything is queued before the output runs, so it cannot run dry in between.
    ASSERT_EQ(WaveOutPause(out), kOk);
    for (auto& p : play) ASSERT_EQ(WaveOutWrite(out, &p->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInAddBuffer(in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(in), kOk);

    // Once the input runs (connected to the server's capture ports), another thread takes it
    // from them and gives it our own output instead, while this one hands the input's buffers
    // back as a pass does; then the output goes. The recording ends a moment after the output.
    std::atomic<bool> wired{false};
    std::string failure;
    std::thread wiring([&] {
        const std::vector<std::string> ours = jack.RunningInputPorts();
        const std::vector<std::string> outs = testsupport::PortsNamed(server.Ports(), ":out_");
        if (ours.size() != 2 || outs.size() != 2) failure = "the ports did not appear";
        for (std::size_t c = 0; c < ours.size() && c < outs.size(); ++c) {
            if (!server.Disconnect("system:capture_" + std::to_string(c + 1), ours[c]) ||
                !server.Connect(outs[c], ours[c]))
                failure =
                    "cannot wire " + outs[c] + " to " + ours[c] + ": " + server.LastToolError();
        }
        wired = true;
    });
    std::vector<std::uint8_t> recorded;
    std::size_t next = 0;
    bool restarted = false;
    const auto cap = std::chrono::steady_clock::now() + 30s;
    std::optional<std::chrono::steady_clock::time_point> played;
    while (!played || std::chrono::steady_clock::now() < *played + 300ms) {
        if (std::chrono::steady_clock::now() > cap) break;
        if (wired && !restarted) {
            restarted = true;
            if (!failure.empty() || WaveOutRestart(out) != kOk) break;
        }
        if (!played && restarted && AllDone(play)) played = std::chrono::steady_clock::now();
        Slot& o = *rec[next];
        if (!o.done()) {
            WaitForDeviceActivity(10);
            continue;
        }
        const auto r = o.recorded();
        recorded.insert(recorded.end(), r.begin(), r.end());
        if (WaveInAddBuffer(in, &o.header) != kOk) break;
        next = (next + 1) % rec.size();
    }
    wiring.join();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(played) << "the output did not play in time";
    ZvWaveDropouts inLost, outLost;
    ASSERT_EQ(WaveInGetDropouts(in, inLost), kOk);
    ASSERT_EQ(WaveOutGetDropouts(out, outLost), kOk);
    EXPECT_EQ(inLost.count, 0u);
    EXPECT_EQ(outLost.count, 0u);
    ASSERT_EQ(WaveInReset(in), kOk);
    ASSERT_EQ(WaveOutReset(out), kOk);
    for (auto& p : play) EXPECT_EQ(WaveOutUnprepareHeader(out, &p->header), kOk);
    for (auto& p : rec) EXPECT_EQ(WaveInUnprepareHeader(in, &p->header), kOk);
    ASSERT_EQ(WaveInClose(in), kOk);
    ASSERT_EQ(WaveOutClose(out), kOk);

    // Silence, then what was played, sample for sample, shifted by the round trip; silence after.
    const auto sound = Concat(play, false);
    std::size_t first = 0;
    while (2 * first + 1 < recorded.size() && At(recorded, first) == 0) ++first;
    ASSERT_EQ(first % 2, 0u) << "a whole frame";
    ASSERT_GE(recorded.size(), 2 * first + sound.size()) << "all of it was recorded";
    std::size_t differ = 0;
    for (std::size_t i = 0; i < sound.size() / 2; ++i)
        if (At(recorded, first + i) != At(sound, i)) ++differ;
    EXPECT_EQ(differ, 0u) << "of " << sound.size() / 2 << " samples, from sample " << first << ": "
                          << At(recorded, first) << " " << At(recorded, first + 1) << " "
                          << At(recorded, first + 2) << " " << At(recorded, first + 3);
    for (std::size_t i = first + sound.size() / 2; i < recorded.size() / 2; ++i)
        ASSERT_EQ(At(recorded, i), 0) << "sample " << i;
}

TEST(JackDevices, AnOutputThatRunsDryCountsTheSilenceOnceMoreComes) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const int outId = JackBackend::System(false);
    ASSERT_GE(outId, 0);
    Slots play = MakeSlots(std::vector<std::size_t>(2, 4410 * 4)); // 100 ms each
    for (auto& p : play) std::fill(p->memory.begin(), p->memory.end(), char{1});
    Devices d;
    ZvWaveOutHandle& out = d.out;
    ASSERT_EQ(WaveOutOpen(out, outId, Pcm16Format(2, 44100)), kOk) << LastErrorSource();
    for (auto& p : play) ASSERT_EQ(WaveOutPrepareHeader(out, &p->header), kOk);
    ZvWaveDropouts lost;
    ASSERT_EQ(WaveOutWrite(out, &play[0]->header), kOk);
    ASSERT_TRUE(WaitUntil([&] { return play[0]->done(); }));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(WaveOutGetDropouts(out, lost), kOk);
    EXPECT_EQ(lost.count, 0u) << "running dry may be the end of the sound";
    ASSERT_EQ(WaveOutWrite(out, &play[1]->header), kOk);
    ASSERT_TRUE(WaitUntil([&] { return play[1]->done(); }));
    ASSERT_EQ(WaveOutGetDropouts(out, lost), kOk);
    EXPECT_EQ(lost.count, 1u);
    // The silence lasted about as long as the pause between the buffers.
    EXPECT_NEAR(static_cast<double>(lost.frames), 44100 * 0.3, 44100 * 0.15);
    ASSERT_EQ(WaveOutReset(out), kOk);
    for (auto& p : play) EXPECT_EQ(WaveOutUnprepareHeader(out, &p->header), kOk);
    ASSERT_EQ(WaveOutClose(out), kOk);
}

TEST(JackDevices, AlsasJackPluginRunsInFloatsAndPassesEverySampleExactlyBothWays) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const int out = JackBackend::Named(false, "ALSA: zvjack");
    const int in = JackBackend::Named(true, "ALSA: zvjack");
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);

    // Every 16-bit value once in each channel, played through the plugin into a JACK client
    // while the plugin records the same from another.
    constexpr std::size_t kFrames = 65536, kPerBuffer = 8192;
    std::vector<std::int16_t> values;
    for (std::size_t f = 0; f < kFrames; ++f) {
        values.push_back(static_cast<std::int16_t>(f ^ 0x8000));
        values.push_back(static_cast<std::int16_t>(f * 40503u + 11));
    }
    JackCapture capture(10 * 44100);
    JackSource source(values);
    ASSERT_TRUE(capture.Ready() && source.Ready());
    Slots play = MakeSlots(std::vector<std::size_t>(kFrames / kPerBuffer, kPerBuffer * 4));
    for (std::size_t i = 0; i < play.size(); ++i)
        std::memcpy(play[i]->memory.data(), values.data() + i * 2 * kPerBuffer, kPerBuffer * 4);
    Slots rec = MakeSlots(std::vector<std::size_t>(kFrames / kPerBuffer + 4, kPerBuffer * 4));
    Devices d;
    ASSERT_EQ(WaveOutOpen(d.out, out, Pcm16Format(2, 44100)), kOk) << LastErrorSource();
    ASSERT_EQ(WaveInOpen(d.in, in, Pcm16Format(2, 44100)), kOk) << LastErrorSource();
    for (auto& p : rec) ASSERT_EQ(WaveInPrepareHeader(d.in, &p->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
    ASSERT_EQ(WaveInStart(d.in), kOk);
    source.Start();
    for (auto& p : play) ASSERT_EQ(WaveOutPrepareHeader(d.out, &p->header), kOk);
    for (auto& p : play) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
    ASSERT_TRUE(WaitUntil([&] { return AllDone(play) && AllDone(rec); }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return capture.Samples().size() >= 2 * (kFrames + 4410); }, 20s));
    EXPECT_EQ(capture.Inexact(), 0u) << "a float between two steps";

    // Each way: silence, then every value as it was, in order. Channel 0 names its frame, so a
    // sample that is not exactly what was sent is found wherever it lands. ALSA's jack plugin
    // keeps a ring of its own, which on a busy machine can skip a period or two of it: that is
    // the plugin's, not the conversion this test is about, and is allowed up to two periods.
    const auto recorded = Concat(rec, true);
    std::vector<std::int16_t> heard(recorded.size() / 2);
    for (std::size_t i = 0; i < heard.size(); ++i) heard[i] = At(recorded, i);
    for (const auto& [what, got] :
         {std::pair{"played", capture.Samples()}, std::pair{"recorded", heard}}) {
        SCOPED_TRACE(what);
        std::size_t first = 0;
        while (first < got.size() && got[first] == 0) ++first;
        first -= first % 2;
        std::size_t inexact = 0, skipped = 0, expected = 0;
        for (std::size_t i = first; i + 1 < got.size() && expected < kFrames; i += 2) {
            const std::size_t frame = static_cast<std::uint16_t>(got[i]) ^ 0x8000u;
            if (frame < expected) break; // what follows the last frame
            skipped += frame - expected;
            if (got[i + 1] != values[2 * frame + 1] && inexact++ == 0)
                ADD_FAILURE() << "frame " << frame << " came back as " << got[i + 1] << ", not "
                              << values[2 * frame + 1];
            expected = frame + 1;
        }
        EXPECT_EQ(inexact, 0u);
        EXPECT_EQ(expected, kFrames) << "the last frame came back";
        EXPECT_LE(skipped, 512u) << "frames lost on the way";
    }
}
