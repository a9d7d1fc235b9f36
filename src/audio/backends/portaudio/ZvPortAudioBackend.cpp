#include "audio/backends/portaudio/ZvPortAudioBackend.h"

#include "audio/ZvSampleConversion.h"
#include "util/ZvLateLibrary.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace zvaudio::detail {

namespace {

// Frames per callback. Fixed, so the carry-over and conversion buffers have a known size (the
// audio thread never allocates); small enough that a buffer of a few milliseconds still
// finishes on time.
constexpr unsigned long kFramesPerCallback = 256;

// PortAudio, and ALSA under it, loaded when the real devices are first asked for: the commands
// that never touch a device (info, set, create, mixdown) do without them and all they bring.
struct PortAudioApi {
    decltype(&Pa_GetErrorText) GetErrorText = nullptr;
    decltype(&Pa_GetLastHostErrorInfo) GetLastHostErrorInfo = nullptr;
    decltype(&Pa_GetHostApiInfo) GetHostApiInfo = nullptr;
    decltype(&Pa_HostApiTypeIdToHostApiIndex) HostApiTypeIdToHostApiIndex = nullptr;
    decltype(&Pa_GetDeviceInfo) GetDeviceInfo = nullptr;
    decltype(&Pa_OpenStream) OpenStream = nullptr;
    decltype(&Pa_GetStreamInfo) GetStreamInfo = nullptr;
    decltype(&Pa_CloseStream) CloseStream = nullptr;
    decltype(&Pa_StartStream) StartStream = nullptr;
    decltype(&Pa_StopStream) StopStream = nullptr;
    decltype(&Pa_AbortStream) AbortStream = nullptr;
    decltype(&Pa_Initialize) Initialize = nullptr;
    decltype(&Pa_GetDeviceCount) GetDeviceCount = nullptr;
    decltype(&Pa_Terminate) Terminate = nullptr;
    decltype(&Pa_GetDefaultInputDevice) GetDefaultInputDevice = nullptr;
    decltype(&Pa_GetDefaultOutputDevice) GetDefaultOutputDevice = nullptr;
    decltype(&Pa_GetVersion) GetVersion = nullptr;
    decltype(&snd_lib_error_set_handler) SetAlsaErrorHandler = nullptr;
    snd_config_t** AlsaConfig = nullptr;
    decltype(&snd_config_update) AlsaConfigUpdate = nullptr;
    decltype(&snd_config_search) AlsaConfigSearch = nullptr;
    decltype(&snd_config_search_definition) AlsaConfigSearchDefinition = nullptr;
    decltype(&snd_config_get_type) AlsaConfigGetType = nullptr;
    decltype(&snd_config_get_string) AlsaConfigGetString = nullptr;
    decltype(&snd_config_delete) AlsaConfigDelete = nullptr;
};

// The libraries' functions, or null with `why` when they cannot be loaded.
const PortAudioApi* LoadPortAudio(std::string* why) {
    static ZvLateLibrary portaudio("libportaudio.so.2");
    static ZvLateLibrary alsa("libasound.so.2");
    static PortAudioApi api;
    static const bool ok =
        portaudio.Open() && portaudio.Bind(api.GetErrorText, "Pa_GetErrorText") &&
        portaudio.Bind(api.GetLastHostErrorInfo, "Pa_GetLastHostErrorInfo") &&
        portaudio.Bind(api.GetHostApiInfo, "Pa_GetHostApiInfo") &&
        portaudio.Bind(api.HostApiTypeIdToHostApiIndex, "Pa_HostApiTypeIdToHostApiIndex") &&
        portaudio.Bind(api.GetDeviceInfo, "Pa_GetDeviceInfo") &&
        portaudio.Bind(api.OpenStream, "Pa_OpenStream") &&
        portaudio.Bind(api.GetStreamInfo, "Pa_GetStreamInfo") &&
        portaudio.Bind(api.CloseStream, "Pa_CloseStream") &&
        portaudio.Bind(api.StartStream, "Pa_StartStream") &&
        portaudio.Bind(api.StopStream, "Pa_StopStream") &&
        portaudio.Bind(api.AbortStream, "Pa_AbortStream") &&
        portaudio.Bind(api.Initialize, "Pa_Initialize") &&
        portaudio.Bind(api.GetDeviceCount, "Pa_GetDeviceCount") &&
        portaudio.Bind(api.Terminate, "Pa_Terminate") &&
        portaudio.Bind(api.GetDefaultInputDevice, "Pa_GetDefaultInputDevice") &&
        portaudio.Bind(api.GetDefaultOutputDevice, "Pa_GetDefaultOutputDevice") &&
        portaudio.Bind(api.GetVersion, "Pa_GetVersion") && alsa.Open() &&
        alsa.Bind(api.SetAlsaErrorHandler, "snd_lib_error_set_handler") &&
        alsa.Bind(api.AlsaConfig, "snd_config") &&
        alsa.Bind(api.AlsaConfigUpdate, "snd_config_update") &&
        alsa.Bind(api.AlsaConfigSearch, "snd_config_search") &&
        alsa.Bind(api.AlsaConfigSearchDefinition, "snd_config_search_definition") &&
        alsa.Bind(api.AlsaConfigGetType, "snd_config_get_type") &&
        alsa.Bind(api.AlsaConfigGetString, "snd_config_get_string") &&
        alsa.Bind(api.AlsaConfigDelete, "snd_config_delete");
    if (!ok && why) *why = portaudio.Error().empty() ? alsa.Error() : portaudio.Error();
    return ok ? &api : nullptr;
}

// Only once LoadPortAudio has succeeded: every use is behind a backend that loaded it.
const PortAudioApi& Pa() {
    return *LoadPortAudio(nullptr);
}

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

bool IsJackPcm(const char* name, int depth);

// Whether an ALSA PCM definition ends in the jack plugin: its own type, or its slave's, however
// deep (a `plug` over a `jack`, as distributions define pcm.jack).
bool PcmNodeIsJack(snd_config_t* node, int depth) {
    if (depth > 8) return false;
    const char* text = nullptr;
    if (Pa().AlsaConfigGetType(node) == SND_CONFIG_TYPE_STRING)
        return Pa().AlsaConfigGetString(node, &text) >= 0 && IsJackPcm(text, depth + 1);
    snd_config_t* field = nullptr;
    if (Pa().AlsaConfigSearch(node, "type", &field) >= 0 &&
        Pa().AlsaConfigGetString(field, &text) >= 0 && std::strcmp(text, "jack") == 0)
        return true;
    if (Pa().AlsaConfigSearch(node, "slave.pcm", &field) >= 0 ||
        Pa().AlsaConfigSearch(node, "slave", &field) >= 0)
        return PcmNodeIsJack(field, depth + 1);
    return false;
}

bool IsJackPcm(const char* name, int depth) {
    if (depth > 8 || Pa().AlsaConfigUpdate() < 0 || !*Pa().AlsaConfig) return false;
    snd_config_t* definition = nullptr;
    if (Pa().AlsaConfigSearchDefinition(*Pa().AlsaConfig, "pcm", name, &definition) < 0)
        return false;
    const bool jack = PcmNodeIsJack(definition, depth);
    Pa().AlsaConfigDelete(definition);
    return jack;
}

// Turns a PortAudio failure into a result code and records what the driver said.
int Fail(PaError e, const std::string& what) {
    int code = kError;
    int systemError = e;
    std::string text = Pa().GetErrorText(e);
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
        const PaHostErrorInfo* info = Pa().GetLastHostErrorInfo();
        if (info) {
            systemError = static_cast<int>(info->errorCode);
            const PaHostApiInfo* api =
                Pa().GetHostApiInfo(Pa().HostApiTypeIdToHostApiIndex(info->hostApiType));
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
    // jack: a device of PortAudio's JACK host API; floats: its samples are floats underneath.
    PortAudioDevice(Direction d, const ZvWaveFormat& format, bool jack, bool floats)
        : ZvWaveDevice(d, format), floats_(floats), mayWait_(!jack) {
        const std::size_t samples = kFramesPerCallback * format.channels;
        if (d == Direction::In && !mayWait_) carry_.resize(samples * 2);
        if (floats_) pcm_.resize(samples);
    }
    ~PortAudioDevice() override { CloseStream(); }

    int Begin(PaDeviceIndex index) {
        const PaDeviceInfo* info = Pa().GetDeviceInfo(index);
        if (!info) return kBadDeviceId;
        PaStreamParameters p{};
        p.device = index;
        p.channelCount = format_.channels;
        p.sampleFormat = floats_ ? paFloat32 : paInt16;
        p.suggestedLatency = direction_ == Direction::In ? info->defaultHighInputLatency
                                                         : info->defaultHighOutputLatency;
        const PaStreamParameters* in = direction_ == Direction::In ? &p : nullptr;
        const PaStreamParameters* out = direction_ == Direction::Out ? &p : nullptr;
        const double rate = format_.samplesPerSec;
        QuietStderr quiet;
        if (PaError e = Pa().OpenStream(&stream_, in, out, rate, kFramesPerCallback,
                                        paClipOff | paDitherOff, &Callback, this))
            return Fail(e, "open");
        // Trust but verify: a plugin that accepts any rate must not play at a different one.
        const PaStreamInfo* si = Pa().GetStreamInfo(stream_);
        if (!si || std::fabs(si->sampleRate - rate) > 0.5) {
            SetLastError(0, "PortAudio open: the device runs at " +
                                std::to_string(si ? si->sampleRate : 0.0) + " Hz, not " +
                                std::to_string(format_.samplesPerSec));
            Pa().CloseStream(stream_);
            stream_ = nullptr;
            return kBadFormat;
        }
        return kOk;
    }

protected:
    int Kick() override {
        {
            std::lock_guard g(lock_);
            if (direction_ == Direction::In && started_ && carried_ > 0) PassOnCarried();
            const bool run = direction_ == Direction::Out ? !paused_ && HasServable() : started_;
            if (!run) return kOk;
            if (running_) {
                room_.notify_all();
                return kOk;
            }
            halting_ = false;
        }
        timed_ = false; // no callback runs until the stream starts
        QuietStderr quiet;
        if (PaError e = Pa().StartStream(stream_)) return Fail(e, "start");
        running_ = true;
        return kOk;
    }

    void Halt(bool drain) override {
        {
            std::lock_guard g(lock_);
            // From here on the callback must not wait, and silence is meant.
            halting_ = true;
            playing_ = false;
            ForgetStarved();
            Flowing();
            if (!started_) carried_ = 0;
        }
        room_.notify_all();
        if (!running_) return;
        QuietStderr quiet;
        if (drain)
            Pa().StopStream(stream_);
        else
            Pa().AbortStream(stream_);
        running_ = false;
    }

    void CloseStream() override {
        if (!stream_) return;
        {
            std::lock_guard g(lock_);
            halting_ = true;
        }
        room_.notify_all();
        QuietStderr quiet;
        // Stopping (not aborting) lets the last samples taken from finished buffers play out.
        if (running_) Pa().StopStream(stream_);
        running_ = false;
        Pa().CloseStream(stream_);
        stream_ = nullptr;
    }

private:
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                        void* self) {
        static_cast<PortAudioDevice*>(self)->Serve(input, output, frames, time, flags);
        return paContinue;
    }

    // The audio thread: copies, converts, publishes finished headers and counts what is lost.
    void Serve(const void* input, void* output, unsigned long frames,
               const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags) {
        std::unique_lock lk(lock_);
        NoteHostGap(time, flags, frames);
        const std::size_t channels = format_.channels;
        if (!floats_) {
            const std::size_t bytes = frames * format_.blockAlign;
            if (direction_ == Direction::Out)
                ServeOutput(static_cast<std::uint8_t*>(output), bytes, lk);
            else if (input)
                ServeInput(static_cast<const std::uint8_t*>(input), bytes, lk);
            return;
        }
        // Floats go through pcm_ a callback's worth at a time.
        for (unsigned long done = 0; done < frames;) {
            const std::size_t n = std::min<unsigned long>(frames - done, kFramesPerCallback);
            auto* pcm = reinterpret_cast<std::uint8_t*>(pcm_.data());
            if (direction_ == Direction::Out) {
                ServeOutput(pcm, n * format_.blockAlign, lk);
                SamplesToFloats(pcm_.data(), static_cast<float*>(output) + done * channels,
                                n * channels);
            } else if (input) {
                SamplesFromFloats(static_cast<const float*>(input) + done * channels, pcm_.data(),
                                  n * channels);
                ServeInput(pcm, n * format_.blockAlign, lk);
            }
            done += n;
        }
    }

    void ServeOutput(std::uint8_t* out, std::size_t bytes, std::unique_lock<ZvPiMutex>& lk) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t n = paused_ || halting_ ? 0 : TakeOutput(out + pos, bytes - pos);
            if (n > 0) {
                Fed();
                playing_ = true;
            }
            pos += n;
            CompleteFinished();
            if (pos == bytes || !mayWait_ || paused_ || halting_) break;
            room_.wait(lk);
        }
        if (pos == bytes) return;
        std::memset(out + pos, 0, bytes - pos);
        if (playing_ && !paused_ && !halting_) Starved((bytes - pos) / format_.blockAlign);
    }

    void ServeInput(const std::uint8_t* in, std::size_t bytes, std::unique_lock<ZvPiMutex>& lk) {
        if (mayWait_) {
            std::size_t pos = 0;
            for (;;) {
                pos += GiveInput(in + pos, bytes - pos);
                CompleteFinished();
                if (pos == bytes || !started_ || halting_) break;
                room_.wait(lk);
            }
            if (pos > 0) Flowing();
            return;
        }
        // What an earlier callback could not place goes first; while it waits, new input
        // has nowhere to go.
        if (carried_ > 0) PassOnCarried();
        if (carried_ > 0 || !started_) {
            if (started_) Lost(bytes / format_.blockAlign);
            return;
        }
        const std::size_t n = GiveInput(in, bytes);
        if (n < bytes) {
            carried_ = std::min(bytes - n, carry_.size());
            std::memcpy(carry_.data(), in + n, carried_);
        }
        Flowing();
        CompleteFinished();
    }

    // With lock_ held: what the last callback could not place goes into the new buffers.
    void PassOnCarried() {
        const std::size_t n = GiveInput(carry_.data(), carried_);
        std::memmove(carry_.data(), carry_.data() + n, carried_ - n);
        carried_ -= n;
        CompleteFinished();
    }

    // The host's own overflow or underflow (ALSA's xruns): counted when the stream's clock
    // shows the samples missing, as the time between where this callback's samples should have
    // been and where they are. Not for JACK: there PortAudio raises both flags on every stream
    // whenever the server reports an xrun anywhere, and its stream time is the server's
    // estimate of the current time, which moves with the callback's scheduling by up to several
    // periods (measured under load: 178 flagged callbacks in 6 s, their "gaps" anywhere from -231
    // to 1227 frames, in recordings that missed nothing), so neither tells whether this
    // stream's samples are missing.
    void NoteHostGap(const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                     unsigned long frames) {
        if (!time || !mayWait_) return;
        const bool in = direction_ == Direction::In;
        const double t = in ? time->inputBufferAdcTime : time->outputBufferDacTime;
        const bool flagged = flags & (in ? paInputOverflow : paOutputUnderflow);
        if (flagged && timed_) {
            const double gap = (t - lastTime_) * format_.samplesPerSec - lastFrames_;
            if (gap >= frames / 2.0) Lost(static_cast<std::uint64_t>(std::llround(gap)));
        }
        lastTime_ = t;
        lastFrames_ = frames;
        timed_ = t > 0.0;
    }

    const bool floats_;  // the stream carries floats, converted here
    const bool mayWait_; // the callback may wait for a buffer (not inside a server's cycle)
    PaStream* stream_ = nullptr;
    bool running_ = false;         // started and not yet stopped; the caller's thread only
    bool halting_ = false;         // the stream is being stopped: the callback must not wait; lock_
    bool playing_ = false;         // output: has played since it started or was paused; lock_
    std::condition_variable_any room_; // a buffer was handed over, or the stream is stopping
    std::vector<std::uint8_t> carry_;
    std::size_t carried_ = 0;       // lock_
    std::vector<std::int16_t> pcm_; // float streams: a callback's worth of 16-bit samples
    // The audio thread's view of the stream's clock, for the host's gaps.
    double lastTime_ = 0.0;
    unsigned long lastFrames_ = 0;
    bool timed_ = false;
};

struct Listed {
    PaDeviceIndex index;
    int maxChannels;
    bool capsKnown = false;
    DeviceCaps caps;
};

// The host API's short name, for the device names.
std::string HostApiName(const PaHostApiInfo* api) {
    if (!api) return "?";
    switch (api->type) {
    case paALSA:
        return "ALSA";
    case paJACK:
        return "JACK";
    case paOSS:
        return "OSS";
    default:
        return api->name ? api->name : "?";
    }
}

class PortAudioBackend final : public ZvWaveBackend {
public:
    explicit PortAudioBackend(bool withJack) {
        std::string why;
        if (!LoadPortAudio(&why)) {
            loadError_ = "PortAudio could not be loaded: " + why;
            return;
        }
        Pa().SetAlsaErrorHandler(&QuietAlsa);
        QuietStderr quiet;
        initError_ = Pa().Initialize();
        if (initError_ != paNoError) return;
        const PaDeviceIndex count = Pa().GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa().GetDeviceInfo(i);
            if (!info || (!withJack && IsJack(i))) continue;
            if (info->maxInputChannels > 0)
                inputs_.push_back({i, info->maxInputChannels, false, {}});
            if (info->maxOutputChannels > 0)
                outputs_.push_back({i, info->maxOutputChannels, false, {}});
        }
    }

    ~PortAudioBackend() override {
        if (initError_ != paNoError) return;
        QuietStderr quiet;
        Pa().Terminate();
    }

    const char* Name() const override { return "portaudio"; }

    int DeviceCount(Direction d) override { return static_cast<int>(List(d).size()); }

    int DefaultDevice(Direction d) override {
        if (initError_ != paNoError) return -1;
        const PaDeviceIndex def =
            d == Direction::In ? Pa().GetDefaultInputDevice() : Pa().GetDefaultOutputDevice();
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
        if (!loadError_.empty()) {
            SetLastError(0, loadError_);
            return kNoDriver;
        }
        if (initError_ != paNoError) {
            Fail(initError_, "initialisation");
            return kNoDriver;
        }
        const PaDeviceIndex index = List(d)[static_cast<std::size_t>(id)].index;
        const bool jack = IsJack(index);
        auto p = std::make_unique<PortAudioDevice>(d, format, jack, jack || IsAlsaJack(index));
        if (const int rc = p->Begin(index)) return rc;
        device = std::move(p);
        return kOk;
    }

private:
    std::vector<Listed>& List(Direction d) { return d == Direction::In ? inputs_ : outputs_; }

    static bool IsJack(PaDeviceIndex index) {
        const PaDeviceInfo* info = Pa().GetDeviceInfo(index);
        const PaHostApiInfo* api = info ? Pa().GetHostApiInfo(info->hostApi) : nullptr;
        return api && api->type == paJACK;
    }

    // ALSA's jack plugin, reached through PortAudio's ALSA host API.
    static bool IsAlsaJack(PaDeviceIndex index) {
        const PaDeviceInfo* info = Pa().GetDeviceInfo(index);
        const PaHostApiInfo* api = info ? Pa().GetHostApiInfo(info->hostApi) : nullptr;
        return api && api->type == paALSA && info->name && IsJackPcm(info->name, 0);
    }

    // The standard formats, found by asking the device for each one.
    static DeviceCaps Ask(Direction d, const Listed& l) {
        DeviceCaps caps;
        const PaDeviceInfo* info = Pa().GetDeviceInfo(l.index);
        const PaHostApiInfo* api = info ? Pa().GetHostApiInfo(info->hostApi) : nullptr;
        caps.productId = api ? static_cast<std::uint16_t>(api->type) : 0;
        caps.driverVersion = static_cast<std::uint32_t>(Pa().GetVersion());
        caps.name = CutDeviceName(HostApiName(api) + ": " + (info ? info->name : ""));
        caps.channels = static_cast<std::uint16_t>(std::min(l.maxChannels, 2));
        if (api && api->type == paJACK && info)
            caps.fixedRate = static_cast<std::uint32_t>(std::lround(info->defaultSampleRate));
        QuietStderr quiet;
        for (int rate : kFlaggedRates)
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
        const PaError e = Pa().OpenStream(&s, d == Direction::In ? &p : nullptr,
                                          d == Direction::Out ? &p : nullptr, rate,
                                          kFramesPerCallback, paNoFlag, &Unused, nullptr);
        if (e != paNoError) return false;
        Pa().CloseStream(s);
        return true;
    }

    static int Unused(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void*) {
        return paComplete;
    }

    PaError initError_ = paNotInitialized;
    std::string loadError_; // the libraries could not be loaded
    std::vector<Listed> inputs_, outputs_;
};

} // namespace

std::unique_ptr<ZvWaveBackend> MakePortAudioBackend(bool withJack) {
    return std::make_unique<PortAudioBackend>(withJack);
}

} // namespace zvaudio::detail
