#pragma once

// JACK clients of a test's own, beside the recorder's, on the server of the test (libjack,
// linked: the test is a JACK program like any other the user runs).

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

// Passes what reaches its two inputs on to its two outputs, cycle by cycle, as an effect or a
// bus in a user's patchbay does. Asked to, it holds its next cycle up past the cycle's time, so
// the server drops that cycle (an xrun).
class JackRelay {
public:
    explicit JackRelay(const char* name = "relay") {
        client_ = jack_client_open(name, JackNoStartServer, nullptr);
        if (!client_) return;
        for (int p = 0; p < 4; ++p)
            ports_[p] = jack_port_register(client_, kNames[p], JACK_DEFAULT_AUDIO_TYPE,
                                           p < 2 ? JackPortIsInput : JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Process, this);
        ready_ = ports_[0] && ports_[1] && ports_[2] && ports_[3] && jack_activate(client_) == 0;
    }
    ~JackRelay() {
        if (client_) jack_client_close(client_);
    }
    JackRelay(const JackRelay&) = delete;
    JackRelay& operator=(const JackRelay&) = delete;

    bool Ready() const { return ready_; }
    // "relay:in_1", "relay:out_2" ...
    std::string In(int channel) const { return jack_port_name(ports_[channel]); }
    std::string Out(int channel) const { return jack_port_name(ports_[2 + channel]); }
    // The next cycle takes `periods` cycles' time.
    void HoldUpNextCycle(int periods) { holdUp_.store(periods); }
    bool HeldUp() const { return holdUp_.load() == 0; }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto& r = *static_cast<JackRelay*>(self);
        for (int c = 0; c < 2; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(r.ports_[c], n));
            auto* out = static_cast<float*>(jack_port_get_buffer(r.ports_[2 + c], n));
            std::copy(in, in + n, out);
        }
        if (const int periods = r.holdUp_.exchange(0); periods > 0) {
            const double seconds =
                static_cast<double>(periods) * n / jack_get_sample_rate(r.client_);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }
        return 0;
    }

    static constexpr const char* kNames[4] = {"in_1", "in_2", "out_1", "out_2"};
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[4] = {nullptr, nullptr, nullptr, nullptr};
    bool ready_ = false;
    std::atomic<int> holdUp_{0};
};

// Plays interleaved stereo 16-bit frames into its two outputs, from the cycle after Start(), then
// silence: a source whose every sample is known (a float k / 32768 stands for k exactly).
class JackSource {
public:
    explicit JackSource(std::vector<std::int16_t> frames, const char* name = "source")
        : frames_(std::move(frames)) {
        client_ = jack_client_open(name, JackNoStartServer, nullptr);
        if (!client_) return;
        for (int p = 0; p < 2; ++p)
            ports_[p] = jack_port_register(client_, p == 0 ? "out_1" : "out_2",
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Process, this);
        ready_ = ports_[0] && ports_[1] && jack_activate(client_) == 0;
    }
    ~JackSource() {
        if (client_) jack_client_close(client_);
    }
    JackSource(const JackSource&) = delete;
    JackSource& operator=(const JackSource&) = delete;

    bool Ready() const { return ready_; }
    std::string Out(int channel) const { return jack_port_name(ports_[channel]); }
    void Start() { playing_.store(true); }
    bool Done() const { return at_.load() * 2 >= frames_.size(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto& s = *static_cast<JackSource*>(self);
        auto* left = static_cast<float*>(jack_port_get_buffer(s.ports_[0], n));
        auto* right = static_cast<float*>(jack_port_get_buffer(s.ports_[1], n));
        std::size_t at = s.at_.load();
        for (jack_nframes_t i = 0; i < n; ++i) {
            const bool sound = s.playing_.load() && 2 * at < s.frames_.size();
            left[i] = sound ? s.frames_[2 * at] / 32768.0f : 0.0f;
            right[i] = sound ? s.frames_[2 * at + 1] / 32768.0f : 0.0f;
            if (sound) ++at;
        }
        s.at_.store(at);
        return 0;
    }

    std::vector<std::int16_t> frames_;
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    bool ready_ = false;
    std::atomic<bool> playing_{false};
    std::atomic<std::size_t> at_{0};
};

// A JACK client that keeps every sample reaching its two input ports, from its start, as the
// 16-bit steps the floats stand for (a float between two steps is counted, not kept).
class JackCapture {
public:
    explicit JackCapture(std::size_t capacityFrames, const char* name = "capture")
        : samples_(2 * capacityFrames, 0) {
        client_ = jack_client_open(name, JackNoStartServer, nullptr);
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

} // namespace audiotest
