// Playback and overdub through a real audio server that keeps real time (jackd with its dummy
// driver, one per test) on PortAudio's JACK host API, while two busy processes load the
// machine: an overdub whose output is wired to its own input records what it plays, shifted by
// a constant round trip, every sample exact; a playback captured by a JACK client of the test's
// own is the reference mix exactly.

#include "PassTestSupport.h"
#include "audio/AudioTestHelpers.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace passtest;
using audiotest::JackBackend;

namespace {

constexpr int kRate = 44100;

// A JACK client that keeps every sample reaching its two input ports, from its start, as the
// 16-bit steps the floats stand for (a float between two steps is counted, not kept).
class JackCapture {
public:
    explicit JackCapture(std::size_t capacityFrames) : samples_(2 * capacityFrames, 0) {
        client_ = jack_client_open("capture", JackNoStartServer, nullptr);
        if (!client_) return;
        ports_[0] =
            jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ports_[1] =
            jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Process, this);
        ready_ = ports_[0] && ports_[1] && jack_activate(client_) == 0;
    }
    ~JackCapture() {
        if (client_) jack_client_close(client_);
    }
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool Ready() const { return ready_; }
    std::string Port(int channel) const { return jack_port_name(ports_[channel]); }
    // Left and right of each frame captured so far.
    std::vector<std::int16_t> Samples() const {
        const std::size_t n = frames_.load(std::memory_order_acquire);
        return {samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(2 * n)};
    }
    std::size_t Inexact() const { return inexact_.load(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto& c = *static_cast<JackCapture*>(self);
        const auto* in0 = static_cast<const float*>(jack_port_get_buffer(c.ports_[0], n));
        const auto* in1 = static_cast<const float*>(jack_port_get_buffer(c.ports_[1], n));
        std::size_t at = c.frames_.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n && 2 * at < c.samples_.size(); ++i, ++at) {
            c.samples_[2 * at] = c.Step(in0[i]);
            c.samples_[2 * at + 1] = c.Step(in1[i]);
        }
        c.frames_.store(at, std::memory_order_release);
        return 0;
    }
    std::int16_t Step(float f) {
        const float v = f * 32768.0f; // exact: a power of two
        if (v != std::nearbyint(v) || v < -32768.0f || v > 32767.0f) {
            inexact_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        return static_cast<std::int16_t>(v);
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    bool ready_ = false;
    std::vector<std::int16_t> samples_;
    std::atomic<std::size_t> frames_{0};
    std::atomic<std::size_t> inexact_{0};
};

// The server's ports and their connections, for a failure message.
std::string Listing(const JackBackend& jack) {
    std::string text = "; the ports:";
    for (const auto& [port, to] : jack.Server().Ports()) {
        text += "\n  " + port;
        for (const auto& t : to) text += " -> " + t;
    }
    return text;
}

// Takes the pass's output ports off the server's playback ports and connects them to `to` (or
// to its own input ports), once its loop runs: a JACK tool started while the pass's clients
// open or close was seen to hang until its time ran out. Empty when it worked.
std::string Rewire(const JackBackend& jack, const std::atomic<bool>& running,
                   const std::vector<std::string>& to, bool fromInput = false) {
    const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!running && std::chrono::steady_clock::now() < cap)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> target = to;
    if (fromInput) {
        target = jack.RunningInputPorts();
        if (target.empty()) return "the pass's input never connected" + Listing(jack);
        for (int c = 0; c < 2; ++c)
            jack.Server().Disconnect("system:capture_" + std::to_string(c + 1), target[c]);
    }
    const std::vector<std::string> ours = jack.RunningOutputPorts();
    if (ours.empty()) return "the pass's output never connected" + Listing(jack);
    for (int c = 0; c < 2; ++c) {
        jack.Server().Disconnect(ours[c], "system:playback_" + std::to_string(c + 1));
        if (!jack.Server().Connect(ours[c], target[c])) return "cannot connect " + ours[c];
    }
    return "";
}

// Where `got` (frames of left and right from frame `first`) begins in `want`: the frame of
// `want` the 64 frames from `first` match, or -1.
std::int64_t Find(const std::vector<std::int16_t>& got, std::int64_t first,
                  const std::vector<std::int16_t>& want) {
    const std::int64_t n = 64;
    if (2 * (first + n) > static_cast<std::int64_t>(got.size())) return -1;
    for (std::int64_t j = 0; 2 * (j + n) <= static_cast<std::int64_t>(want.size()); ++j)
        if (std::equal(got.begin() + 2 * first, got.begin() + 2 * (first + n),
                       want.begin() + 2 * j))
            return j;
    return -1;
}

// The first frame from which both channels carry sound.
std::int64_t FirstSound(const std::vector<std::int16_t>& lr) {
    std::int64_t f = 0;
    while (2 * f + 1 < static_cast<std::int64_t>(lr.size()) &&
           (lr[2 * f] == 0 || lr[2 * f + 1] == 0))
        ++f;
    return f;
}

void Apply(Song& song, float slice) {
    song.engine.setTimeSlice(slice);
    song.engine.setNoOfBuffers(8);
    song.engine.setBlockSize(1);
}

} // namespace

TEST(PlayPassJack, AnOverdubWiredToItselfRecordsWhatItPlaysShiftedByAConstantRoundTrip) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const int in = JackBackend::System(true), out = JackBackend::System(false);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    testsupport::BusyProcesses busy(2);
    constexpr std::int64_t kFrames = 6 * kRate + 321;

    for (float slice : {0.1f, 0.25f}) {
        SCOPED_TRACE(std::to_string(slice) + " s / 8 / 1");
        Song song(4, kRate, kFrames, 0, testsupport::MemoryTestRoot());
        song.Set({{-32, 0, true}, {10, 56, true}, {0, 0, true}, {32, 200, false}});
        song.Record({3, 4});
        Apply(song, slice);
        song.engine.setWaveInDeviceId(in);
        song.engine.setWaveOutDeviceId(out);
        Overdub o(song, 2, 0);
        std::atomic<bool> running{false};
        song.host.onEvents = [&] { running = true; };
        std::string failure;
        std::thread wiring([&] { failure = Rewire(jack, running, {}, true); });
        const auto began = std::chrono::steady_clock::now();
        const bool ok = o.Run();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        wiring.join();
        EXPECT_GT(took, 5.5) << "the pass lasted as long as its sound";
        ASSERT_TRUE(ok) << song.host.Messages()[0];
        ASSERT_TRUE(failure.empty()) << failure;
        EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
        EXPECT_FALSE(song.engine.LastPassDevices().Lost());

        // Tracks 3 and 4 hold silence until the wiring was done, then the mix of tracks 1 and 2
        // from where it had got to, to the recording's last frame; tracks 1 and 2 are as they were.
        const auto file = testsupport::ReadBytes(song.path);
        ASSERT_EQ(static_cast<std::int64_t>(file.size()), 3000 + kFrames * 8);
        std::vector<std::int16_t> recorded;
        for (std::int64_t f = 1; f <= kFrames; ++f) {
            recorded.push_back(SampleAt(file, 4, f, 3));
            recorded.push_back(SampleAt(file, 4, f, 4));
            ASSERT_EQ(SampleAt(file, 4, f, 1), song.At(f, 1)) << f;
            ASSERT_EQ(SampleAt(file, 4, f, 2), song.At(f, 2)) << f;
        }
        const auto played = o.Heard(0, kFrames, kFrames);
        const std::int64_t first = FirstSound(recorded);
        ASSERT_LE(first + 2 * kRate, kFrames) << "two seconds of the round trip were recorded";
        const std::int64_t from = Find(recorded, first, played);
        ASSERT_GE(from, 0) << "frame " << first << " holds no frame of the mix";
        const std::int64_t shift = first - from;
        EXPECT_GE(shift, 0);
        const std::vector<std::int16_t> rest(recorded.begin() + 2 * first, recorded.end());
        const std::vector<std::int16_t> heard(played.begin() + 2 * from,
                                              played.begin() + 2 * (kFrames - shift));
        EXPECT_EQ(FirstDifference(rest, heard), -1)
            << "shifted by " << shift << " frames from frame " << first;
    }
}

TEST(PlayPassJack, APlaybackCapturedByAJackClientIsTheReferenceMix) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const int out = JackBackend::System(false);
    ASSERT_GE(out, 0);
    JackCapture capture(30 * kRate);
    ASSERT_TRUE(capture.Ready());
    testsupport::BusyProcesses busy(2);
    constexpr std::int64_t kFrames = 5 * kRate + 321, kBlock = 1378;

    Song song(4, kRate, kFrames, 0, testsupport::MemoryTestRoot());
    song.Set({{-32, 0, true}, {10, 56, true}, {0, 30, false}, {32, 200, true}});
    Apply(song, 0.25f);
    song.engine.setWaveOutDeviceId(out);
    std::atomic<bool> running{false};
    song.host.onEvents = [&] { running = true; };
    std::string failure;
    std::thread wiring([&] {
        failure = Rewire(jack, running, {capture.Port(0), capture.Port(1)});
    });
    const bool ok = song.Play(song.dir.file("unused.raw"));
    wiring.join();
    ASSERT_TRUE(ok) << song.host.Messages()[0];
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(song.host.Messages().empty()) << song.host.Messages()[0];
    EXPECT_FALSE(song.engine.LastPassDevices().Lost());

    // From the moment it was connected, the client heard the mix to its end, then silence.
    const auto got = capture.Samples();
    EXPECT_EQ(capture.Inexact(), 0u);
    const std::int64_t played = (kFrames + kBlock - 1) / kBlock * kBlock;
    const auto want = song.Heard(2, 0, kFrames, played);
    const std::int64_t first = FirstSound(got);
    const std::int64_t from = Find(got, first, want);
    ASSERT_GE(from, 0) << "frame " << first << " of the capture is no frame of the mix";
    ASSERT_LE(from + 2 * kRate, kFrames) << "two seconds of the mix were captured";
    const auto end = got.begin() + 2 * (first + played - from);
    ASSERT_LE(end, got.end());
    EXPECT_EQ(
        FirstDifference({got.begin() + 2 * first, end}, {want.begin() + 2 * from, want.end()}), -1);
    EXPECT_TRUE(std::all_of(end, got.end(), [](std::int16_t v) { return v == 0; }));
}

namespace {

// A JACK client of the test's own that wires the pass's output to its own input the moment both
// appear (a JACK tool started for it takes too long for a measurement of two seconds): what
// the server's capture ports feed is taken off them and fed by what feeds its playback ports.
class SelfWire {
public:
    SelfWire() {
        client_ = jack_client_open("wire", JackNoStartServer, nullptr);
        if (client_ && jack_activate(client_) == 0) thread_ = std::thread([this] { Run(); });
    }
    ~SelfWire() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
        if (client_) jack_client_close(client_);
    }
    SelfWire(const SelfWire&) = delete;
    SelfWire& operator=(const SelfWire&) = delete;
    bool Wired() const { return wired_; }

private:
    // The one port connected to a system port, or "".
    std::string Peer(const char* system) {
        jack_port_t* port = jack_port_by_name(client_, system);
        const char** to = port ? jack_port_get_all_connections(client_, port) : nullptr;
        std::string name = to && to[0] && !to[1] ? to[0] : "";
        if (to) jack_free(to);
        return name;
    }
    void Run() {
        while (!quit_ && !wired_) {
            std::string outs[2], ins[2];
            bool all = true;
            for (int c = 0; c < 2; ++c) {
                outs[c] = Peer(("system:playback_" + std::to_string(c + 1)).c_str());
                ins[c] = Peer(("system:capture_" + std::to_string(c + 1)).c_str());
                all = all && !outs[c].empty() && !ins[c].empty();
            }
            if (all) {
                for (int c = 0; c < 2; ++c) {
                    const std::string n = std::to_string(c + 1);
                    jack_disconnect(client_, outs[c].c_str(), ("system:playback_" + n).c_str());
                    jack_disconnect(client_, ("system:capture_" + n).c_str(), ins[c].c_str());
                    jack_connect(client_, outs[c].c_str(), ins[c].c_str());
                }
                wired_ = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    jack_client_t* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> wired_{false};
};

// An overdub of tracks 3 and 4 while tracks 1 and 2 play, its output wired to its own input
// once it runs: how many frames late the recorded tracks hold what was played, checked sample
// for sample from the first frame the wiring let through; -1 (with `failure`) when it is not
// the mix shifted by one constant.
std::int64_t OverdubShift(int in, int out, int roundTrip, std::string& failure) {
    constexpr std::int64_t kFrames = 4 * kRate;
    Song song(4, kRate, kFrames, 0, testsupport::MemoryTestRoot());
    song.Set({{-32, 0, true}, {10, 56, true}, {0, 0, true}, {32, 200, false}});
    song.Record({3, 4});
    Apply(song, 0.25f);
    song.engine.setWaveInDeviceId(in);
    song.engine.setWaveOutDeviceId(out);
    song.engine.setRoundTripFrames(roundTrip);
    Overdub o(song, 2, 0);
    SelfWire wire;
    const bool ok = o.Run();
    if (!wire.Wired()) failure = "the overdub's ports were never wired. ";
    if (!ok || !song.host.Messages().empty())
        failure += song.host.Messages().empty() ? "the overdub failed" : song.host.Messages()[0];
    if (!failure.empty()) return -1;
    const auto file = testsupport::ReadBytes(song.path);
    std::vector<std::int16_t> recorded;
    for (std::int64_t f = 1; f <= kFrames; ++f) {
        recorded.push_back(SampleAt(file, 4, f, 3));
        recorded.push_back(SampleAt(file, 4, f, 4));
    }
    const auto played = o.Heard(0, kFrames, kFrames);
    const std::int64_t first = FirstSound(recorded);
    const std::int64_t from = Find(recorded, first, played);
    if (from < 0 || first + kRate > kFrames) {
        failure = "frame " + std::to_string(first) + " holds no frame of the mix";
        return -1;
    }
    const std::int64_t shift = first - from;
    const std::vector<std::int16_t> rest(recorded.begin() + 2 * first,
                                         recorded.end() - 2 * std::max<std::int64_t>(shift, 0));
    const std::vector<std::int16_t> heard(played.begin() + 2 * from,
                                          played.begin() + 2 * from + static_cast<std::ptrdiff_t>(rest.size()));
    if (FirstDifference(rest, heard) != -1) failure = "not the mix shifted by one constant";
    return failure.empty() ? shift : -1;
}

} // namespace

// Not run yet: through PortAudio's JACK host API the input and the output are two streams that
// start in whichever server cycles they meet, so the round trip changes from one pass to the
// next by whole periods (measured 256 to 1024 frames at a period of 256, the measurement and
// the overdub each taking their own). It holds once the devices of one JACK client start
// together in one cycle; then take DISABLED_ away.
TEST(PlayPassJack, DISABLED_TheMeasuredRoundTripIsTheOverdubsAndCompensatedItLandsInTime) {
    JackBackend jack;
    ASSERT_TRUE(jack.Ready()) << jack.Server().Log();
    const int in = JackBackend::System(true), out = JackBackend::System(false);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    testsupport::BusyProcesses busy(2);

    // The measurement, wired the same way once it runs (its noise starts a quarter second in).
    TestHost host;
    ZvWaveMultitrack engine(&host);
    engine.setSampleRate(kRate);
    engine.setTimeSlice(0.25f);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(1);
    engine.setWaveInDeviceId(in);
    engine.setWaveOutDeviceId(out);
    std::string failure;
    engine.Playing = true;
    ZvRoundTrip measured;
    {
        SelfWire wire;
        measured = engine.MeasureRoundTrip();
        ASSERT_TRUE(wire.Wired());
    }
    ASSERT_TRUE(measured.Measured()) << measured.Problem;
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0];

    const std::int64_t late = OverdubShift(in, out, 0, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(late, measured.Frames) << "the uncompensated overdub is as late as measured";
    const std::int64_t inTime = OverdubShift(in, out, measured.Frames, failure);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(inTime, 0) << "measured " << measured.Frames << ", uncompensated " << late;
}
