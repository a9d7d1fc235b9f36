// Our own JACK client, on a real server (jackd with its dummy driver, one per test): the
// default devices when a server runs, its ports fixed for the whole run and wired once, the
// server's rate, its round trip and its dropped cycles.

#include "audio/ZvWaveAudio.h"

#include "AudioTestHelpers.h"
#include "JackTestClients.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zvaudio;
using namespace audiotest;
using namespace std::chrono_literals;

namespace {

using Ports = std::map<std::string, std::vector<std::string>>;

bool Connected(const Ports& ports, const std::string& from, const std::string& to) {
    const auto it = ports.find(from);
    return it != ports.end() && std::count(it->second.begin(), it->second.end(), to) > 0;
}

// The connection memory of a program, here in the test.
struct Memory {
    std::optional<std::string> kept;
    int saves = 0;
    void Install() {
        SetConnectionMemory({[this] { return kept; },
                             [this](const std::string& text) {
                                 kept = text;
                                 ++saves;
                             }});
    }
    ~Memory() { SetConnectionMemory({}); }
};


} // namespace

TEST(JackClient, ItsFixedPortsAreTheDefaultDevicesWiredOnceAsTheUserLeftThemAndCountDrops) {
    Memory memory;
    memory.Install();
    JackBackend jack("default", 48000);
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const testsupport::JackServer& server = jack.Server();

    // One device each way says it is the server's, is the default, and runs at its rate; the
    // others are PortAudio's ALSA devices, and PortAudio's own JACK devices are left out.
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        const int count = input ? WaveInGetNumDevs() : WaveOutGetNumDevs();
        const int def = input ? WaveInDefaultDevice() : WaveOutDefaultDevice();
        for (int id = 0; id < count; ++id) {
            ZvWaveOutCaps caps;
            if (input) {
                ZvWaveInCaps in;
                ASSERT_EQ(WaveInGetDevCaps(id, in), kOk);
                caps.name = in.name;
                caps.fixedRate = in.fixedRate;
                caps.formats = in.formats;
            } else {
                ASSERT_EQ(WaveOutGetDevCaps(id, caps), kOk);
            }
            if (id == def) {
                EXPECT_EQ(caps.name, "JACK: TaveloLite");
                EXPECT_EQ(caps.fixedRate, 48000u);
                // 16 bit, mono or stereo, at the server's rate only.
                EXPECT_EQ(caps.formats, kFormat48M16 | kFormat48S16);
            } else {
                EXPECT_EQ(caps.name.rfind("ALSA: ", 0), 0u) << caps.name;
                EXPECT_EQ(caps.fixedRate, 0u);
            }
        }
        EXPECT_EQ(input ? WaveInFixedRate(-1) : WaveOutFixedRate(-1), 48000);
    }

    // The ports are there from the start, and wired at the first use: to the physical ports,
    // since nothing is remembered.
    const std::vector<std::string> ours = {"TaveloLite:in_1", "TaveloLite:in_2", "TaveloLite:out_1",
                                           "TaveloLite:out_2"};
    Ports ports = server.Ports();
    for (const auto& p : ours) {
        ASSERT_EQ(ports.count(p), 1u) << p;
        EXPECT_TRUE(ports[p].empty()) << p;
    }
    {
        Devices d;
        // At another rate than the server's the device cannot run: both rates are named.
        EXPECT_EQ(WaveInOpen(d.in, -1, Pcm16Format(2, 44100)), kBadFormat);
        EXPECT_NE(LastErrorSource().find("runs at 48000 Hz, not 44100 Hz"), std::string::npos)
            << LastErrorSource();
        ASSERT_EQ(WaveInOpen(d.in, -1, Pcm16Format(2, 48000)), kOk) << LastErrorSource();
        ZvWaveInHandle second;
        EXPECT_EQ(WaveInOpen(second, -1, Pcm16Format(2, 48000)), kAllocated);
    }
    ports = server.Ports();
    for (int c = 1; c <= 2; ++c) {
        const std::string n = std::to_string(c);
        EXPECT_TRUE(Connected(ports, "system:capture_" + n, "TaveloLite:in_" + n));
        EXPECT_TRUE(Connected(ports, "TaveloLite:out_" + n, "system:playback_" + n));
    }
    EXPECT_EQ(memory.saves, 0) << "nothing the user did to remember";

    // The round trip the server reports for them: what the capture ports take to deliver and
    // the playback ports to play.
    const int trip = server.PortLatency("system:capture_1", "capture") +
                     server.PortLatency("system:playback_1", "playback");
    EXPECT_GT(trip, 0);
    EXPECT_EQ(ReportedRoundTripFrames(-1, -1), std::optional<int>(trip));

    // The user takes the capture away from in_1 and plays out_1 into it: the next close keeps
    // that, and nothing reconnects what was taken away.
    ASSERT_TRUE(server.Disconnect("system:capture_1", "TaveloLite:in_1"));
    ASSERT_TRUE(server.Connect("TaveloLite:out_1", "TaveloLite:in_1"));
    for (int take = 0; take < 2; ++take) {
        Devices d;
        ASSERT_EQ(WaveOutOpen(d.out, -1, Pcm16Format(1, 48000)), kOk) << LastErrorSource();
    }
    ports = server.Ports();
    EXPECT_FALSE(Connected(ports, "system:capture_1", "TaveloLite:in_1"));
    EXPECT_TRUE(Connected(ports, "TaveloLite:out_1", "TaveloLite:in_1"));
    // What in_1 hears now is out_1 one cycle later, however long the way to the speakers.
    EXPECT_EQ(ReportedRoundTripFrames(-1, -1), std::optional<int>(server.Period()));
    EXPECT_EQ(memory.saves, 1);
    ASSERT_TRUE(memory.kept);
    EXPECT_NE(memory.kept->find("in_1=TaveloLite:out_1\n"), std::string::npos) << *memory.kept;
    EXPECT_EQ(memory.kept->find("in_1=system:capture_1"), std::string::npos) << *memory.kept;

    // The next run (a client of its own) wires its ports as the user left them; a remembered
    // port that is not there, or a line that names none of ours, is passed over.
    *memory.kept += "in_2=nobody:out_9\nbogus\nout_7=system:playback_1\n";
    ASSERT_TRUE(SelectBackend("virtual") && SelectBackend("default"));
    ASSERT_TRUE(server.WaitForPorts([](const Ports& p) { return p.count("TaveloLite:in_1") > 0; }));
    {
        Devices d;
        ASSERT_EQ(WaveInOpen(d.in, -1, Pcm16Format(2, 48000)), kOk) << LastErrorSource();
    }
    ports = server.Ports();
    EXPECT_TRUE(Connected(ports, "TaveloLite:out_1", "TaveloLite:in_1"));
    EXPECT_FALSE(Connected(ports, "system:capture_1", "TaveloLite:in_1"));
    EXPECT_TRUE(Connected(ports, "system:capture_2", "TaveloLite:in_2"));
    EXPECT_TRUE(Connected(ports, "TaveloLite:out_2", "system:playback_2"));

    // The cycles the server drops (another client holds them up) count while the device runs,
    // each with its frames; not while it stands still.
    JackRelay late;
    ASSERT_TRUE(late.Ready());
    Slots rec = MakeSlots(std::vector<std::size_t>(4, 4800 * 4));
    Devices d;
    ASSERT_EQ(WaveInOpen(d.in, -1, Pcm16Format(2, 48000)), kOk) << LastErrorSource();
    for (auto& p : rec) ASSERT_EQ(WaveInPrepareHeader(d.in, &p->header), kOk);
    for (auto& p : rec) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
    late.HoldUpNextCycle(4);
    ASSERT_TRUE(WaitUntil([&] { return late.HeldUp(); }));
    std::this_thread::sleep_for(100ms);
    ZvWaveDropouts lost;
    ASSERT_EQ(WaveInGetDropouts(d.in, lost), kOk);
    EXPECT_EQ(lost.serverCycles, 0u);
    ASSERT_EQ(WaveInStart(d.in), kOk);
    ASSERT_TRUE(WaitUntil([&] { return rec[0]->done(); }));
    late.HoldUpNextCycle(4);
    ASSERT_TRUE(WaitUntil([&] {
        return WaveInGetDropouts(d.in, lost) == kOk && lost.serverCycles > 0;
    })) << server.Log();
    EXPECT_EQ(lost.serverFrames, lost.serverCycles * server.Period());
    EXPECT_EQ(lost.count, 0u) << "nothing of our own was lost";
}

TEST(JackClient, OutputWiredToInputComesBackExactlyOneCycleLaterEveryTime) {
    Memory memory;
    memory.kept = "in_1=TaveloLite:out_1\nin_2=TaveloLite:out_2\n";
    memory.Install();
    JackBackend jack("default");
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    testsupport::BusyProcesses busy(2);

    // Every 16-bit value once in each channel (stereo: the right in another order), played
    // while recorded: the output paused with its first buffers, the input started, the output
    // let go, as an overdub does. Mono plays on both ports and records from in_1.
    for (const int channels : {2, 1}) {
        SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
        // Every value in stereo; a quarter of them in mono.
        const std::size_t kFrames = channels == 2 ? 65536 : 16384, kPerBuffer = 4096;
        const std::size_t frameBytes = 2 * channels;
        Slots play =
            MakeSlots(std::vector<std::size_t>(kFrames / kPerBuffer, kPerBuffer * frameBytes));
        for (std::size_t f = 0; f < kFrames; ++f) {
            char* p = play[f / kPerBuffer]->memory.data() + (f % kPerBuffer) * frameBytes;
            const auto left = static_cast<std::uint16_t>(f ^ 0x8000);
            const auto right = static_cast<std::uint16_t>(f * 40503u + 11);
            p[0] = static_cast<char>(left & 0xFF);
            p[1] = static_cast<char>(left >> 8);
            if (channels == 2) {
                p[2] = static_cast<char>(right & 0xFF);
                p[3] = static_cast<char>(right >> 8);
            }
        }
        Slots rec = MakeSlots(std::vector<std::size_t>(8, 4410 * frameBytes));
        Devices d;
        const ZvWaveFormat format = Pcm16Format(channels, 44100);
        ASSERT_EQ(WaveOutOpen(d.out, -1, format), kOk) << LastErrorSource();
        ASSERT_EQ(WaveInOpen(d.in, -1, format), kOk) << LastErrorSource();
        for (auto& p : play) ASSERT_EQ(WaveOutPrepareHeader(d.out, &p->header), kOk);
        for (auto& p : rec) ASSERT_EQ(WaveInPrepareHeader(d.in, &p->header), kOk);
        ASSERT_EQ(WaveOutPause(d.out), kOk);
        for (auto& p : play) ASSERT_EQ(WaveOutWrite(d.out, &p->header), kOk);
        for (auto& p : rec) ASSERT_EQ(WaveInAddBuffer(d.in, &p->header), kOk);
        ASSERT_EQ(WaveInStart(d.in), kOk);
        // However long the output takes to go, the input waits for it.
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(WaveOutRestart(d.out), kOk);

        std::vector<std::uint8_t> recorded;
        std::size_t next = 0;
        const auto cap = std::chrono::steady_clock::now() + 30s;
        while (recorded.size() < (kFrames + 4096) * frameBytes &&
               std::chrono::steady_clock::now() < cap) {
            Slot& o = *rec[next];
            if (!o.done()) {
                WaitForDeviceActivity(10);
                continue;
            }
            const auto r = o.recorded();
            recorded.insert(recorded.end(), r.begin(), r.end());
            ASSERT_EQ(WaveInAddBuffer(d.in, &o.header), kOk);
            next = (next + 1) % rec.size();
        }
        ASSERT_TRUE(AllDone(play));
        ZvWaveDropouts inLost, outLost;
        ASSERT_EQ(WaveInGetDropouts(d.in, inLost), kOk);
        ASSERT_EQ(WaveOutGetDropouts(d.out, outLost), kOk);
        // Nothing of our own; what the server drops (a busy machine may hold even a realtime
        // server up) the samples still show.
        EXPECT_EQ(inLost.count, 0u);
        EXPECT_EQ(outLost.count, 0u);
        ASSERT_EQ(WaveInReset(d.in), kOk);
        for (auto& p : rec) EXPECT_EQ(WaveInUnprepareHeader(d.in, &p->header), kOk);
        for (auto& p : play) EXPECT_EQ(WaveOutUnprepareHeader(d.out, &p->header), kOk);

        // One cycle of silence (the server hands a port's samples on in the next cycle), then
        // what was played, every sample, then silence.
        const std::size_t period = static_cast<std::size_t>(jack.Server().Period()) * channels;
        const auto sound = Concat(play, false);
        ASSERT_GE(recorded.size(), 2 * period + sound.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < recorded.size() / 2; ++i) {
            const std::int16_t want =
                i < period || i >= period + sound.size() / 2 ? 0 : At(sound, i - period);
            if (At(recorded, i) != want && differ++ == 0)
                ADD_FAILURE() << "sample " << i << " is " << At(recorded, i) << ", not " << want;
        }
        EXPECT_EQ(differ, 0u);
    }
}
