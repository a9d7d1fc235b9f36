// The round-trip measurement: the test signal through the output while the input records,
// started exactly as an overdub starts its devices, so the round trip found is the one an
// overdub meets. It opens no recording.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>

using namespace zvaudio;

ZvRoundTrip ZvWaveMultitrack::MeasureRoundTrip() {
    ResetPassState();
    ZvRoundTrip result;
    result.SampleRate = sampleRate_;
    // Stereo, unless one of the devices has a single channel: the signal goes out on every
    // channel, and the input channel that hears it best counts.
    ZvWaveInCaps inCaps;
    ZvWaveOutCaps outCaps;
    const bool mono = (WaveInGetDevCaps(waveInDeviceId_, inCaps) == kOk && inCaps.channels == 1) ||
                      (WaveOutGetDevCaps(waveOutDeviceId_, outCaps) == kOk && outCaps.channels == 1);
    const int channels = mono ? 1 : 2;
    BeginPass(channels, 0);
    ZvPass& p = *pass_;
    if (!p.StartProblem.empty()) {
        RefusePass("Cannot measure the round trip: ", p.StartProblem);
        return result;
    }
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.OutBuffers.Make(n);
    p.InBuffers.Make(n);
    const std::vector<std::int16_t> signal = RoundTripSignal(sampleRate_);
    // Whole buffers of it; the input needs as many frames as the output plays.
    const auto frames = static_cast<std::size_t>(p.Q.FramesPerBuffer);
    const std::size_t total = (signal.size() + frames - 1) / frames * frames;
    std::vector<std::int16_t> heard;
    heard.reserve(total * static_cast<std::size_t>(channels));

    const ZvWaveFormat format = Pcm16Format(channels, sampleRate_);
    if (!AudioErrorHandler(WaveOutOpen(p.Out, waveOutDeviceId_, format), "waveOutOpen")) {
        EndPass();
        Stopped = true;
        return result;
    }
    PlayDeviceFree = false;
    auto errorEnd = [&] {
        Stopped = true;
        ReadDropouts();
        p.CloseOutput();
        if (p.In) WaveInStop(p.In);
        p.CloseInput();
        Interrupted = true;
        FinishDevicePass("Measurement", false, false);
        return result;
    };
    if (!PrepareOutputBuffers()) return errorEnd();
    if (!AudioErrorHandler(WaveInOpen(p.In, waveInDeviceId_, format), "WaveInOpen"))
        return errorEnd();
    if (!QueueInputBuffers()) return errorEnd();

    std::size_t fed = 0;
    const auto feed = [&] {
        const int d = p.OutBuffers.NextFree();
        if (d == 0 || fed >= total) return StepResult::Idle;
        p.OutBuffers.Issue();
        ZvWaveHeader& h = p.OutBuffers.Header(d);
        h.user = 0;
        auto* out = reinterpret_cast<std::int16_t*>(h.data);
        for (std::size_t i = 0; i < frames; ++i, ++fed)
            std::fill_n(out + i * channels, channels, fed < signal.size() ? signal[fed] : 0);
        h.bufferLength = static_cast<std::uint32_t>(frames * channels * 2);
        if (!AudioErrorHandler(WaveOutWrite(p.Out, &h), "waveOutWrite" + std::to_string(d)))
            return StepResult::DeviceError;
        return StepResult::Worked;
    };
    const auto collectOutput = [&] {
        if (p.OutBuffers.Finished() == 0) return StepResult::Idle;
        p.OutBuffers.Collect();
        return StepResult::Worked;
    };
    bool inputDone = false;
    const auto collectInput = [&] {
        const int o = inputDone ? 0 : p.InBuffers.Finished();
        if (o == 0) return StepResult::Idle;
        const ZvWaveHeader& h = p.InBuffers.Header(o);
        const std::size_t want = total * channels - heard.size();
        const auto* in = reinterpret_cast<const std::int16_t*>(h.data);
        heard.insert(heard.end(), in, in + std::min<std::size_t>(h.bytesRecorded / 2, want));
        p.InBuffers.Collect();
        if (heard.size() >= total * channels) {
            inputDone = true;
            WaveInStop(p.In);
            p.InBuffers.Unwatch();
            return StepResult::Worked;
        }
        if (const int d = p.InBuffers.NextFree()) {
            p.InBuffers.Issue();
            ZvWaveHeader& back = p.InBuffers.Header(d);
            back.bytesRecorded = 0;
            if (!AudioErrorHandler(WaveInAddBuffer(p.In, &back),
                                   "waveInAddBuffer" + std::to_string(d)))
                return StepResult::DeviceError;
        }
        return StepResult::Worked;
    };

    if (!StartDuplex(feed)) return errorEnd();
    PassSteps steps;
    steps.Feed = feed;
    steps.CollectOutput = collectOutput;
    steps.CollectInput = collectInput;
    steps.Running = [&] { return Playing; };
    steps.Finished = [&] { return inputDone && p.OutBuffers.Queue.Count() == 0; };
    const LoopEnd end = RunPassLoop(steps);
    if (end == LoopEnd::DeviceError) return errorEnd();

    Stopped = true;
    ReadDropouts();
    const bool drained = end == LoopEnd::Finished;
    bool unpreparedAll = false;
    if (!CloseOutputAtEnd(drained)) {
        ShowPassProblem("Measurement", false);
        EndPass();
        return result;
    }
    if (!CloseInputAtEnd(unpreparedAll)) {
        if (!unpreparedAll) return errorEnd();
        ShowPassProblem("Measurement", false);
        EndPass();
        return result;
    }
    Interrupted = end != LoopEnd::Finished;
    Playing = false;
    if (end == LoopEnd::Finished && !passDevices_.Lost()) {
        result = FindRoundTrip(signal, heard, channels, sampleRate_);
    } else if (end == LoopEnd::Finished) {
        result.outcome = ZvRoundTrip::Outcome::Lost;
        result.Problem = "Sound was lost on the way, so what the input heard cannot be trusted "
                         "as a measurement. Measure again with a longer time slice or more "
                         "buffers (Options), and with nothing else loading the machine.";
    } else if (end == LoopEnd::Stopped) {
        result.outcome = ZvRoundTrip::Outcome::Stopped;
        result.Problem = "The measurement was stopped before it was done.";
    }
    // A stalled device and what was lost are told here, in one message.
    FinishDevicePass("Measurement", false, result.Measured());
    return result;
}
