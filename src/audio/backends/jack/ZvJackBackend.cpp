#include "audio/backends/jack/ZvJackBackend.h"

#include "audio/ZvSampleConversion.h"
#include "audio/backends/jack/ZvSampleRing.h"
#include "util/ZvLateLibrary.h"

#include <jack/jack.h>
#include <jack/thread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <sstream>
#include <thread>
#include <vector>

namespace zvaudio::detail {

namespace {

// Frames the rings hold: input enough for a caller held up for seconds, output a little.
constexpr std::size_t kInputRingFrames = 1u << 17;
constexpr std::size_t kOutputRingFrames = 1u << 15;
// The serving thread's interval, in frames: at least kServeFrames (and a cycle), longer when
// the caller's buffers are long, up to kLongestServe. A shorter interval than kServeFrames cost
// more than the rest of the work together; a longer one at short buffers tells the caller late
// that an output buffer is free again (at a time slice of 0.1 s that was measured to make the
// output run dry under load). With buffers of a quarter second and more, nothing waits for a
// buffer sooner than half of one, and each wake of the thread costs as much as a cycle's work.
// The output ring is kept four intervals (and at least four cycles) ahead of what plays.
constexpr std::size_t kServeFrames = 512;
constexpr std::size_t kLongestServe = 4096;
constexpr std::size_t kLeadIntervals = 4;

constexpr const char* kClientName = "TaveloLite";
constexpr const char* kPortNames[4] = {"in_1", "in_2", "out_1", "out_2"};

// Device states, as the process callback reads them.
constexpr int kStopped = 0;
constexpr int kHeld =
    1; // output: paused (what the ring holds still plays); input: waits for the output
constexpr int kRunning = 2;

struct JackApi {
    decltype(&jack_client_open) ClientOpen = nullptr;
    decltype(&jack_client_close) ClientClose = nullptr;
    decltype(&jack_get_client_name) GetClientName = nullptr;
    decltype(&jack_activate) Activate = nullptr;
    decltype(&jack_deactivate) Deactivate = nullptr;
    decltype(&jack_port_register) PortRegister = nullptr;
    decltype(&jack_port_get_buffer) PortGetBuffer = nullptr;
    decltype(&jack_port_name) PortName = nullptr;
    decltype(&jack_port_connected) PortConnected = nullptr;
    decltype(&jack_port_get_all_connections) PortGetAllConnections = nullptr;
    decltype(&jack_port_get_latency_range) PortGetLatencyRange = nullptr;
    decltype(&jack_port_set_latency_range) PortSetLatencyRange = nullptr;
    decltype(&jack_port_name_size) PortNameSize = nullptr;
    decltype(&jack_set_process_callback) SetProcessCallback = nullptr;
    decltype(&jack_set_xrun_callback) SetXrunCallback = nullptr;
    decltype(&jack_set_latency_callback) SetLatencyCallback = nullptr;
    decltype(&jack_set_buffer_size_callback) SetBufferSizeCallback = nullptr;
    decltype(&jack_set_sample_rate_callback) SetSampleRateCallback = nullptr;
    decltype(&jack_on_info_shutdown) OnInfoShutdown = nullptr;
    decltype(&jack_get_sample_rate) GetSampleRate = nullptr;
    decltype(&jack_get_buffer_size) GetBufferSize = nullptr;
    decltype(&jack_get_ports) GetPorts = nullptr;
    decltype(&jack_free) Free = nullptr;
    decltype(&jack_connect) Connect = nullptr;
    decltype(&jack_set_error_function) SetErrorFunction = nullptr;
    decltype(&jack_set_info_function) SetInfoFunction = nullptr;
    decltype(&jack_is_realtime) IsRealtime = nullptr;
    decltype(&jack_client_real_time_priority) RealTimePriority = nullptr;
    decltype(&jack_acquire_real_time_scheduling) AcquireRealTimeScheduling = nullptr;
};

void Quiet(const char*) {}

// libjack, loaded when the JACK devices are first asked for.
const JackApi* LoadJack(std::string* why) {
    static ZvLateLibrary jack("libjack.so.0");
    static JackApi api;
    static const bool ok = [] {
        const bool bound =
            jack.Open() && jack.Bind(api.ClientOpen, "jack_client_open") &&
            jack.Bind(api.ClientClose, "jack_client_close") &&
            jack.Bind(api.GetClientName, "jack_get_client_name") &&
            jack.Bind(api.Activate, "jack_activate") &&
            jack.Bind(api.Deactivate, "jack_deactivate") &&
            jack.Bind(api.PortRegister, "jack_port_register") &&
            jack.Bind(api.PortGetBuffer, "jack_port_get_buffer") &&
            jack.Bind(api.PortName, "jack_port_name") &&
            jack.Bind(api.PortConnected, "jack_port_connected") &&
            jack.Bind(api.PortGetAllConnections, "jack_port_get_all_connections") &&
            jack.Bind(api.PortGetLatencyRange, "jack_port_get_latency_range") &&
            jack.Bind(api.PortSetLatencyRange, "jack_port_set_latency_range") &&
            jack.Bind(api.PortNameSize, "jack_port_name_size") &&
            jack.Bind(api.SetProcessCallback, "jack_set_process_callback") &&
            jack.Bind(api.SetXrunCallback, "jack_set_xrun_callback") &&
            jack.Bind(api.SetLatencyCallback, "jack_set_latency_callback") &&
            jack.Bind(api.SetBufferSizeCallback, "jack_set_buffer_size_callback") &&
            jack.Bind(api.SetSampleRateCallback, "jack_set_sample_rate_callback") &&
            jack.Bind(api.OnInfoShutdown, "jack_on_info_shutdown") &&
            jack.Bind(api.GetSampleRate, "jack_get_sample_rate") &&
            jack.Bind(api.GetBufferSize, "jack_get_buffer_size") &&
            jack.Bind(api.GetPorts, "jack_get_ports") && jack.Bind(api.Free, "jack_free") &&
            jack.Bind(api.Connect, "jack_connect") &&
            jack.Bind(api.SetErrorFunction, "jack_set_error_function") &&
            jack.Bind(api.SetInfoFunction, "jack_set_info_function") &&
            jack.Bind(api.IsRealtime, "jack_is_realtime") &&
            jack.Bind(api.RealTimePriority, "jack_client_real_time_priority") &&
            jack.Bind(api.AcquireRealTimeScheduling, "jack_acquire_real_time_scheduling");
        // libjack's complaints (no server to connect to, above all) never reach standard
        // error; what fails is told through the result codes and LastErrorSource.
        if (bound) {
            api.SetErrorFunction(&Quiet);
            api.SetInfoFunction(&Quiet);
        }
        return bound;
    }();
    if (!ok && why) *why = jack.Error();
    return ok ? &api : nullptr;
}

// Only once LoadJack has succeeded.
const JackApi& Jack() {
    return *LoadJack(nullptr);
}

class JackDevice;

class JackClient {
public:
    // Null, with the reason, when libjack cannot be loaded or no server answers.
    static std::unique_ptr<JackClient> Open(std::string* why);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    bool Alive() const { return alive_.load(std::memory_order_acquire); }
    const std::string& Name() const { return name_; }
    int Rate() const { return static_cast<int>(rate_.load(std::memory_order_relaxed)); }
    std::size_t Period() const { return period_.load(std::memory_order_relaxed); }
    bool Idle() const { return !input_.load() && !output_.load(); }
    bool Realtime() const { return realtime_; }

    // Makes the device one the process callback serves (one a direction): kAllocated when the
    // direction has one already.
    int Attach(JackDevice* device, Direction d);
    // From here on no thread of the client touches the device.
    void Detach(JackDevice* device);
    // Returns once no process cycle that may have seen earlier device states is still running.
    void Quiesce() const;
    // The output device's state, for an input that starts with it.
    int OutputState() const;

    // The first device opened connects the ports (see the top of the file).
    void WireOnFirstUse();
    // Keeps the ports' connections in the connection memory when they changed.
    void RememberConnections();
    std::optional<int> RoundTrip() const;

private:
    explicit JackClient(jack_client_t* client) : client_(client) {}
    bool Start(std::string* why);
    std::string FullName(int port) const { return name_ + ":" + kPortNames[port]; }
    std::string ConnectionsText() const;
    void Apply(const std::string& text);
    void ConnectPhysical();
    void ServeLoop();

    static int Process(jack_nframes_t frames, void* self);
    static int Xrun(void* self);
    static void Latency(jack_latency_callback_mode_t mode, void* self);
    static int BufferSize(jack_nframes_t frames, void* self);
    static int SampleRate(jack_nframes_t rate, void* self);
    static void Shutdown(jack_status_t, const char*, void* self);

    jack_client_t* client_;
    std::string name_;
    jack_port_t* ports_[4] = {nullptr, nullptr, nullptr, nullptr}; // in_1, in_2, out_1, out_2
    std::atomic<JackDevice*> input_{nullptr};
    std::atomic<JackDevice*> output_{nullptr};
    std::atomic<bool> inCycle_{false}; // the process callback is running
    std::size_t sinceServed_ = 0;      // the process callback's: frames since it woke the server
    std::atomic<bool> alive_{true};    // the server has not shut the client down
    std::atomic<std::uint32_t> rate_{0};
    std::atomic<std::size_t> period_{0};
    // Changes of input_ and output_ against the serving and notification threads.
    mutable ZvPiMutex devicesMutex_;
    sem_t wake_{};
    bool semaphore_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    bool activated_ = false;
    bool realtime_ = false;
    bool wired_ = false;
    std::string lastConnections_;
};

class JackDevice final : public ZvWaveDevice {
public:
    JackDevice(Direction d, const ZvWaveFormat& format, JackClient& client)
        : ZvWaveDevice(d, format), client_(client),
          ring_(d == Direction::In ? kInputRingFrames : kOutputRingFrames, format.channels) {}
    ~JackDevice() override { CloseStream(); }

    ZvWaveDropouts Dropouts() const override {
        ZvWaveDropouts d = ZvWaveDevice::Dropouts();
        d.count += lostCount_.load(std::memory_order_relaxed);
        d.frames += lostFrames_.load(std::memory_order_relaxed);
        d.serverCycles = xruns_.load(std::memory_order_relaxed);
        d.serverFrames = xrunFrames_.load(std::memory_order_relaxed);
        d.serverRealtime = client_.Realtime();
        return d;
    }

    int State() const { return state_.load(); }
    // How often the serving thread need come for this device, in frames.
    std::size_t ServeFrames() const { return serveFrames_.load(std::memory_order_relaxed); }

    // The process callback: never waits, locks or allocates.
    void Capture(const float* const* in, std::size_t n, int outputState) {
        int s = state_.load();
        if (s == kHeld && outputState != kHeld) {
            int expected = kHeld;
            s = state_.compare_exchange_strong(expected, kRunning) ? kRunning : expected;
        }
        if (s != kRunning) {
            overflowing_ = false;
            return;
        }
        const ZvSampleRing::Spans sp = ring_.Free(n);
        FromFloats(in, 0, sp.first, sp.firstFrames);
        FromFloats(in, sp.firstFrames, sp.second, sp.secondFrames);
        ring_.Produced(sp.Frames());
        const std::size_t lost = n - sp.Frames();
        if (lost > 0) {
            if (!overflowing_) lostCount_.fetch_add(1, std::memory_order_relaxed);
            lostFrames_.fetch_add(lost, std::memory_order_relaxed);
        }
        overflowing_ = lost > 0;
    }

    void Play(float* const* out, std::size_t n, int s) {
        if (s == kRunning && lastState_ != kRunning) played_ = false;
        if (s != kRunning) starved_ = 0; // silence that was meant
        lastState_ = s;
        std::size_t k = 0;
        if (s != kStopped) {
            std::size_t allowed = n;
            if (s == kHeld) {
                const std::uint64_t limit = holdLimit_.load(), read = ring_.ReadCount();
                allowed = limit > read
                              ? static_cast<std::size_t>(std::min<std::uint64_t>(n, limit - read))
                              : 0;
            }
            const ZvSampleRing::Spans sp = ring_.Held(allowed);
            ToFloats(sp.first, sp.firstFrames, out, 0);
            ToFloats(sp.second, sp.secondFrames, out, sp.firstFrames);
            k = sp.Frames();
            ring_.Consumed(k);
        }
        for (int c = 0; c < 2; ++c) std::fill(out[c] + k, out[c] + n, 0.0f);
        if (s != kRunning) return;
        // Silence between samples is a dropout once samples come again; silence at the end
        // of the sound is none.
        if (k > 0) {
            if (starved_ > 0) {
                lostCount_.fetch_add(1, std::memory_order_relaxed);
                lostFrames_.fetch_add(starved_, std::memory_order_relaxed);
                starved_ = 0;
            }
            played_ = true;
        }
        if (k < n && played_) starved_ += n - k;
    }

    // The serving thread.
    void Serve() {
        std::lock_guard g(lock_);
        if (direction_ == Direction::In)
            Deliver();
        else
            Fill();
    }

    // The notification thread, with the client's devices mutex held.
    void CountXrun(std::size_t frames) {
        if (state_.load() != kRunning) return;
        xruns_.fetch_add(1, std::memory_order_relaxed);
        xrunFrames_.fetch_add(frames, std::memory_order_relaxed);
    }

protected:
    int Kick() override {
        PaceServing();
        if (!client_.Alive()) {
            SetLastError(0, "JACK: the server has shut the client \"" + client_.Name() + "\" down");
            return kNotEnabled;
        }
        if (direction_ == Direction::Out) {
            {
                std::lock_guard g(lock_);
                if (paused_) return kOk;
                // The first samples are in the ring before the output goes: an input waiting
                // for it starts in the same cycle as they play.
                Fill();
            }
            state_.store(kRunning);
            return kOk;
        }
        {
            std::lock_guard g(lock_);
            if (!started_) return kOk;
            if (state_.load() != kStopped) {
                Deliver(); // a buffer handed over: what waits for one goes in at once
                return kOk;
            }
            ring_.Clear(); // the callback does not fill it while stopped
        }
        state_.store(client_.OutputState() == kHeld ? kHeld : kRunning);
        return kOk;
    }

    void Halt(bool drain) override {
        if (drain) {
            // A pause: what the ring holds now still plays, as from a sound card's buffer.
            // What goes in after it waits for the output to go again: played while the state
            // still said held, it would start before an input that waits for the output.
            {
                std::lock_guard g(lock_);
                holdLimit_.store(ring_.WriteCount());
            }
            state_.store(kHeld);
            return;
        }
        state_.store(kStopped);
        client_.Quiesce();
        std::lock_guard g(lock_);
        ring_.Clear();
    }

    void Settle() override {
        state_.store(kStopped);
        client_.Quiesce();
        // What the input recorded up to the stop goes into the buffers; what finds none is
        // beyond what the caller wanted.
        std::lock_guard g(lock_);
        Deliver();
        ring_.Clear();
    }

    void CloseStream() override {
        if (closed_) return;
        closed_ = true;
        if (direction_ == Direction::Out && state_.load() != kStopped) {
            // What the ring holds plays out, as it would from a sound card's buffer.
            const auto limit = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(1000 + 1000 * ring_.Capacity() /
                                                                    std::max(client_.Rate(), 1));
            while (ring_.Filled() > 0 && client_.Alive() &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        state_.store(kStopped);
        client_.Detach(this);
        client_.RememberConnections();
    }

private:
    // Half the caller's buffer, in whole powers of two within the bounds: the caller hands over
    // buffers of one size for a whole pass, so the first one queued tells it.
    void PaceServing() {
        std::lock_guard g(lock_);
        if (!head_ || format_.blockAlign == 0) return;
        const std::size_t half = head_->bufferLength / format_.blockAlign / 2;
        std::size_t frames = kServeFrames;
        while (frames * 2 <= std::min(half, kLongestServe)) frames *= 2;
        serveFrames_.store(frames, std::memory_order_relaxed);
    }

    // Ring to queued headers, with lock_ held: whole frames, as many as there is room for.
    void Deliver() {
        const std::size_t frameBytes = format_.blockAlign;
        std::size_t room = QueuedBytes() / frameBytes;
        const ZvSampleRing::Spans sp = ring_.Held(room);
        std::size_t moved = 0;
        for (auto [p, frames] :
             {std::pair{sp.first, sp.firstFrames}, std::pair{sp.second, sp.secondFrames}})
            if (frames > 0)
                moved += GiveInput(reinterpret_cast<const std::uint8_t*>(p), frames * frameBytes) /
                         frameBytes;
        ring_.Consumed(moved);
        if (moved > 0) Flowing();
        CompleteFinished();
    }

    // Queued headers to the ring, with lock_ held, up to the lead.
    void Fill() {
        if (paused_) return;
        const std::size_t frameBytes = format_.blockAlign;
        const std::size_t lead =
            std::min(kLeadIntervals * std::max(ServeFrames(), client_.Period()), ring_.Capacity());
        const std::size_t held = ring_.Filled();
        if (held < lead) {
            const std::size_t want = std::min(lead - held, QueuedBytes() / frameBytes);
            const ZvSampleRing::Spans sp = ring_.Free(want);
            std::size_t moved = 0;
            for (auto [p, frames] :
                 {std::pair{sp.first, sp.firstFrames}, std::pair{sp.second, sp.secondFrames}})
                if (frames > 0)
                    moved += TakeOutput(reinterpret_cast<std::uint8_t*>(p), frames * frameBytes) /
                             frameBytes;
            ring_.Produced(moved);
        }
        CompleteFinished();
    }

    void FromFloats(const float* const* in, std::size_t from, std::int16_t* to,
                    std::size_t frames) const {
        if (format_.channels == 1) {
            for (std::size_t i = 0; i < frames; ++i) to[i] = SampleFromFloat(in[0][from + i]);
            return;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            to[2 * i] = SampleFromFloat(in[0][from + i]);
            to[2 * i + 1] = SampleFromFloat(in[1][from + i]);
        }
    }

    // A mono output is heard on both ports.
    void ToFloats(const std::int16_t* from, std::size_t frames, float* const* out,
                  std::size_t to) const {
        const std::size_t step = format_.channels;
        for (std::size_t i = 0; i < frames; ++i) {
            out[0][to + i] = SampleToFloat(from[step * i]);
            out[1][to + i] = SampleToFloat(from[step * i + step - 1]);
        }
    }

    JackClient& client_;
    ZvSampleRing ring_;
    std::atomic<int> state_{kStopped};
    std::atomic<std::size_t> serveFrames_{kServeFrames};
    // Output: while held, the ring plays up to this many frames in all (see Halt).
    std::atomic<std::uint64_t> holdLimit_{0};
    bool closed_ = false;
    // What the process callback could not move, and the server's xruns while running.
    std::atomic<std::uint64_t> lostCount_{0}, lostFrames_{0}, xruns_{0}, xrunFrames_{0};
    // The process callback's own.
    bool overflowing_ = false;  // input: the last cycle found the ring full
    bool played_ = false;       // output: samples have played since it went
    std::uint64_t starved_ = 0; // output: silence since the last samples
    int lastState_ = kStopped;
};

std::unique_ptr<JackClient> JackClient::Open(std::string* why) {
    const JackApi* api = LoadJack(why);
    if (!api) return nullptr;
    jack_status_t status{};
    jack_client_t* c = api->ClientOpen(kClientName, JackNoStartServer, &status);
    if (!c) {
        if (why)
            *why = (status & JackServerFailed) ? "no JACK server is running"
                                               : "the JACK server refused a client (status 0x" +
                                                     [&] {
                                                         std::ostringstream s;
                                                         s << std::hex << status;
                                                         return s.str();
                                                     }() +
                                                     ")";
        return nullptr;
    }
    std::unique_ptr<JackClient> client(new JackClient(c));
    if (!client->Start(why)) return nullptr;
    return client;
}

bool JackClient::Start(std::string* why) {
    const JackApi& j = Jack();
    name_ = j.GetClientName(client_);
    rate_ = j.GetSampleRate(client_);
    period_ = j.GetBufferSize(client_);
    for (int p = 0; p < 4; ++p) {
        ports_[p] = j.PortRegister(client_, kPortNames[p], JACK_DEFAULT_AUDIO_TYPE,
                                   p < 2 ? JackPortIsInput : JackPortIsOutput, 0);
        if (!ports_[p]) {
            if (why) *why = "the JACK server refused the port " + FullName(p);
            return false;
        }
    }
    semaphore_ = sem_init(&wake_, 0, 0) == 0;
    if (!semaphore_) {
        if (why) *why = std::string("no semaphore: ") + std::strerror(errno);
        return false;
    }
    j.SetProcessCallback(client_, &Process, this);
    j.SetXrunCallback(client_, &Xrun, this);
    j.SetLatencyCallback(client_, &Latency, this);
    j.SetBufferSizeCallback(client_, &BufferSize, this);
    j.SetSampleRateCallback(client_, &SampleRate, this);
    j.OnInfoShutdown(client_, &Shutdown, this);
    server_ = std::thread([this] { ServeLoop(); });
    // The serving thread keeps pace with the process callback only if the machine cannot hold
    // it up more than the callback: with the server's priority, one step below.
    realtime_ = j.IsRealtime(client_) != 0;
    if (realtime_)
        j.AcquireRealTimeScheduling(server_.native_handle(),
                                    std::max(1, j.RealTimePriority(client_) - 1));
    if (j.Activate(client_) != 0) {
        if (why) *why = "the JACK server did not start the client " + name_;
        return false;
    }
    activated_ = true;
    return true;
}

JackClient::~JackClient() {
    stop_ = true;
    if (semaphore_) sem_post(&wake_);
    if (server_.joinable()) server_.join();
    const JackApi& j = Jack();
    if (activated_ && Alive()) j.Deactivate(client_);
    j.ClientClose(client_);
    if (semaphore_) sem_destroy(&wake_);
}

int JackClient::Attach(JackDevice* device, Direction d) {
    std::lock_guard g(devicesMutex_);
    std::atomic<JackDevice*>& slot = d == Direction::In ? input_ : output_;
    if (slot.load()) {
        SetLastError(0, "JACK: the " + std::string(d == Direction::In ? "input" : "output") +
                            " of " + name_ + " is in use");
        return kAllocated;
    }
    slot.store(device);
    return kOk;
}

void JackClient::Detach(JackDevice* device) {
    {
        std::lock_guard g(devicesMutex_);
        if (input_.load() == device) input_.store(nullptr);
        if (output_.load() == device) output_.store(nullptr);
    }
    Quiesce();
}

void JackClient::Quiesce() const {
    // The caller has just changed what the callback reads; a cycle that began before that
    // shows inCycle_ (both sides are sequentially consistent), one that begins after sees the
    // change. A server that shut the client down runs no more cycles.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (inCycle_.load() && Alive() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int JackClient::OutputState() const {
    const JackDevice* out = output_.load();
    return out ? out->State() : kStopped;
}

int JackClient::Process(jack_nframes_t frames, void* self) {
    auto& c = *static_cast<JackClient*>(self);
    c.inCycle_.store(true);
    const JackApi& j = Jack();
    const float* in[2];
    float* out[2];
    for (int p = 0; p < 2; ++p) {
        in[p] = static_cast<const float*>(j.PortGetBuffer(c.ports_[p], frames));
        out[p] = static_cast<float*>(j.PortGetBuffer(c.ports_[p + 2], frames));
    }
    JackDevice* input = c.input_.load();
    JackDevice* output = c.output_.load();
    // One look at the output's state serves both: an input waiting for the output starts in
    // the cycle the output starts in.
    const int outputState = output ? output->State() : kStopped;
    if (input) input->Capture(in, frames, outputState);
    if (output) {
        output->Play(out, frames, outputState);
    } else {
        for (int p = 0; p < 2; ++p) std::fill(out[p], out[p] + frames, 0.0f);
    }
    c.inCycle_.store(false);
    c.sinceServed_ += frames;
    std::size_t interval = kLongestServe;
    if (input) interval = std::min(interval, input->ServeFrames());
    if (output) interval = std::min(interval, output->ServeFrames());
    if ((input || output) && c.sinceServed_ >= interval) {
        c.sinceServed_ = 0;
        sem_post(&c.wake_);
    }
    return 0;
}

void JackClient::ServeLoop() {
    while (!stop_.load()) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        // Every wake is posted (a cycle, a stop, a shutdown); the timeout only bounds how long
        // a lost server leaves the thread asleep.
        until.tv_sec += 1;
        while (sem_timedwait(&wake_, &until) != 0 && errno == EINTR) {
        }
        while (sem_trywait(&wake_) == 0) {
        }
        std::lock_guard g(devicesMutex_);
        if (JackDevice* d = input_.load()) d->Serve();
        if (JackDevice* d = output_.load()) d->Serve();
    }
}

int JackClient::Xrun(void* self) {
    auto& c = *static_cast<JackClient*>(self);
    std::lock_guard g(c.devicesMutex_);
    for (JackDevice* d : {c.input_.load(), c.output_.load()})
        if (d) d->CountXrun(c.Period());
    return 0;
}

void JackClient::Latency(jack_latency_callback_mode_t mode, void* self) {
    // Nothing passes from our inputs to our outputs: the outputs are where sound starts and
    // the inputs where it ends.
    auto& c = *static_cast<JackClient*>(self);
    jack_latency_range_t none{0, 0};
    if (mode == JackCaptureLatency) {
        for (int p = 2; p < 4; ++p) Jack().PortSetLatencyRange(c.ports_[p], mode, &none);
    } else {
        for (int p = 0; p < 2; ++p) Jack().PortSetLatencyRange(c.ports_[p], mode, &none);
    }
}

int JackClient::BufferSize(jack_nframes_t frames, void* self) {
    static_cast<JackClient*>(self)->period_.store(frames);
    return 0;
}

int JackClient::SampleRate(jack_nframes_t rate, void* self) {
    static_cast<JackClient*>(self)->rate_.store(rate);
    return 0;
}

void JackClient::Shutdown(jack_status_t, const char*, void* self) {
    auto& c = *static_cast<JackClient*>(self);
    c.alive_.store(false, std::memory_order_release);
    sem_post(&c.wake_);
}

std::string JackClient::ConnectionsText() const {
    std::string text;
    for (int p = 0; p < 4; ++p) {
        const char** to = Jack().PortGetAllConnections(client_, ports_[p]);
        if (!to) continue;
        std::vector<std::string> names;
        for (const char** n = to; *n; ++n) names.emplace_back(*n);
        Jack().Free(to);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) text += std::string(kPortNames[p]) + "=" + n + "\n";
    }
    return text;
}

void JackClient::Apply(const std::string& text) {
    // The text comes from a settings file: only our own ports, only names the server could
    // have, a bounded number of lines. A port that is not there now is passed over.
    const std::size_t longest = static_cast<std::size_t>(std::max(Jack().PortNameSize(), 1));
    std::istringstream lines(text);
    std::string line;
    for (int n = 0; n < 256 && std::getline(lines, line); ++n) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string ours = line.substr(0, eq), other = line.substr(eq + 1);
        if (other.empty() || other.size() >= longest) continue;
        for (int p = 0; p < 4; ++p) {
            if (ours != kPortNames[p]) continue;
            if (p < 2)
                Jack().Connect(client_, other.c_str(), FullName(p).c_str());
            else
                Jack().Connect(client_, FullName(p).c_str(), other.c_str());
        }
    }
}

void JackClient::ConnectPhysical() {
    // The first two physical capture ports feed in_1 and in_2, out_1 and out_2 feed the first
    // two physical playback ports; a single one serves both.
    for (const bool capture : {true, false}) {
        const char** found =
            Jack().GetPorts(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                            JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput));
        if (!found) continue;
        std::vector<std::string> names;
        for (const char** n = found; *n; ++n) names.emplace_back(*n);
        Jack().Free(found);
        for (int c = 0; c < 2 && !names.empty(); ++c) {
            const std::string& other = names[std::min<std::size_t>(c, names.size() - 1)];
            if (capture)
                Jack().Connect(client_, other.c_str(), FullName(c).c_str());
            else
                Jack().Connect(client_, FullName(c + 2).c_str(), other.c_str());
        }
    }
}

void JackClient::WireOnFirstUse() {
    if (wired_ || !Alive()) return;
    wired_ = true;
    if (const std::optional<std::string> kept = LoadConnections())
        Apply(*kept);
    else
        ConnectPhysical();
    lastConnections_ = ConnectionsText();
}

void JackClient::RememberConnections() {
    if (!wired_ || !Alive()) return;
    const std::string now = ConnectionsText();
    if (now == lastConnections_) return;
    SaveConnections(now);
    lastConnections_ = now;
}

std::optional<int> JackClient::RoundTrip() const {
    if (!Alive()) return {};
    const JackApi& j = Jack();
    if (j.PortConnected(ports_[0]) <= 0 || j.PortConnected(ports_[2]) <= 0) return {};
    // An output of ours wired straight into in_1 is what in_1 hears first, one cycle later
    // (the server breaks the loop there): the latencies reported for the way out to the
    // speakers are not on that way.
    if (const char** from = j.PortGetAllConnections(client_, ports_[0])) {
        bool looped = false;
        for (const char** n = from; *n; ++n)
            looped = looped || *n == FullName(2) || *n == FullName(3);
        j.Free(from);
        if (looped) return static_cast<int>(Period());
    }
    jack_latency_range_t capture{0, 0}, playback{0, 0};
    j.PortGetLatencyRange(ports_[0], JackCaptureLatency, &capture);
    j.PortGetLatencyRange(ports_[2], JackPlaybackLatency, &playback);
    return static_cast<int>(capture.max + playback.max);
}

class JackBackend final : public ZvWaveBackend {
public:
    explicit JackBackend(std::unique_ptr<JackClient> client) : client_(std::move(client)) {}

    const char* Name() const override { return "jack"; }
    int DeviceCount(Direction) override { return 1; }
    int DefaultDevice(Direction) override { return 0; }

    int Caps(Direction, int, DeviceCaps& caps) override {
        caps = {};
        caps.name = CutDeviceName("JACK: " + client_->Name());
        caps.channels = 2;
        caps.fixedRate = static_cast<std::uint32_t>(client_->Rate());
        for (int ch : {1, 2}) caps.formats |= StandardFormatFlag(client_->Rate(), ch, 16);
        return kOk;
    }

    int Open(Direction d, int, const ZvWaveFormat& format,
             std::unique_ptr<ZvWaveDevice>& device) override {
        if (!client_->Alive() && client_->Idle()) {
            // The server went (and may be back): a new client, the same ports.
            std::string why;
            std::unique_ptr<JackClient> fresh = JackClient::Open(&why);
            if (!fresh) {
                SetLastError(0, "JACK: " + why);
                return kNoDriver;
            }
            client_ = std::move(fresh);
        }
        if (!client_->Alive()) {
            SetLastError(0,
                         "JACK: the server has shut the client \"" + client_->Name() + "\" down");
            return kNoDriver;
        }
        if (static_cast<int>(format.samplesPerSec) != client_->Rate()) {
            SetLastError(0, "JACK: the server runs at " + std::to_string(client_->Rate()) +
                                " Hz, not " + std::to_string(format.samplesPerSec) + " Hz");
            return kBadFormat;
        }
        auto dev = std::make_unique<JackDevice>(d, format, *client_);
        if (const int rc = client_->Attach(dev.get(), d)) return rc;
        client_->WireOnFirstUse();
        device = std::move(dev);
        return kOk;
    }

    // Asked before any device opened (an overdub asks first), the ports are wired as that
    // open would: the round trip is that of the connections the pass will have.
    std::optional<int> RoundTripFrames(int, int) override {
        client_->WireOnFirstUse();
        return client_->RoundTrip();
    }

private:
    std::unique_ptr<JackClient> client_;
};

} // namespace

std::unique_ptr<ZvWaveBackend> MakeJackBackend(std::string* why) {
    std::unique_ptr<JackClient> client = JackClient::Open(why);
    if (!client) return nullptr;
    return std::make_unique<JackBackend>(std::move(client));
}

} // namespace zvaudio::detail
