// The engine's dealings with the sound devices that every pass shares: waiting for a device
// buffer, yielding, reporting device results, and copying recorded input into tracks.

#include "engine/ZvPass.h"
#include "engine/ZvWaveLibrary.h"
#include "engine/ZvWaveMultitrack.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// How long one yield may sleep when no device buffer changes (the host wakes earlier for a
// window event). Long enough that a pass waiting on its devices costs next to nothing.
constexpr int kYieldWaitMs = 20;

// Seconds as a message shows them: never 0.00 for something that was lost.
std::string LostSeconds(std::uint64_t frames, int sampleRate) {
    char text[32];
    const double s =
        std::ceil(static_cast<double>(frames) * 100.0 / std::max(sampleRate, 1)) / 100.0;
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

std::string Dropouts(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " dropout" : " dropouts");
}

} // namespace

void ZvWaveMultitrack::YieldToWindowSystem() {
    host_->DoEvents();
    host_->WaitForActivity(kYieldWaitMs);
}

void ZvWaveMultitrack::PassYield(bool more) {
    host_->DoEvents();
    if (more) return;
    if (pass_ && (pass_->InBuffers.Finished() != 0 || pass_->OutBuffers.Finished() != 0)) return;
    host_->WaitForActivity(kYieldWaitMs);
}

bool ZvWaveMultitrack::DeviceStalled() {
    if (!pass_) return false;
    ZvPass& p = *pass_;
    const bool in = p.InBuffers.Stalled();
    if (!in && !p.OutBuffers.Stalled()) return false;
    std::string name;
    if (in) {
        zvaudio::ZvWaveInCaps caps;
        if (zvaudio::WaveInGetDevCaps(waveInDeviceId_, caps) == 0) name = caps.name;
    } else {
        zvaudio::ZvWaveOutCaps caps;
        if (zvaudio::WaveOutGetDevCaps(waveOutDeviceId_, caps) == 0) name = caps.name;
    }
    passDevices_.StalledDevice =
        name.empty() ? std::to_string(in ? waveInDeviceId_ : waveOutDeviceId_) : name;
    passDevices_.StalledInput = in;
    passDevices_.StallSeconds = in ? p.InBuffers.StallSeconds() : p.OutBuffers.StallSeconds();
    return true;
}

void ZvWaveMultitrack::ReadDropouts() {
    if (!pass_) return;
    passDevices_.SampleRate = sampleRate_;
    if (pass_->In) zvaudio::WaveInGetDropouts(pass_->In, passDevices_.Input);
    if (pass_->Out) zvaudio::WaveOutGetDropouts(pass_->Out, passDevices_.Output);
}

std::string ZvWaveMultitrack::DropoutText(const std::string& passName) const {
    const ZvPassDevices& d = passDevices_;
    if (!d.Lost()) return "";
    std::vector<std::string> parts;
    // Both devices of an overdub count the same cycles of one server: the one that ran longer
    // saw them all.
    const zvaudio::ZvWaveDropouts& server =
        d.Input.serverCycles >= d.Output.serverCycles ? d.Input : d.Output;
    if (server.serverCycles > 0)
        parts.push_back("the sound server dropped " + std::to_string(server.serverCycles) +
                        (server.serverCycles == 1 ? " cycle (" : " cycles (") +
                        LostSeconds(server.serverFrames, d.SampleRate) + ")");
    if (d.Input.count > 0)
        parts.push_back(LostSeconds(d.Input.frames, d.SampleRate) + " of input were lost in " +
                        Dropouts(d.Input.count));
    if (d.Unplaced.count > 0)
        parts.push_back(LostSeconds(d.Unplaced.frames, d.SampleRate) +
                        " of input were dropped in " + Dropouts(d.Unplaced.count) +
                        " because the recording could not be read in time");
    if (d.Output.count > 0)
        parts.push_back(LostSeconds(d.Output.frames, d.SampleRate) + " of output went silent in " +
                        Dropouts(d.Output.count));
    std::string text = passName + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? ", and " : ", ") + parts[i];
    const bool own = d.Input.count > 0 || d.Output.count > 0 || d.Unplaced.count > 0;
    // A server that already runs with realtime priority drops cycles when they are too short
    // for what the machine does in them.
    const std::string serverAdvice = server.serverRealtime
                                         ? "a longer period (buffer size) of the sound server"
                                         : "a sound server running with realtime priority";
    if (!own) {
        std::string advice = serverAdvice;
        advice[0] = 'A';
        return text + ". " + advice + " may prevent this.";
    }
    if (server.serverCycles == 0)
        return text + ". A longer time slice or more buffers (Options) may prevent this.";
    return text + ". A longer time slice or more buffers (Options), and " + serverAdvice +
           ", may prevent this.";
}

std::string ZvWaveMultitrack::DeviceRateProblem(bool input, bool output) const {
    for (const bool in : {true, false}) {
        if (!(in ? input : output)) continue;
        const int rate = in ? zvaudio::WaveInFixedRate(waveInDeviceId_)
                            : zvaudio::WaveOutFixedRate(waveOutDeviceId_);
        if (rate == 0 || rate == sampleRate_) continue;
        const char* done = input && output ? "overdubbed" : input ? "recorded" : "played";
        return "the recording's sample rate is " + std::to_string(sampleRate_) +
               " Hz, but the sound server runs at " + std::to_string(rate) +
               " Hz. Only a recording at " + std::to_string(rate) + " Hz can be " + done +
               " through it.";
    }
    return "";
}

std::string ZvWaveMultitrack::StallText(const std::string& passName) const {
    const ZvPassDevices& d = passDevices_;
    if (d.StalledDevice.empty()) return "";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds,
                  d.StallSeconds == std::floor(d.StallSeconds) ? "%.0f" : "%.1f", d.StallSeconds);
    return passName + " stopped: the " + (d.StalledInput ? "input" : "output") + " device \"" +
           d.StalledDevice + "\" has " + (d.StalledInput ? "delivered" : "played") +
           " nothing for " + seconds + " seconds.";
}

bool ZvWaveMultitrack::WaitForCallBack(const std::atomic<std::uint32_t>& CallBackBit,
                                       std::uint32_t cbFlag) {
    using clock = std::chrono::steady_clock;
    host_->setClockTicks(0);
    // The window's clock gives up after 25 to 30 seconds; before it runs (the device check at
    // start-up) only this limit holds: a second, plus twice what one buffer lasts.
    double bufferSeconds = 0.0;
    if (pass_ && sampleRate_ > 0)
        bufferSeconds = static_cast<double>(pass_->Q.FramesPerBuffer) / sampleRate_;
    const auto deadline =
        clock::now() + std::chrono::milliseconds(1000 + static_cast<int>(2000 * bufferSeconds));
    for (;;) {
        const std::uint32_t v = CallBackBit.load(std::memory_order_acquire);
        if (v == 0 || (v & cbFlag) == cbFlag || v == zvaudio::kHeaderPrepared) return true;
        if (host_->ClockTicks() > 5 || clock::now() > deadline) return false;
        YieldToWindowSystem();
    }
}

bool ZvWaveMultitrack::WaitForCallBackOld(const std::atomic<std::uint32_t>& CallBackBit,
                                          std::uint32_t cbFlag) {
    for (;;) {
        const std::uint32_t v = CallBackBit.load(std::memory_order_acquire);
        if (v == 0 || (v & cbFlag) == cbFlag || v == zvaudio::kHeaderPrepared) return true;
        YieldToWindowSystem();
    }
}

std::string ZvWaveMultitrack::AudioErrorText(int rc, const std::string& fcnName) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(zvaudio::LastSystemError()));
    return "Error In " + fcnName + ", rc= " + std::to_string(rc) +
           ", MSG= " + zvaudio::ResultText(rc) + ", LastDllError= " + hex +
           ", Source= " + zvaudio::LastErrorSource() + "\r\n";
}

bool ZvWaveMultitrack::AudioErrorHandler(int rc, const std::string& fcnName) {
    if (rc == 0) return true;
    host_->ShowMessage(AudioErrorText(rc, fcnName));
    return false;
}

bool ZvWaveMultitrack::AudioErrorHandlerQuiet(int rc, const std::string&) {
    return rc == 0;
}

bool ZvWaveMultitrack::CopyInputToTracks(int n, const zvaudio::ZvWaveHeader& header,
                                         bool& filled) {
    filled = false;
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    const LogicalBuffer& lb = p.Logical[n - 1];
    std::int16_t* frames = p.Physical[lb.Block - 1].Samples.data() + (lb.Start - 1);
    const int channels = recordMode_ == 2 ? 2 : 1;
    const int bufferFrames = p.Q.FramesPerBuffer;
    const auto* input = reinterpret_cast<const std::int16_t*>(header.data);
    // Never more than the logical buffer holds, whatever the device claims to have recorded.
    int inFrames = static_cast<int>(
        std::min<std::uint32_t>(header.bytesRecorded,
                                static_cast<std::uint32_t>(bufferFrames) * channels * 2) /
        (2 * channels));
    ZvWaveLibrary& lib = ZvWaveLibrary::Shared();
    // `count` frames of input into the record tracks from frame `at` of the logical buffer.
    const auto copy = [&](const std::int16_t* from, int at, int count) {
        if (count <= 0) return true;
        std::int16_t* to = frames + static_cast<std::ptrdiff_t>(at) * frameSize_;
        const std::int32_t samples = count * channels;
        bool ran = true;
        if (recordMode_ == 1)
            ran = lib.CopyFromMonoToZvWaveTrack(from, to, samples, firstRecordTrack_, frameSize_);
        else if (recordMode_ == 2 && recordTrackCount_ == 1)
            ran = lib.CopyFromStereoToZvWaveTrack(from, to, samples, firstRecordTrack_,
                                                  frameSize_, 0);
        else if (recordMode_ == 2 && recordTrackCount_ == 2)
            ran = lib.CopyFromStereoToZvWaveTracks(from, to, samples, firstRecordTrack_,
                                                   secondRecordTrack_, frameSize_);
        if (!ran) libraryError_ = lib.LastError();
        return ran;
    };
    // Without a round trip (or once its frames are behind, on a buffer boundary) each input
    // buffer is its logical buffer's input, straight in.
    if (p.InputSkip == 0 && p.CarryFrames == 0) {
        filled = true;
        return copy(input, 0, inFrames);
    }
    const auto drop = static_cast<int>(std::min<std::int64_t>(p.InputSkip, inFrames));
    p.InputSkip -= drop;
    input += static_cast<std::ptrdiff_t>(drop) * channels;
    inFrames -= drop;
    const std::size_t frameSamples = static_cast<std::size_t>(channels);
    if (p.CarryFrames + inFrames < bufferFrames) {
        std::copy_n(input, static_cast<std::size_t>(inFrames) * frameSamples,
                    p.InputCarry.begin() + static_cast<std::ptrdiff_t>(p.CarryFrames * channels));
        p.CarryFrames += inFrames;
        return true;
    }
    // What was carried, then the start of this buffer, fill n; the rest waits for the next.
    const int fromInput = bufferFrames - p.CarryFrames;
    if (!copy(p.InputCarry.data(), 0, p.CarryFrames) ||
        !copy(input, p.CarryFrames, fromInput))
        return false;
    p.CarryFrames = inFrames - fromInput;
    std::copy_n(input + static_cast<std::ptrdiff_t>(fromInput) * channels,
                static_cast<std::size_t>(p.CarryFrames) * frameSamples, p.InputCarry.begin());
    filled = true;
    return true;
}
