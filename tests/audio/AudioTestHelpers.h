#pragma once

// Buffers, waits and sample data shared by the tests of the device layer.

#include "audio/ZvWaveAudio.h"

#include "support/JackServer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audiotest {

// A header with memory of its own.
struct Slot {
    explicit Slot(std::size_t bytes) : memory(bytes) {
        header.data = memory.data();
        header.bufferLength = static_cast<std::uint32_t>(bytes);
    }
    std::vector<char> memory;
    zvaudio::ZvWaveHeader header;

    std::uint32_t flags() const { return header.flags.load(std::memory_order_acquire); }
    bool done() const { return flags() & zvaudio::kHeaderDone; }
    bool queued() const { return flags() & zvaudio::kHeaderInQueue; }
    std::vector<std::uint8_t> recorded() const {
        return {memory.begin(), memory.begin() + header.bytesRecorded};
    }
    std::vector<std::uint8_t> bytes() const { return {memory.begin(), memory.end()}; }
};

using Slots = std::vector<std::unique_ptr<Slot>>;

inline Slots MakeSlots(const std::vector<std::size_t>& sizes) {
    Slots s;
    for (std::size_t n : sizes) s.push_back(std::make_unique<Slot>(n));
    return s;
}

// Bytes that do not repeat within any length a test uses (a simple generator of our own, so
// nothing the layer computes is used to predict what it should give back).
inline std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return v;
}

// Both devices of one test, reset and closed again whatever happens. Declared after the
// buffers, so the reset still finds them.
struct Devices {
    zvaudio::ZvWaveOutHandle out;
    zvaudio::ZvWaveInHandle in;
    Devices() = default;
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;
    ~Devices() {
        if (out) {
            zvaudio::WaveOutReset(out);
            zvaudio::WaveOutClose(out);
        }
        if (in) {
            zvaudio::WaveInReset(in);
            zvaudio::WaveInClose(in);
        }
    }
};

// Waits, sleeping on the device layer's activity, until pred() holds or the time is up.
template <typename P>
bool WaitUntil(P pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return pred();
        zvaudio::WaitForDeviceActivity(10);
    }
    return true;
}

// Sample `sample` of 16-bit little-endian bytes.
inline std::int16_t At(const std::vector<std::uint8_t>& b, std::size_t sample) {
    return static_cast<std::int16_t>(b[2 * sample] | b[2 * sample + 1] << 8);
}

inline bool AllDone(const Slots& s) {
    for (const auto& p : s)
        if (!p->done()) return false;
    return true;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline std::vector<std::uint8_t> Concat(const Slots& s, bool recordedOnly) {
    std::vector<std::uint8_t> out;
    for (const auto& p : s) {
        const auto b = recordedOnly ? p->recorded() : p->bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

inline const std::string kLongName = "a_playback_device_whose_name_is_longer_than_the_limit";

struct AlsaFiles {
    std::filesystem::path dir;
    std::string config, played, source;
};

// ALSA devices without a sound card: a configuration of `file` PCMs (over `null`), so playback
// lands in a file and capture reads one, byte for byte and much faster than real time. Playback
// and capture are separate PCMs, each with its own file, and pcm.!default must exist (PortAudio
// gives up without one). The source file must exist before PortAudio starts; PortAudio reads
// the configuration once per process, so a test program shares one. Point ALSA_CONFIG_PATH at
// `config` before the backend is first used.
inline const AlsaFiles& AlsaFileDevices() {
    static const AlsaFiles files = [] {
        AlsaFiles f;
        f.dir = testsupport::TestRoot() / "alsa";
        std::filesystem::create_directories(f.dir);
        f.config = (f.dir / "asound.conf").string();
        f.played = (f.dir / "played.raw").string();
        f.source = (f.dir / "source.raw").string();
        testsupport::WriteBytes(f.source, {}); // capture opens fail without it
        std::ofstream c(f.config);
        c << "pcm.!default {\n"
             "    type asym\n"
             "    playback.pcm \"zvplay\"\n"
             "    capture.pcm \"zvcapture\"\n"
             "}\n"
             "pcm.zvplay {\n"
             "    type asym\n"
             "    playback.pcm {\n"
             "        type file\n"
             "        slave.pcm { type null }\n"
             "        file \""
          << f.played
          << "\"\n"
             "        format \"raw\"\n"
             "    }\n"
             "}\n"
             "pcm.zvcapture {\n"
             "    type asym\n"
             "    capture.pcm {\n"
             "        type file\n"
             "        slave.pcm { type null }\n"
             "        file \"/dev/null\"\n"
             "        infile \""
          << f.source
          << "\"\n"
             "        format \"raw\"\n"
             "    }\n"
             "}\n"
             "pcm."
          << kLongName
          << " {\n"
             "    type asym\n"
             "    playback.pcm \"zvplay\"\n"
             "}\n";
        return f;
    }();
    return files;
}

// The file devices, and ALSA's jack plugin as users have it (a `plug` over a `jack` PCM):
// "zvjack" plays into the ports of a JACK client named "capture" (JackCapture) and records from
// those of one named "source" (JackSource). Only for
// processes that run a JACK server: without one, the plugin may try to start one.
inline const std::string& AlsaJackDevices() {
    static const std::string config = [] {
        const std::string path = (AlsaFileDevices().dir / "asound-jack.conf").string();
        std::ifstream in(AlsaFileDevices().config);
        std::ofstream c(path);
        c << in.rdbuf()
          << "pcm.zvjack {\n"
             "    type plug\n"
             "    slave.pcm {\n"
             "        type jack\n"
             "        playback_ports { 0 \"capture:in_1\" 1 \"capture:in_2\" }\n"
             "        capture_ports { 0 \"source:out_1\" 1 \"source:out_2\" }\n"
             "    }\n"
             "}\n";
        return path;
    }();
    return config;
}

// A backend on a JACK server of its own for the life of the object: the server is started, the
// process pointed at it, and the backend ("portaudio", or "default": our own client's devices
// beside PortAudio's) started afresh so it meets the server. ALSA is given the file devices
// and its jack plugin only (AlsaJackDevices), so PortAudio looks at nothing else. At the end the
// virtual devices are chosen again before the server goes.
class JackBackend {
public:
    explicit JackBackend(const char* backend = "portaudio", int rate = 44100,
                         testsupport::JackServer::Scheduling scheduling =
                             testsupport::JackServer::Scheduling::Realtime)
        : server_(rate, 256, scheduling) {
        setenv("ALSA_CONFIG_PATH", AlsaJackDevices().c_str(), 1);
        if (!server_.Running()) return;
        server_.UseInThisProcess();
        ready_ = zvaudio::SelectBackend("virtual") && zvaudio::SelectBackend(backend);
    }
    ~JackBackend() { zvaudio::SelectBackend("virtual"); }
    JackBackend(const JackBackend&) = delete;
    JackBackend& operator=(const JackBackend&) = delete;

    // Whether it all came up; the server's log says why not.
    bool Ready() const { return ready_; }
    const testsupport::JackServer& Server() const { return server_; }

    // The device PortAudio lists for the server's own ports ("system"), or -1.
    static int System(bool input) { return Named(input, "JACK: system"); }
    // The listed device of that name, or -1.
    static int Named(bool input, const std::string& name) {
        const int count = input ? zvaudio::WaveInGetNumDevs() : zvaudio::WaveOutGetNumDevs();
        for (int id = 0; id < count; ++id) {
            zvaudio::ZvWaveOutCaps out;
            zvaudio::ZvWaveInCaps in;
            const bool ok = input ? zvaudio::WaveInGetDevCaps(id, in) == zvaudio::kOk
                                  : zvaudio::WaveOutGetDevCaps(id, out) == zvaudio::kOk;
            if (ok && (input ? in.name : out.name) == name) return id;
        }
        return -1;
    }

    // The recorder's input ports, once its input runs: the ports the server's capture ports
    // feed. Empty when they did not appear in time.
    std::vector<std::string> RunningInputPorts() const {
        std::vector<std::string> ours;
        server_.WaitForPorts([&](const auto& ports) {
            ours.clear();
            for (const char* c : {"system:capture_1", "system:capture_2"})
                if (auto it = ports.find(c); it != ports.end() && it->second.size() == 1)
                    ours.push_back(it->second[0]);
            return ours.size() == 2;
        });
        if (ours.size() != 2) ours.clear();
        return ours;
    }

    // The recorder's output ports, once its output runs: the ports that feed the server's
    // playback ports. Empty when they did not appear in time.
    std::vector<std::string> RunningOutputPorts() const {
        std::vector<std::string> ours;
        server_.WaitForPorts([&](const auto& ports) {
            ours.clear();
            for (const char* c : {"system:playback_1", "system:playback_2"})
                if (auto it = ports.find(c); it != ports.end() && it->second.size() == 1)
                    ours.push_back(it->second[0]);
            return ours.size() == 2;
        });
        if (ours.size() != 2) ours.clear();
        return ours;
    }

private:
    testsupport::JackServer server_;
    bool ready_ = false;
};

} // namespace audiotest
