// The playback pass: the tracks selected for playback, mixed buffer by buffer into the output
// device, from the start (or the start position) to the recording's end (or the stop position).

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

using namespace zvaudio;

bool ZvWaveMultitrack::PlayWave() {
    ResetPassState();
    FramesPlayed = 0;

    const int channels = playbackMode_ == 1 ? 1 : 2;
    BeginPass(channels, ZvRawFile::ModeRead);
    ZvPass& p = *pass_;
    // A file that cannot be read would play silence for ever.
    if (!p.RawFile.IsOpen()) return RefusePass("Cannot play: ", PassStartProblem());
    if (const std::string why = DeviceRateProblem(false, true); !why.empty())
        return RefusePass("Cannot play: ", why);
    // Nothing to play is not a playback.
    if (const std::string none = NoSoundToPlay(); !none.empty())
        return RefusePass("Cannot play: ", none + " to play.");
    // Playing a take under way is allowed, but the user hears of it first.
    if (p.WriterAtStart != 0)
        host_->ShowMessage("Playback: " + RecordingFileText() + " is being written by " +
                           WriterText(p.WriterAtStart) +
                           "; what is played may change while it plays.");
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.OutBuffers.Make(n);

    StartProgress();
    TotalBytesRead = 0;

    if (!AudioErrorHandler(WaveOutOpen(p.Out, waveOutDeviceId_, Pcm16Format(channels, sampleRate_)),
                           "waveOutOpen")) {
        EndPass();
        Stopped = true;
        return false;
    }
    PlayDeviceFree = false;

    auto errorEnd = [&] {
        Stopped = true;
        p.RawFile.CloseFile();
        ReadDropouts();
        p.CloseOutput();
        for (int d = 1; d <= n; ++d) p.OutBuffers.Free(d);
        Interrupted = true;
        return FinishDevicePass("Playback", false, false);
    };

    if (!PrepareOutputBuffers()) return errorEnd();

    bool drained = false;
    const StepResult first = ReadAhead(false);
    if (first == StepResult::Idle) {
        // Nothing to play: the recording is empty, or the start lies at or beyond the stop.
        Interrupted = false;
        Playing = false;
    } else if (first == StepResult::Worked) {
        // The first buffer waits at the paused device, so that playback starts with sound.
        WaveOutPause(p.Out);
        if (FeedOutput(trackPlayback_.data()) != StepResult::Worked) return errorEnd();
        WaveOutRestart(p.Out);
        p.OutBuffers.Watch(static_cast<double>(p.Q.FramesPerBuffer) / sampleRate_);
        // There is work at once (reading and feeding the rest): this yield does not sleep.
        PassYield(true);

        PassSteps steps;
        steps.Ahead = [&] { return ReadAhead(true); };
        steps.Feed = [&] { return FeedOutput(trackPlayback_.data()); };
        steps.CollectOutput = [&] { return CollectFinishedOutput(true); };
        steps.Display = [&] { ShowProgress(); };
        steps.Running = [&] { return Playing; };
        // At the end of the recording what is queued still plays: the end is heard too.
        steps.Finished = [&] { return OutputDrained(); };
        switch (RunPassLoop(steps)) {
        case LoopEnd::DeviceError:
            return errorEnd();
        case LoopEnd::Finished:
            Interrupted = false;
            Playing = false;
            drained = true;
            break;
        default:
            break;
        }
    }

    // Normal end. After STOP what is still queued is cut off; after the end was played out
    // nothing is, and the device plays what it holds before it closes.
    Stopped = true;
    p.RawFile.CloseFile();
    ReadDropouts();
    const bool problem = PassProblem();
    if (!CloseOutputAtEnd(drained)) {
        ShowPassProblem("Playback", false);
        EndPass();
        return false;
    }
    Interrupted = Interrupted || problem;
    return FinishDevicePass("Playback", false, !problem);
}
