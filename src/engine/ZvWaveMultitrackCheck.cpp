// The device check: can the chosen input record, the chosen output play, and both run at once.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

using namespace zvaudio;

int ZvWaveMultitrack::CheckFullDuplex(ZvProgressDisplay* pDisplay, ZvDeviceCheckResults& r) {
    StepDisplay(pDisplay);
    waveCodec = 1;
    const int channels = recordMode_ == 1 ? 1 : 2;
    // A device that runs at one rate only (a sound server) is tried at that rate: at any other
    // it would fail, though every recording at its rate works.
    int rate = WaveInFixedRate(waveInDeviceId_);
    if (rate == 0) rate = WaveOutFixedRate(waveOutDeviceId_);
    const bool serverRate = rate > 0;
    if (serverRate) setSampleRate(rate);
    if (!serverRate) rate = sampleRate_;
    BeginPass(channels, 0);
    ZvPass& p = *pass_;
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    const int bytes = p.Q.DeviceBufferBytes;
    const ZvWaveFormat format = Pcm16Format(channels, rate);
    p.OutBuffers.Make(n);
    p.InBuffers.Make(n);
    r = ZvDeviceCheckResults{};
    r.SampleRate = rate;
    r.ServerRate = serverRate;

    auto releaseOut = [&] {
        for (int d = 1; d <= n; ++d) {
            if (!p.OutBuffers.Allocated(d)) continue;
            StepDisplay(pDisplay);
            p.OutBuffers.Free(d);
        }
    };
    auto releaseIn = [&] {
        for (int d = 1; d <= n; ++d) {
            if (!p.InBuffers.Allocated(d)) continue;
            StepDisplay(pDisplay);
            p.InBuffers.Free(d);
        }
    };
    // Prepares every output buffer; false when one cannot be (give-up says whether a wait gave up).
    auto prepareOut = [&](bool& gaveUp) {
        for (int d = 1; d <= n; ++d) {
            StepDisplay(pDisplay);
            p.OutBuffers.Allocate(d, bytes);
            if (!AudioErrorHandlerQuiet(WaveOutPrepareHeader(p.Out, &p.OutBuffers.Header(d)), "waveOutPrepareHeader"))
                return false;
            if (!WaitForCallBack(p.OutBuffers.Header(d).flags, kHeaderPrepared)) {
                gaveUp = true;
                return false;
            }
        }
        return true;
    };
    auto prepareAndAddIn = [&] {
        for (int d = 1; d <= n; ++d) {
            StepDisplay(pDisplay);
            p.InBuffers.Allocate(d, bytes);
            ZvWaveHeader& h = p.InBuffers.Header(d);
            if (!AudioErrorHandlerQuiet(WaveInPrepareHeader(p.In, &h), "waveInPrepareHeader" + std::to_string(d)))
                return false;
            if (!WaitForCallBack(h.flags, kHeaderPrepared)) return false;
            if (!AudioErrorHandlerQuiet(WaveInAddBuffer(p.In, &h), "waveInAddBuffer" + std::to_string(d)))
                return false;
            if (!WaitForCallBack(h.flags, kHeaderPrepared)) return false;
        }
        return true;
    };
    auto closeIn = [&] {
        StepDisplay(pDisplay);
        WaveInStop(p.In);
        WaveInReset(p.In);
        for (int d = 1; d <= n; ++d) {
            StepDisplay(pDisplay);
            WaveInUnprepareHeader(p.In, &p.InBuffers.Header(d));
        }
        StepDisplay(pDisplay);
        const int rc = WaveInClose(p.In);
        if (rc == 0) p.In = {};
        return rc;
    };

    // Everything a failure leads to: both devices closed and every buffer released.
    auto finalCleanUp = [&] {
        if (p.Out) {
            // Whatever the device still holds is handed back first: a device that never
            // finishes a buffer would otherwise keep the waits below giving up, for ever.
            WaveOutReset(p.Out);
            for (int d = 1; d <= n; ++d) {
                StepDisplay(pDisplay);
                WaveOutUnprepareHeader(p.Out, &p.OutBuffers.Header(d));
                if (!WaitForCallBack(p.OutBuffers.Header(d).flags, kHeaderDone)) r.FullDuplexUsable = false;
            }
            StepDisplay(pDisplay);
            if (WaveOutClose(p.Out) == 0) p.Out = {};
        }
        releaseOut();
        if (p.In) {
            StepDisplay(pDisplay);
            WaveInStop(p.In);
            StepDisplay(pDisplay);
            WaveInReset(p.In);
            for (int d = 1; d <= n; ++d) {
                StepDisplay(pDisplay);
                WaveInUnprepareHeader(p.In, &p.InBuffers.Header(d));
            }
            if (WaveInClose(p.In) == 0) p.In = {};
        }
        releaseIn();
        StepDisplay(pDisplay);
        YieldToWindowSystem();
        EndPass();
        return 0;
    };

    // Output: open, prepare, play one buffer of silence.
    StepDisplay(pDisplay);
    if (AudioErrorHandlerQuiet(WaveOutOpen(p.Out, waveOutDeviceId_, format), "waveOutOpen")) {
        PlayDeviceFree = false;
        bool gaveUp = false;
        if (prepareOut(gaveUp)) {
            StepDisplay(pDisplay);
            r.OutputUsable = AudioErrorHandler(WaveOutWrite(p.Out, &p.OutBuffers.Header(1)), "waveOutWrite1");
        } else if (gaveUp) {
            r.OutputUsable = false;
            return finalCleanUp();
        }
        for (int d = 1; d <= n; ++d) {
            StepDisplay(pDisplay);
            WaveOutUnprepareHeader(p.Out, &p.OutBuffers.Header(d));
            if (!WaitForCallBack(p.OutBuffers.Header(d).flags, kHeaderDone)) {
                r.OutputUsable = false;
                return finalCleanUp();
            }
        }
        StepDisplay(pDisplay);
        if (WaveOutClose(p.Out) == 0) p.Out = {};
        releaseOut();
    }

    // Input: open, hand over every buffer, start.
    StepDisplay(pDisplay);
    if (!AudioErrorHandlerQuiet(WaveInOpen(p.In, waveInDeviceId_, format), "WaveInOpen")) return finalCleanUp();
    if (!prepareAndAddIn()) return finalCleanUp();
    StepDisplay(pDisplay);
    if (!AudioErrorHandler(WaveInStart(p.In), "waveInStart")) return finalCleanUp();
    r.InputUsable = true;
    closeIn();
    releaseIn();

    // Both at once: the output paused with a buffer, the input started, then the output let go.
    StepDisplay(pDisplay);
    if (!AudioErrorHandlerQuiet(WaveOutOpen(p.Out, waveOutDeviceId_, format), "waveOutOpen")) return finalCleanUp();
    PlayDeviceFree = false;
    bool gaveUp = false;
    if (!prepareOut(gaveUp)) return finalCleanUp();
    StepDisplay(pDisplay);
    WaveOutPause(p.Out);
    StepDisplay(pDisplay);
    if (!AudioErrorHandler(WaveOutWrite(p.Out, &p.OutBuffers.Header(1)), "waveOutWrite1")) return finalCleanUp();
    StepDisplay(pDisplay);
    if (!AudioErrorHandlerQuiet(WaveInOpen(p.In, waveInDeviceId_, format), "WaveInOpen")) return finalCleanUp();
    if (!prepareAndAddIn()) return finalCleanUp();
    StepDisplay(pDisplay);
    if (!AudioErrorHandler(WaveInStart(p.In), "waveInStart")) return finalCleanUp();
    StepDisplay(pDisplay);
    if (!AudioErrorHandler(WaveOutRestart(p.Out), "waveOutRestart")) return finalCleanUp();
    for (int d = 1; d <= n; ++d) {
        StepDisplay(pDisplay);
        WaveOutUnprepareHeader(p.Out, &p.OutBuffers.Header(d));
        if (!WaitForCallBack(p.OutBuffers.Header(d).flags, kHeaderDone)) return finalCleanUp();
    }
    StepDisplay(pDisplay);
    if (WaveOutClose(p.Out) == 0) p.Out = {};
    releaseOut();
    if (!AudioErrorHandler(closeIn(), "waveInClose")) return finalCleanUp();
    releaseIn();
    r.FullDuplexUsable = true;
    YieldToWindowSystem();
    EndPass();
    return 0;
}
