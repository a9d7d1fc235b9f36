// The recording pass through a real audio server that keeps real time (jackd with its dummy
// driver, one per test, with realtime priority as musicians run it) on the default devices (our
// own JACK client), fed by another JACK client playing a known file, while two busy processes
// load the machine: the recording holds the file without a gap, shifted by however late the
// player was connected; the client's ports keep their names and the user's wiring from take to
// take.

#include "JackPassChecks.h"
#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

using namespace passtest;
using audiotest::JackBackend;
using Clock = std::chrono::steady_clock;

namespace {

// aplay through ALSA's jack plugin plays a file into JACK sample for sample (a player of JACK's
// own may filter). The plugin connects its ports where the configuration says: to the
// recorder's input ports, whose names never change.
std::string PlayerConfig(const TempDir& dir, const std::vector<std::string>& to) {
    const std::string path = dir.file("player.conf");
    std::ofstream c(path);
    c << "pcm.!default { type null }\n"
         "pcm.player {\n"
         "    type plug\n"
         "    slave.pcm {\n"
         "        type jack\n"
         "        playback_ports {\n"
         "            0 \""
      << to[0] << "\"\n            1 \"" << to[1]
      << "\"\n"
         "        }\n"
         "    }\n"
         "}\n";
    return path;
}

bool Silent(const std::vector<std::uint8_t>& file, std::int64_t f) {
    return SampleAt(file, 4, f, 1) == 0 && SampleAt(file, 4, f, 2) == 0;
}

// What recorded frame f holds, for a failure message: silence, or which frame of the source.
std::string Where(const NoiseRecording& r, const std::vector<std::uint8_t>& file, std::int64_t f) {
    std::int64_t sound = f;
    while (sound < r.Frames(file) && Silent(file, sound)) ++sound;
    std::string text = "frame " + std::to_string(f) + " holds ";
    if (sound > f) text += std::to_string(sound - f) + " frames of silence, then ";
    for (std::int64_t i = 0; i < r.InputFrames(); ++i)
        if (r.Holds(file, sound, i) && r.Holds(file, sound + 1, i + 1))
            return text + "source frame " + std::to_string(i);
    return text + "no frame of the source";
}

} // namespace

TEST(RecordPassJack, AFilePlayedIntoOurPortsIsRecordedWithoutAGapOnABusyMachine) {
    JackBackend jack("default");
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const std::vector<std::string> ours = {"TaveloLite:in_1", "TaveloLite:in_2"};

    testsupport::BusyProcesses busy(2);
    const PassSetting settings[] = {
        {0.1f, 8, 1, 44100, 2, 4},
        {0.25f, 8, 1, 44100, 2, 4},
    };
    for (const PassSetting& s : settings) {
        SCOPED_TRACE(Describe(s));
        NoiseRecording r(s, 8.0);
        const std::string source = r.WriteInputTo(r.dir.file("source.raw"));

        // Once the recorder's input runs (its first use wires it to the server's capture
        // ports), the user takes the capture ports away and the player plays into our ports;
        // the pass ends a while after the player is connected.
        std::atomic<bool> running{false}, connected{false};
        Clock::time_point connectedAt;
        int player = -1;
        std::string failure;
        std::thread wiring([&] {
            const auto cap = Clock::now() + std::chrono::seconds(20);
            while (!running && Clock::now() < cap)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto ports = jack.Server().Ports();
            for (int c = 0; c < 2; ++c) {
                const std::string capture = "system:capture_" + std::to_string(c + 1);
                const auto& to =
                    ports.count(capture) ? ports.at(capture) : std::vector<std::string>{};
                if (std::count(to.begin(), to.end(), ours[c]) > 0)
                    jack.Server().Disconnect(capture, ours[c]);
            }
            std::vector<std::string> env = jack.Server().Env();
            env.push_back("ALSA_CONFIG_PATH=" + PlayerConfig(r.dir, ours));
            player = testsupport::StartCommand({"aplay", "-q", "-D", "player", "-t", "raw", "-f",
                                                "S16_LE", "-c", "2", "-r", "44100", source},
                                               env, r.dir.file("player.log"));
            if (!jack.Server().WaitForPorts([&](const auto& now) {
                    const auto it = now.find(ours[0]);
                    return it != now.end() && !it->second.empty();
                }))
                failure = "the player never connected";
            connectedAt = Clock::now();
            connected = true;
        });
        const std::size_t log = jack.Server().LogSize();
        const bool ok = r.Record(
            8.0, [&] { running = true; },
            [&] {
                return connected && Clock::now() - connectedAt > std::chrono::milliseconds(2500);
            });
        wiring.join();
        if (player > 0) {
            kill(player, SIGTERM);
            testsupport::WaitProgram(player);
        }
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(ok) << (r.host.Messages().empty() ? "" : r.host.Messages()[0]);
        const bool whole =
            ExpectNothingLostButWhatTheServerDropped(r.engine, r.host, jack.Server(), log);

        // Silence until the player was heard (its two ports are connected one after the other),
        // then the source from where it had got to: all of it, unless the server dropped
        // cycles (what the player played in them is gone, and the pass said so).
        if (whole) {
            const auto file = testsupport::ReadBytes(r.path);
            std::int64_t first = 1;
            while (first < r.Frames(file) &&
                   (SampleAt(file, 4, first, 1) == 0 || SampleAt(file, 4, first, 2) == 0))
                ++first;
            ASSERT_LE(first + 3 * 44100 / 2, r.Frames(file))
                << "a second and a half of the source was recorded";
            std::int64_t at = 0;
            while (at < r.InputFrames() &&
                   !(r.Holds(file, first, at) && r.Holds(file, first + 1, at + 1)))
                ++at;
            ASSERT_LT(at, r.InputFrames()) << Where(r, file, first);
            const std::int64_t gap = r.FirstMismatch(file, first, at - (first - 1));
            EXPECT_EQ(gap, 0) << "the source from its frame " << at << " on, from recorded frame "
                              << first << "; then " << Where(r, file, gap);
        }

        // The same four ports, and what the user took away stays away.
        const auto ports = jack.Server().Ports();
        EXPECT_EQ(testsupport::PortsNamed(ports, "TaveloLite"),
                  (std::vector<std::string>{"TaveloLite:in_1", "TaveloLite:in_2",
                                            "TaveloLite:out_1", "TaveloLite:out_2"}));
        EXPECT_TRUE(ports.at("TaveloLite:in_1").empty());
    }
}
