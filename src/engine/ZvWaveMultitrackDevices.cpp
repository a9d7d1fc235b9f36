// The engine's dealings with the sound devices that every pass shares: waiting for a device
// buffer, yielding, reporting device results, and copying recorded input into tracks.

#include "engine/ZvPass.h"
#include "engine/ZvWaveLibrary.h"
#include "engine/ZvWaveMultitrack.h"

#include <chrono>
#include <cstdio>

namespace {

// How long one yield may sleep when no device buffer changes (the host wakes earlier for a
// window event). Long enough that a pass waiting on its devices costs next to nothing.
constexpr int kYieldWaitMs = 20;

} // namespace

void ZvWaveMultitrack::YieldToWindowSystem() {
    host_->DoEvents();
    host_->WaitForActivity(kYieldWaitMs);
}

bool ZvWaveMultitrack::WaitForCallBack(const std::atomic<std::uint32_t>& CallBackBit, std::uint32_t cbFlag) {
    using clock = std::chrono::steady_clock;
    host_->setClockTicks(0);
    // The window's clock gives up after 25 to 30 seconds; before it runs (the device check at
    // start-up) only this limit holds: a second, plus twice what one buffer lasts.
    double bufferSeconds = 0.0;
    if (pass_ && sampleRate_ > 0) bufferSeconds = static_cast<double>(pass_->Q.FramesPerBuffer) / sampleRate_;
    const auto deadline = clock::now() + std::chrono::milliseconds(1000 + static_cast<int>(2000 * bufferSeconds));
    for (;;) {
        const std::uint32_t v = CallBackBit.load(std::memory_order_acquire);
        if (v == 0 || (v & cbFlag) == cbFlag || v == zvaudio::kHeaderPrepared) return true;
        if (host_->ClockTicks() > 5 || clock::now() > deadline) return false;
        YieldToWindowSystem();
    }
}

bool ZvWaveMultitrack::WaitForCallBackOld(const std::atomic<std::uint32_t>& CallBackBit, std::uint32_t cbFlag) {
    for (;;) {
        const std::uint32_t v = CallBackBit.load(std::memory_order_acquire);
        if (v == 0 || (v & cbFlag) == cbFlag || v == zvaudio::kHeaderPrepared) return true;
        YieldToWindowSystem();
    }
}

std::string ZvWaveMultitrack::AudioErrorText(int rc, const std::string& fcnName) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(zvaudio::LastSystemError()));
    return "Error In " + fcnName + ", rc= " + std::to_string(rc) + ", MSG= " + zvaudio::ResultText(rc) +
           ", LastDllError= " + hex + ", Source= " + zvaudio::LastErrorSource() + "\r\n";
}

bool ZvWaveMultitrack::AudioErrorHandler(int rc, const std::string& fcnName) {
    if (rc == 0) return true;
    host_->ShowMessage(AudioErrorText(rc, fcnName));
    return false;
}

bool ZvWaveMultitrack::AudioErrorHandlerQuiet(int rc, const std::string&) { return rc == 0; }

bool ZvWaveMultitrack::CopyInputToTracks(int n, const zvaudio::ZvWaveHeader& header) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    const LogicalBuffer& lb = p.Logical[n - 1];
    PhysicalBuffer& pb = p.Physical[lb.Block - 1];
    std::int16_t* frames = pb.Samples.data() + (lb.Start - 1);
    const auto* input = reinterpret_cast<const std::int16_t*>(header.data);
    // Never more than the logical buffer holds, whatever the device claims to have recorded.
    const int channels = recordMode_ == 2 ? 2 : 1;
    const auto samples = static_cast<std::int32_t>(
        std::min<std::uint32_t>(header.bytesRecorded, static_cast<std::uint32_t>(p.Q.FramesPerBuffer) * channels * 2) / 2);
    ZvWaveLibrary& lib = ZvWaveLibrary::Shared();
    bool ran = true;
    if (recordMode_ == 1)
        ran = lib.CopyFromMonoToZvWaveTrack(input, frames, samples, firstRecordTrack_, frameSize_);
    else if (recordMode_ == 2 && recordTrackCount_ == 1)
        ran = lib.CopyFromStereoToZvWaveTrack(input, frames, samples, firstRecordTrack_, frameSize_, 0);
    else if (recordMode_ == 2 && recordTrackCount_ == 2)
        ran = lib.CopyFromStereoToZvWaveTracks(input, frames, samples, firstRecordTrack_, secondRecordTrack_,
                                               frameSize_);
    if (!ran) libraryError_ = lib.LastError();
    return ran;
}
