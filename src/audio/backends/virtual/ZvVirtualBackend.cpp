#include "audio/backends/virtual/ZvVirtualBackend.h"

#include "storage/ZvFileChecks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zvaudio::detail {

namespace {

constexpr const char* kInputName = "Virtual Input";
constexpr const char* kOutputName = "Virtual Output";
constexpr double kToneLevel = 0.25 * 32767.0;
constexpr double kLeftHz = 440.0, kRightHz = 660.0;
// Samples moved per step of the clock thread; also bounds the lag of a realtime step.
constexpr std::size_t kChunkBytes = 64 * 1024;
// How often a realtime device moves samples, like a sound card's period: often enough for buffers
// of a few tens of milliseconds, rarely enough that the device itself costs next to nothing.
constexpr auto kTick = std::chrono::milliseconds(20);

const char* DeviceName(Direction d) {
    return d == Direction::In ? kInputName : kOutputName;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool ParseNumber(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// One item of TAVELOLITE_VIRTUAL_FAULT.
struct FaultItem {
    enum Kind { Open, DeviceCall, NeverComplete } kind = DeviceCall;
    Call call = Call::Prepare;
    Direction direction = Direction::Out;
    int code = 0;
    std::uint64_t nth = 0; // 0: every call
    std::string text;
};

struct CallName {
    const char* name;
    FaultItem::Kind kind;
    Call call;
    Direction direction;
};

constexpr CallName kCallNames[] = {
    {"open-in", FaultItem::Open, Call::Prepare, Direction::In},
    {"open-out", FaultItem::Open, Call::Prepare, Direction::Out},
    {"prepare-in", FaultItem::DeviceCall, Call::Prepare, Direction::In},
    {"prepare-out", FaultItem::DeviceCall, Call::Prepare, Direction::Out},
    {"unprepare-in", FaultItem::DeviceCall, Call::Unprepare, Direction::In},
    {"unprepare-out", FaultItem::DeviceCall, Call::Unprepare, Direction::Out},
    {"add", FaultItem::DeviceCall, Call::Submit, Direction::In},
    {"write", FaultItem::DeviceCall, Call::Submit, Direction::Out},
    {"start", FaultItem::DeviceCall, Call::Start, Direction::In},
    {"stop", FaultItem::DeviceCall, Call::Stop, Direction::In},
    {"pause", FaultItem::DeviceCall, Call::Pause, Direction::Out},
    {"restart", FaultItem::DeviceCall, Call::Restart, Direction::Out},
    {"reset-in", FaultItem::DeviceCall, Call::Reset, Direction::In},
    {"reset-out", FaultItem::DeviceCall, Call::Reset, Direction::Out},
    {"close-in", FaultItem::DeviceCall, Call::Close, Direction::In},
    {"close-out", FaultItem::DeviceCall, Call::Close, Direction::Out},
};

bool ParseFaults(const std::string& text, std::vector<FaultItem>& items, std::string& error) {
    items.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = Trim(text.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) {
            if (comma == text.size() && items.empty() && Trim(text).empty()) break;
            error = "an empty item";
            return false;
        }
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            error = "\"" + item + "\" has no '='";
            return false;
        }
        const std::string name = Trim(item.substr(0, eq));
        std::string value = Trim(item.substr(eq + 1));
        FaultItem f;
        f.text = item;
        if (const auto at = value.find('@'); at != std::string::npos) {
            long long n = 0;
            if (!ParseNumber(Trim(value.substr(at + 1)), n) || n < 1) {
                error = "\"" + item + "\": the count after '@' must be a whole number from 1";
                return false;
            }
            f.nth = static_cast<std::uint64_t>(n);
            value = Trim(value.substr(0, at));
        }
        if (name == "never-complete") {
            f.kind = FaultItem::NeverComplete;
            if (value == "in")
                f.direction = Direction::In;
            else if (value == "out")
                f.direction = Direction::Out;
            else {
                error = "\"" + item + "\": never-complete takes in or out";
                return false;
            }
            if (f.nth == 0) f.nth = 1;
            items.push_back(f);
            continue;
        }
        const CallName* known = nullptr;
        for (const auto& c : kCallNames)
            if (name == c.name) known = &c;
        if (!known) {
            error = "\"" + item + "\": no call is called \"" + name + "\"";
            return false;
        }
        long long code = 0;
        if (!ParseNumber(value, code) || code == 0 || code < std::numeric_limits<int>::min() ||
            code > std::numeric_limits<int>::max()) {
            error = "\"" + item + "\": the result code must be a non-zero whole number";
            return false;
        }
        f.kind = known->kind;
        f.call = known->call;
        f.direction = known->direction;
        f.code = static_cast<int>(code);
        items.push_back(f);
    }
    return true;
}

// The most TAVELOLITE_VIRTUAL_LOOPBACK may delay: ten seconds at the highest rate.
constexpr long long kMaxLoopbackFrames = 480000;
// What the cable holds at most between the output playing and the input taking. A fast output
// runs ahead of its input by what the caller has queued, which the buffer limit of a pass keeps
// far below this; beyond it the input loses what found no room (an overrun).
constexpr std::size_t kLoopFrames = std::size_t{1} << 20;

class VirtualDevice;

// The cable of TAVELOLITE_VIRTUAL_LOOPBACK: while the input listens (from its start), every frame
// the output plays (in realtime also the silence it plays while it runs dry) reaches it `delay`
// frames later, silence before the first, in the input's channel count (a mono input hears the
// left channel, a stereo input hears a mono output on both). Input frame k of a start thus holds
// output frame k - delay of the same stretch, whatever the two clock threads do: the input runs
// on what the output played, not on a clock of its own, while an output is open.
//
// Locking: mutex_ guards the ring and the listening input; the output thread pushes and pokes
// the input under it, so the order is mutex_, then the input's lock_. The input's thread never
// takes mutex_ while it holds its own lock_ (it reads ready_, an atomic, there).
class VirtualLoop {
public:
    // The input opened with the loopback set: its channels, the delay, and whom to wake. The
    // ring is made here, on the caller's thread: the audio threads never allocate.
    void AttachInput(VirtualDevice* input, int channels, std::uint64_t delay) {
        std::lock_guard g(mutex_);
        input_ = input;
        inChannels_ = channels;
        delay_ = delay;
        ring_.assign(kLoopFrames * static_cast<std::size_t>(channels), 0);
        ResetLocked();
    }
    void DetachInput() {
        std::lock_guard g(mutex_);
        input_ = nullptr;
        listening_ = false;
        ResetLocked();
    }
    void AttachOutput() { ChangeOutputs(+1); }
    void DetachOutput() { ChangeOutputs(-1); }

    // The input started: the delay line begins anew, `delay` frames of silence first.
    void Listen() {
        std::lock_guard g(mutex_);
        ResetLocked();
        listening_ = true;
        silence_ = delay_;
        ready_.store(delay_, std::memory_order_release);
    }
    // The input stopped or was reset: nothing reaches it until it starts again.
    void Deafen() {
        std::lock_guard g(mutex_);
        listening_ = false;
        ResetLocked();
    }

    // The output thread: `frames` frames played from `samples` (the output's `channels`), then
    // `silent` frames of silence.
    void Played(const std::uint8_t* samples, std::size_t frames, std::size_t silent, int channels);

    // An output is open: the input runs on what it plays.
    bool Driven() const { return outputs_.load(std::memory_order_acquire) > 0; }
    // Frames the input can take now. Only the input's thread takes, so this only grows
    // meanwhile.
    std::uint64_t Ready() const { return ready_.load(std::memory_order_acquire); }
    // The input's thread: the next `frames` frames (at most Ready()) into dst.
    void Take(std::uint8_t* dst, std::size_t frames) {
        std::lock_guard g(mutex_);
        const auto ch = static_cast<std::size_t>(inChannels_);
        std::size_t done = 0;
        const std::size_t quiet = static_cast<std::size_t>(std::min<std::uint64_t>(silence_, frames));
        std::memset(dst, 0, quiet * ch * 2);
        silence_ -= quiet;
        done = quiet;
        while (done < frames && count_ > 0) {
            const std::size_t n = std::min<std::size_t>({frames - done, count_, kLoopFrames - head_});
            std::memcpy(dst + done * ch * 2, ring_.data() + head_ * ch, n * ch * 2);
            head_ = (head_ + n) % kLoopFrames;
            count_ -= n;
            done += n;
        }
        if (done < frames) std::memset(dst + done * ch * 2, 0, (frames - done) * ch * 2);
        ready_.store(silence_ + count_, std::memory_order_release);
    }
    // Frames the output played that found no room, since the last call.
    std::uint64_t TakeOverflow() { return overflow_.exchange(0, std::memory_order_acq_rel); }

private:
    void ResetLocked() {
        head_ = count_ = 0;
        silence_ = 0;
        ready_.store(0, std::memory_order_release);
    }
    void ChangeOutputs(int by);

    mutable std::mutex mutex_;
    VirtualDevice* input_ = nullptr;
    int inChannels_ = 2;
    std::uint64_t delay_ = 0;
    bool listening_ = false;
    std::vector<std::int16_t> ring_; // kLoopFrames frames of the input's channels
    std::size_t head_ = 0, count_ = 0;
    std::uint64_t silence_ = 0; // frames of the delay still to come before the first played
    std::atomic<std::uint64_t> ready_{0};
    std::atomic<std::uint64_t> overflow_{0};
    std::atomic<int> outputs_{0};
};

class VirtualDevice final : public ZvWaveDevice {
public:
    VirtualDevice(Direction d, const ZvWaveFormat& format, std::atomic<bool>& inUse, bool fast,
                  std::vector<FaultItem> faults,
                  std::map<std::string, std::uint64_t>& programCounts, VirtualLoop* loop)
        : ZvWaveDevice(d, format), inUse_(inUse), fast_(fast), faults_(std::move(faults)),
          faultCounts_(faults_.size(), 0), programCounts_(programCounts), loop_(loop) {
        for (const auto& f : faults_)
            if (f.kind == FaultItem::NeverComplete && f.direction == d && f.nth < stallFrom_)
                stallFrom_ = f.nth;
    }

    ~VirtualDevice() override { CloseStream(); }

    // Opens the sample file and starts the clock. On failure the device is left unusable.
    int Begin(const std::string& path) {
        if (!path.empty()) {
            // Regular files only, and no open that waits: a fifo or a folder is refused.
            fd_ = OpenRegularFile(
                path, direction_ == Direction::In ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd_ < 0) {
                const int err = errno;
                SetLastError(err == kNotRegularFile ? 0 : err, std::string(DeviceName(direction_)) +
                                                                   ": cannot open " + path + ": " +
                                                                   FileErrorText(err));
                return kError;
            }
        }
        // One frame more than a chunk, so the tone can start in the middle of a frame.
        scratch_.assign(kChunkBytes + format_.blockAlign, 0);
        if (fd_ < 0 && !loop_) MakeTone();
        if (loop_ && direction_ == Direction::In)
            loop_->AttachInput(this, format_.channels, loopDelay_);
        if (loop_ && direction_ == Direction::Out) loop_->AttachOutput();
        thread_ = std::thread([this] { Run(); });
        return kOk;
    }

    void setLoopDelay(std::uint64_t frames) { loopDelay_ = frames; }

    void Poke() {
        {
            std::lock_guard g(lock_);
            ++pokes_;
        }
        wake_.notify_all();
    }

protected:
    // Counted under the lock, so the clock thread can tell that something changed while it was
    // copying without the lock (a notification then would otherwise be lost).
    int Kick() override {
        bool listen = false;
        {
            // A clock that ticks finds new buffers at its next step anyway: waking it for each one
            // would only cost a context switch per buffer.
            std::lock_guard g(lock_);
            // The caller's thread alone starts and stops a device, so listening_ needs no lock.
            listen = loop_ && direction_ == Direction::In && started_ && !listening_;
            if (ticking_ && !listen) return kOk;
        }
        if (listen) {
            listening_ = true;
            loop_->Listen();
        }
        Poke();
        return kOk;
    }
    void Halt(bool) override {
        {
            std::lock_guard g(lock_);
            // Silence from here on is meant, and samples after a new start are a new stream.
            playing_ = false;
            ForgetStarved();
            Flowing();
        }
        if (loop_ && direction_ == Direction::In && listening_) {
            listening_ = false;
            loop_->Deafen();
        }
        Poke();
    }

    void CloseStream() override {
        // Off the cable first: once this returns, the output's thread no longer wakes this one.
        if (loop_ && direction_ == Direction::In) loop_->DetachInput();
        if (loop_ && direction_ == Direction::Out && thread_.joinable()) loop_->DetachOutput();
        if (thread_.joinable()) {
            {
                std::lock_guard g(lock_);
                quit_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!released_) inUse_.store(false);
        released_ = true;
    }

    int InjectedFault(Call call) override {
        int rc = kOk;
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            const FaultItem& f = faults_[i];
            if (f.kind != FaultItem::DeviceCall || f.call != call || f.direction != direction_)
                continue;
            // A close ends the device, so closes are counted over the program's life.
            const std::uint64_t count =
                call == Call::Close ? ++programCounts_[f.text] : ++faultCounts_[i];
            if (rc == kOk && (f.nth == 0 || f.nth == count)) {
                rc = f.code;
                SetLastError(0, std::string(DeviceName(direction_)) + ": injected fault " + f.text);
            }
        }
        return rc;
    }

private:
    // The clock thread. It holds lock_ only while it links, copies and marks headers; reading
    // the input file, making the tone and writing the capture file happen without it.
    void Run() {
        using Clock = std::chrono::steady_clock;
        const std::size_t frameBytes = format_.blockAlign;
        const std::size_t chunkFrames = kChunkBytes / frameBytes;
        const auto tickFrames = static_cast<std::uint64_t>(
            std::chrono::duration<double>(kTick).count() * format_.samplesPerSec);
        bool clockRunning = false;
        Clock::time_point clockStart;
        std::uint64_t clockFrames = 0;

        std::unique_lock lk(lock_);
        while (!quit_) {
            // An input on the cable while an output is open runs on what the output plays.
            if (loop_ && direction_ == Direction::In && loop_->Driven()) {
                clockRunning = false;
                ticking_ = false;
                const std::uint64_t ready = loop_->Ready();
                if (!started_ || ready == 0 || (fast_ && !HasServable())) {
                    const std::uint64_t seen = pokes_;
                    wake_.wait(lk, [&] { return quit_ || pokes_ != seen; });
                    continue;
                }
                RecordStep(lk, static_cast<std::size_t>(std::min<std::uint64_t>(ready, chunkFrames)) *
                                   frameBytes);
                continue;
            }
            // A realtime output keeps its clock while it plays, so the time it runs dry is known.
            const bool active = direction_ == Direction::Out
                                    ? !paused_ && (HasServable() || (playing_ && !fast_))
                                    : started_ && (!fast_ || HasServable());
            if (!active) {
                clockRunning = false;
                ticking_ = false;
                wake_.wait(lk);
                continue;
            }
            std::size_t bytes = chunkFrames * frameBytes;
            if (!fast_) {
                const auto now = Clock::now();
                if (!clockRunning) {
                    clockStart = now;
                    clockFrames = 0;
                    clockRunning = true;
                }
                const double elapsed = std::chrono::duration<double>(now - clockStart).count();
                const auto due = static_cast<std::uint64_t>(elapsed * format_.samplesPerSec);
                // A step moves a tick's worth of samples, like a card's period: stepping as soon
                // as a frame or two is due would chase the clock a few frames at a time, a file
                // read and a lock per step, for as long as the device runs.
                const std::uint64_t step = std::min<std::uint64_t>(tickFrames, chunkFrames);
                if (due < clockFrames + step) {
                    ticking_ = true;
                    const auto stepDue =
                        clockStart +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            static_cast<double>(clockFrames + step) / format_.samplesPerSec));
                    wake_.wait_until(lk, std::min(stepDue, now + kTick));
                    continue;
                }
                const std::uint64_t frames =
                    std::min<std::uint64_t>(due - clockFrames, chunkFrames);
                clockFrames += frames;
                bytes = frames * frameBytes;
            }
            const std::uint64_t seen = pokes_;
            const bool progressed =
                direction_ == Direction::Out ? PlayStep(lk, bytes) : RecordStep(lk, bytes);
            if (fast_ && !progressed) wake_.wait(lk, [&] { return quit_ || pokes_ != seen; });
        }
    }

    bool PlayStep(std::unique_lock<ZvPiMutex>& lk, std::size_t bytes) {
        const std::size_t n = TakeOutput(scratch_.data(), bytes);
        if (n > 0) {
            Fed();
            playing_ = true;
        }
        // What a running realtime output plays while it is dry: silence, heard on the cable too.
        const std::size_t silent = !fast_ && playing_ && n < bytes ? bytes - n : 0;
        if (silent > 0) Starved(silent / format_.blockAlign);
        if ((n > 0 && fd_ >= 0) || (loop_ && (n > 0 || silent > 0))) {
            lk.unlock();
            if (fd_ >= 0) WriteAll(scratch_.data(), n);
            if (loop_)
                loop_->Played(scratch_.data(), n / format_.blockAlign, silent / format_.blockAlign,
                              format_.channels);
            lk.lock();
        }
        // Finished only now, so whoever sees a buffer done also finds it in the capture file.
        return CompleteFinished() || n > 0;
    }

    bool RecordStep(std::unique_lock<ZvPiMutex>& lk, std::size_t bytes) {
        if (loop_) Lost(loop_->TakeOverflow());
        if (fast_) bytes = std::min(bytes, QueuedBytes());
        std::size_t delivered = 0;
        if (bytes > 0) {
            const std::uint64_t offset = sourceBytes_;
            lk.unlock();
            Produce(offset, bytes);
            lk.lock();
            if (started_) {
                delivered = GiveInput(scratch_.data(), bytes);
                if (delivered > 0) Flowing();
                // Realtime input runs on whether or not a buffer was there to take it; what found
                // none is an overrun.
                if (!fast_ && delivered < bytes && !HoldsStalled())
                    Lost((bytes - delivered) / format_.blockAlign);
            }
            sourceBytes_ += fast_ ? delivered : bytes;
        }
        return CompleteFinished() || delivered > 0;
    }

    // Fills scratch_ with `bytes` input bytes starting at byte `offset` of the input stream.
    void Produce(std::uint64_t offset, std::size_t bytes) {
        std::uint8_t* out = scratch_.data();
        if (loop_) {
            // On the cable: what the output played, or silence while no output is open.
            if (loop_->Driven())
                loop_->Take(out, bytes / format_.blockAlign);
            else
                std::memset(out, 0, bytes);
            return;
        }
        if (fd_ >= 0) {
            std::size_t got = 0;
            while (got < bytes) {
                const ssize_t r =
                    ::pread(fd_, out + got, bytes - got, static_cast<off_t>(offset + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            std::memset(out + got, 0, bytes - got);
            return;
        }
        const std::size_t frameBytes = format_.blockAlign;
        const std::uint64_t firstFrame = offset / frameBytes;
        const std::size_t skip = static_cast<std::size_t>(offset % frameBytes);
        const std::size_t frames = (skip + bytes + frameBytes - 1) / frameBytes;
        for (int c = 0; c < format_.channels; ++c) {
            const std::vector<std::uint8_t>& period = tone_[static_cast<std::size_t>(c)];
            const std::size_t periodFrames = period.size() / 2;
            std::size_t at = static_cast<std::size_t>(firstFrame % periodFrames);
            for (std::size_t i = 0; i < frames; ++i) {
                out[i * frameBytes + c * 2] = period[2 * at];
                out[i * frameBytes + c * 2 + 1] = period[2 * at + 1];
                if (++at == periodFrames) at = 0;
            }
        }
        if (skip) std::memmove(out, out + skip, bytes);
    }

    // One whole period of each channel's tone, as little-endian samples: a tone of f Hz repeats
    // after rate / gcd(rate, f) frames, so the clock thread only copies.
    void MakeTone() {
        const auto rate = static_cast<std::uint64_t>(format_.samplesPerSec);
        for (int c = 0; c < format_.channels; ++c) {
            const double hz = c == 0 ? kLeftHz : kRightHz;
            const std::uint64_t frames = rate / std::gcd(rate, static_cast<std::uint64_t>(hz));
            std::vector<std::uint8_t>& period = tone_[static_cast<std::size_t>(c)];
            period.resize(2 * frames);
            for (std::uint64_t i = 0; i < frames; ++i) {
                // Phase reduced exactly first, so every period is the same.
                const double phase =
                    std::fmod(static_cast<double>(i) * hz, static_cast<double>(rate)) /
                    static_cast<double>(rate);
                const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(
                    std::lround(kToneLevel * std::sin(2 * std::numbers::pi * phase))));
                period[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
                period[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
            }
        }
    }

    void WriteAll(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return; // the capture is a test aid; a full disk just ends it
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    std::atomic<bool>& inUse_;
    bool released_ = false;
    const bool fast_;
    std::vector<FaultItem> faults_;
    std::vector<std::uint64_t> faultCounts_;
    std::map<std::string, std::uint64_t>& programCounts_;
    int fd_ = -1;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> tone_[2]; // one period of each channel's test tone
    std::uint64_t sourceBytes_ = 0;     // input bytes produced so far
    std::condition_variable_any wake_;
    bool quit_ = false;
    std::uint64_t pokes_ = 0; // guarded by lock_
    bool ticking_ = false;    // the clock runs and will step within a tick; under lock_
    bool playing_ = false;    // output: has played since its open, pause or reset; under lock_
    VirtualLoop* loop_;           // the cable, when TAVELOLITE_VIRTUAL_LOOPBACK is set
    std::uint64_t loopDelay_ = 0; // input: frames the cable delays
    bool listening_ = false;      // input: the cable delivers to it; the caller's thread only
    std::thread thread_;
};

void VirtualLoop::Played(const std::uint8_t* samples, std::size_t frames, std::size_t silent,
                         int channels) {
    std::lock_guard g(mutex_);
    if (!listening_ || !input_) return;
    const auto ic = static_cast<std::size_t>(inChannels_);
    const std::size_t total = frames + silent;
    const std::size_t room = kLoopFrames - count_;
    const std::size_t kept = std::min(total, room);
    overflow_.fetch_add(total - kept, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < kept; ++i) {
        std::int16_t* to = ring_.data() + ((head_ + count_ + i) % kLoopFrames) * ic;
        if (i >= frames) {
            std::fill(to, to + ic, std::int16_t{0});
            continue;
        }
        const std::uint8_t* from = samples + i * static_cast<std::size_t>(channels) * 2;
        for (std::size_t c = 0; c < ic; ++c) {
            // A mono input hears the left channel; a stereo input hears a mono output twice.
            const std::size_t src = std::min(c, static_cast<std::size_t>(channels) - 1);
            to[c] = static_cast<std::int16_t>(from[2 * src] | from[2 * src + 1] << 8);
        }
    }
    count_ += kept;
    ready_.store(silence_ + count_, std::memory_order_release);
    input_->Poke();
}

void VirtualLoop::ChangeOutputs(int by) {
    std::lock_guard g(mutex_);
    outputs_.fetch_add(by, std::memory_order_acq_rel);
    // The input's source changes (the cable, or silence of its own): it looks again.
    if (input_) input_->Poke();
}

class VirtualBackend final : public ZvWaveBackend {
public:
    const char* Name() const override { return "virtual"; }
    int DeviceCount(Direction d) override {
        // TAVELOLITE_VIRTUAL_DEVICES takes a device away, as a machine without one would.
        const std::string which = Env("TAVELOLITE_VIRTUAL_DEVICES");
        if (which.empty() || which == "both") return 1;
        return which == (d == Direction::In ? "in" : "out") ? 1 : 0;
    }
    int DefaultDevice(Direction) override { return 0; }

    int Caps(Direction d, int, DeviceCaps& caps) override {
        caps = DeviceCaps{};
        caps.productId = d == Direction::In ? 1 : 2;
        caps.driverVersion = 0x0100;
        caps.name = DeviceName(d);
        caps.channels = 2;
        for (int rate : kFlaggedRates)
            for (int ch : {1, 2})
                for (int bits : {8, 16}) caps.formats |= StandardFormatFlag(rate, ch, bits);
        return kOk;
    }

    int Open(Direction d, int, const ZvWaveFormat& format,
             std::unique_ptr<ZvWaveDevice>& device) override {
        const std::string pace = Env("TAVELOLITE_VIRTUAL_PACE");
        if (!pace.empty() && pace != "realtime" && pace != "fast") {
            SetLastError(0, "TAVELOLITE_VIRTUAL_PACE is realtime or fast, not \"" + pace + "\"");
            return kInvalidParameter;
        }
        const std::string faultText = Env("TAVELOLITE_VIRTUAL_FAULT");
        std::vector<FaultItem> faults;
        std::string error;
        if (!ParseFaults(faultText, faults, error)) {
            SetLastError(0, "TAVELOLITE_VIRTUAL_FAULT: " + error);
            return kInvalidParameter;
        }
        if (faultText != faultText_) {
            faultText_ = faultText;
            programCounts_.clear();
        }
        if (DeviceCount(d) == 0) {
            SetLastError(0, std::string("TAVELOLITE_VIRTUAL_DEVICES leaves no ") +
                                (d == Direction::In ? "input" : "output") + " device");
            return kBadDeviceId;
        }
        std::atomic<bool>& inUse = d == Direction::In ? inputOpen_ : outputOpen_;
        if (inUse.load()) return kAllocated;
        for (const FaultItem& f : faults) {
            if (f.kind != FaultItem::Open || f.direction != d) continue;
            if (++programCounts_[f.text] == f.nth || f.nth == 0) {
                SetLastError(0, std::string(DeviceName(d)) + ": injected fault " + f.text);
                return f.code;
            }
        }
        const std::string loopText = Env("TAVELOLITE_VIRTUAL_LOOPBACK");
        long long loopFrames = 0;
        if (!loopText.empty() && (!ParseNumber(Trim(loopText), loopFrames) || loopFrames < 0 ||
                                  loopFrames > kMaxLoopbackFrames)) {
            SetLastError(0, "TAVELOLITE_VIRTUAL_LOOPBACK is a whole number of frames from 0 to " +
                                std::to_string(kMaxLoopbackFrames) + ", not \"" + loopText +
                                "\"");
            return kInvalidParameter;
        }
        inUse.store(true);
        auto v = std::make_unique<VirtualDevice>(d, format, inUse, pace == "fast",
                                                 std::move(faults), programCounts_,
                                                 loopText.empty() ? nullptr : &loop_);
        v->setLoopDelay(static_cast<std::uint64_t>(loopFrames));
        const std::string path =
            Env(d == Direction::In ? "TAVELOLITE_VIRTUAL_INPUT" : "TAVELOLITE_VIRTUAL_OUTPUT");
        if (const int rc = v->Begin(path)) return rc; // the device's destructor frees the slot
        device = std::move(v);
        return kOk;
    }

private:
    VirtualLoop loop_;
    std::atomic<bool> inputOpen_{false};
    std::atomic<bool> outputOpen_{false};
    // Opens and closes of each fault item, since the fault setting last changed.
    std::string faultText_;
    std::map<std::string, std::uint64_t> programCounts_;
};

} // namespace

std::unique_ptr<ZvWaveBackend> MakeVirtualBackend() {
    return std::make_unique<VirtualBackend>();
}

} // namespace zvaudio::detail
