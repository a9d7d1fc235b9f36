#include "audio/backends/portaudio/ZvPortAudioBackend.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace zvaudio::detail {

namespace {

// Frames per callback. Fixed, so the input's carry-over buffer has a known size; small enough
// that a buffer of a few milliseconds still finishes on time.
constexpr unsigned long kFramesPerCallback = 256;

// Points standard error at /dev/null for its lifetime (nested uses share one redirection).
class QuietStderr {
public:
    QuietStderr() {
        std::lock_guard g(mutex_);
        if (depth_++ > 0) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStderr() {
        std::lock_guard g(mutex_);
        if (--depth_ > 0 || saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    static inline std::mutex mutex_;
    static inline int depth_ = 0;
    static inline int saved_ = -1;
};

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Turns a PortAudio failure into a result code and records what the driver said.
int Fail(PaError e, const std::string& what) {
    int code = kError;
    int systemError = e;
    std::string text = Pa_GetErrorText(e);
    switch (e) {
    case paDeviceUnavailable:
        code = kAllocated;
        break;
    case paInvalidDevice:
        code = kBadDeviceId;
        break;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paBadIODeviceCombination:
        code = kBadFormat;
        break;
    case paInsufficientMemory:
        code = kNoMemory;
        break;
    case paUnanticipatedHostError: {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info) {
            systemError = static_cast<int>(info->errorCode);
            const PaHostApiInfo* api =
                Pa_GetHostApiInfo(Pa_HostApiTypeIdToHostApiIndex(info->hostApiType));
            text = std::string(api ? api->name : "host") + ": " +
                   (info->errorText ? info->errorText : "unknown error");
            // ALSA answers a device that another program holds with -EBUSY.
            if (systemError == -EBUSY || systemError == EBUSY) code = kAllocated;
        }
        break;
    }
    default:
        break;
    }
    SetLastError(systemError, "PortAudio " + what + ": " + text);
    return code;
}

class PortAudioDevice final : public ZvWaveDevice {
public:
    PortAudioDevice(Direction d, const ZvWaveFormat& format) : ZvWaveDevice(d, format) {
        if (d == Direction::In) carry_.resize(kFramesPerCallback * format.blockAlign);
    }
    ~PortAudioDevice() override { CloseStream(); }

    int Begin(PaDeviceIndex index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info) return kBadDeviceId;
        PaStreamParameters p{};
        p.device = index;
        p.channelCount = format_.channels;
        p.sampleFormat = paInt16;
        p.suggestedLatency = direction_ == Direction::In ? info->defaultHighInputLatency
                                                         : info->defaultHighOutputLatency;
        const PaStreamParameters* in = direction_ == Direction::In ? &p : nullptr;
        const PaStreamParameters* out = direction_ == Direction::Out ? &p : nullptr;
        const double rate = format_.samplesPerSec;
        QuietStderr quiet;
        PaStreamFlags flags = paClipOff | paDitherOff;
        // Priming from the callback: a stream that starts plays our samples first, not silence.
        if (direction_ == Direction::Out) flags |= paPrimeOutputBuffersUsingStreamCallback;
        if (PaError e =
                Pa_OpenStream(&stream_, in, out, rate, kFramesPerCallback, flags, &Callback, this))
            return Fail(e, "open");
        // Trust but verify: a plugin that accepts any rate must not play at a different one.
        const PaStreamInfo* si = Pa_GetStreamInfo(stream_);
        if (!si || std::fabs(si->sampleRate - rate) > 0.5) {
            SetLastError(0, "PortAudio open: the device runs at " +
                                std::to_string(si ? si->sampleRate : 0.0) + " Hz, not " +
                                std::to_string(format_.samplesPerSec));
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            return kBadFormat;
        }
        return kOk;
    }

protected:
    int Kick() override {
        bool needStart = false;
        {
            std::lock_guard g(lock_);
            if (direction_ == Direction::In && started_ && carried_ > 0) PassOnCarried();
            const bool work = direction_ == Direction::Out
                                  ? !paused_ && HasServable()
                                  : started_ && HasServable() && carried_ == 0;
            needStart = work && (!running_ || ended_);
        }
        if (!needStart) return kOk;
        QuietStderr quiet;
        if (running_) {
            // The callback finished the stream; it must be stopped before it can start again.
            Pa_StopStream(stream_);
            running_ = false;
        }
        {
            std::lock_guard g(lock_);
            ended_ = false;
        }
        if (PaError e = Pa_StartStream(stream_)) return Fail(e, "start");
        running_ = true;
        return kOk;
    }

    void Halt(bool drain) override {
        if (running_) {
            QuietStderr quiet;
            if (drain)
                Pa_StopStream(stream_);
            else
                Pa_AbortStream(stream_);
            running_ = false;
        }
        std::lock_guard g(lock_);
        ended_ = false;
        if (!started_) carried_ = 0;
    }

    void CloseStream() override {
        if (!stream_) return;
        QuietStderr quiet;
        // Stopping (not aborting) lets the last samples taken from finished buffers play out.
        if (running_) Pa_StopStream(stream_);
        running_ = false;
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

private:
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        return static_cast<PortAudioDevice*>(self)->Serve(
            static_cast<const std::uint8_t*>(input), static_cast<std::uint8_t*>(output), frames);
    }

    // The audio thread: copies, publishes finished headers, and decides whether to go on.
    int Serve(const std::uint8_t* in, std::uint8_t* out, unsigned long frames) {
        const std::size_t bytes = frames * format_.blockAlign;
        std::lock_guard g(lock_);
        if (direction_ == Direction::Out) {
            if (paused_ || ended_) {
                std::memset(out, 0, bytes);
                ended_ = true;
                return paComplete;
            }
            const std::size_t n = TakeOutput(out, bytes);
            std::memset(out + n, 0, bytes - n);
            CompleteFinished();
            if (HasServable()) return paContinue;
            ended_ = true;
            return paComplete;
        }
        if (!started_ || ended_) {
            ended_ = true;
            return paComplete;
        }
        if (!in) return paContinue; // no input this time (PortAudio's underflow); nothing to keep
        const std::size_t n = GiveInput(in, bytes);
        if (n < bytes) {
            carried_ = std::min(bytes - n, carry_.size());
            std::memcpy(carry_.data(), in + n, carried_);
        }
        CompleteFinished();
        if (HasServable() && carried_ == 0) return paContinue;
        ended_ = true;
        return paComplete;
    }

    // With lock_ held: what the last callback could not place goes into the new buffers.
    void PassOnCarried() {
        const std::size_t n = GiveInput(carry_.data(), carried_);
        std::memmove(carry_.data(), carry_.data() + n, carried_ - n);
        carried_ -= n;
        CompleteFinished();
    }

    PaStream* stream_ = nullptr;
    bool running_ = false; // started and not yet stopped; the caller's thread only
    bool ended_ = false;   // the callback finished the stream; under lock_
    std::vector<std::uint8_t> carry_;
    std::size_t carried_ = 0; // under lock_
};

struct Listed {
    PaDeviceIndex index;
    int maxChannels;
    bool capsKnown = false;
    DeviceCaps caps;
};

class PortAudioBackend final : public ZvWaveBackend {
public:
    PortAudioBackend() {
        snd_lib_error_set_handler(&QuietAlsa);
        QuietStderr quiet;
        initError_ = Pa_Initialize();
        if (initError_ != paNoError) return;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info) continue;
            if (info->maxInputChannels > 0)
                inputs_.push_back({i, info->maxInputChannels, false, {}});
            if (info->maxOutputChannels > 0)
                outputs_.push_back({i, info->maxOutputChannels, false, {}});
        }
    }

    ~PortAudioBackend() override {
        if (initError_ != paNoError) return;
        QuietStderr quiet;
        Pa_Terminate();
    }

    const char* Name() const override { return "portaudio"; }

    int DeviceCount(Direction d) override { return static_cast<int>(List(d).size()); }

    int DefaultDevice(Direction d) override {
        if (initError_ != paNoError) return -1;
        const PaDeviceIndex def =
            d == Direction::In ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        const auto& list = List(d);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].index == def) return static_cast<int>(i);
        return -1;
    }

    int Caps(Direction d, int id, DeviceCaps& caps) override {
        Listed& l = List(d)[static_cast<std::size_t>(id)];
        if (!l.capsKnown) {
            l.caps = Ask(d, l);
            l.capsKnown = true;
        }
        caps = l.caps;
        return kOk;
    }

    int Open(Direction d, int id, const ZvWaveFormat& format,
             std::unique_ptr<ZvWaveDevice>& device) override {
        if (initError_ != paNoError) {
            Fail(initError_, "initialisation");
            return kNoDriver;
        }
        auto p = std::make_unique<PortAudioDevice>(d, format);
        if (const int rc = p->Begin(List(d)[static_cast<std::size_t>(id)].index)) return rc;
        device = std::move(p);
        return kOk;
    }

private:
    std::vector<Listed>& List(Direction d) { return d == Direction::In ? inputs_ : outputs_; }

    // The standard formats, found by asking the device for each one.
    static DeviceCaps Ask(Direction d, const Listed& l) {
        DeviceCaps caps;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(l.index);
        const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        caps.productId = api ? static_cast<std::uint16_t>(api->type) : 0;
        caps.driverVersion = static_cast<std::uint32_t>(Pa_GetVersion());
        caps.name = CutDeviceName(info ? info->name : "");
        caps.channels = static_cast<std::uint16_t>(std::min(l.maxChannels, 2));
        QuietStderr quiet;
        for (int rate : {11025, 22050, 44100})
            for (int ch = 1; ch <= caps.channels; ++ch)
                for (int bits : {8, 16})
                    if (Opens(d, l.index, ch, bits == 8 ? paUInt8 : paInt16, rate))
                        caps.formats |= StandardFormatFlag(rate, ch, bits);
        return caps;
    }

    // A stream opened and closed is the question, not Pa_IsFormatSupported: the format check
    // leaves the buffer size to the driver, and a driver without limits (ALSA's null PCM under
    // a file PCM) then sets up buffers of hundreds of megabytes for nothing.
    static bool Opens(Direction d, PaDeviceIndex index, int channels, PaSampleFormat format,
                      int rate) {
        PaStreamParameters p{};
        p.device = index;
        p.channelCount = channels;
        p.sampleFormat = format;
        p.suggestedLatency = 0.1;
        PaStream* s = nullptr;
        const PaError e =
            Pa_OpenStream(&s, d == Direction::In ? &p : nullptr, d == Direction::Out ? &p : nullptr,
                          rate, kFramesPerCallback, paNoFlag, &Unused, nullptr);
        if (e != paNoError) return false;
        Pa_CloseStream(s);
        return true;
    }

    static int Unused(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void*) {
        return paComplete;
    }

    PaError initError_ = paNotInitialized;
    std::vector<Listed> inputs_, outputs_;
};

} // namespace

std::unique_ptr<ZvWaveBackend> MakePortAudioBackend() {
    return std::make_unique<PortAudioBackend>();
}

} // namespace zvaudio::detail
