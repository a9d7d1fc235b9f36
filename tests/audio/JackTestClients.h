#pragma once

// JACK clients of a test's own, beside the recorder's, on the server of the test (libjack,
// linked: the test is a JACK program like any other the user runs).

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

} // namespace audiotest
