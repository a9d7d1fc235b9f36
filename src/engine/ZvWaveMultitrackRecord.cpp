// The recording pass: input from the wave device into the record tracks, written to the file
// block by block from the start position on. It never reads the file.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <cstring>

using namespace zvaudio;

bool ZvWaveMultitrack::RecordWave() {
    ResetPassState();

    const int channels = recordMode_ == 2 ? 2 : 1;
    BeginPass(channels, ZvRawFile::ModeReadWrite);
    ZvPass& p = *pass_;
    // Nothing is taken from the input into a file that cannot hold it.
    if (!p.RawFile.IsOpen()) return RefusePass("Cannot record: ", PassStartProblem());
    if (const std::string why = DeviceRateProblem(true, false); !why.empty())
        return RefusePass("Cannot record: ", why);
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.InBuffers.Make(n);

    StartProgress();
    TotalBytesRead = 0;
    PlayDeviceFree = false;

    if (!AudioErrorHandler(WaveInOpen(p.In, waveInDeviceId_, Pcm16Format(channels, sampleRate_)),
                           "WaveInOpen")) {
        EndPass();
        Stopped = true;
        return false;
    }

    auto errorEnd = [&] {
        Stopped = true;
        p.RawFile.CloseFile();
        ReadDropouts();
        WaveInStop(p.In);
        p.CloseInput();
        for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
        Interrupted = true;
        return FinishDevicePass("Recording", true, false);
    };

    if (!QueueInputBuffers()) return errorEnd();

    bool looping = true;
    {
        const int first = p.LogicalQueue.NewItem();
        if (!ClaimRecordBuffer(first)) {
            Interrupted = false;
            Playing = false;
            looping = false;
        } else {
            p.Logical[first - 1].Filled = true;
        }
    }
    if (looping) {
        if (!AudioErrorHandler(WaveInStart(p.In), "waveInStart")) return errorEnd();
        p.InBuffers.Watch(static_cast<double>(p.Q.FramesPerBuffer) / sampleRate_);
        YieldToWindowSystem();

        PassSteps steps;
        // Claim ahead, so the next device buffer has a logical buffer to land in.
        // When the file can take no further block, the buffers already claimed still fit: the
        // pass waits for their input and writes them before it ends.
        bool claimsEnded = false;
        steps.Ahead = [&] {
            if (claimsEnded) return StepResult::Idle;
            const int next = p.LogicalQueue.NextItem();
            if (p.Logical[next - 1].Filled) return StepResult::Idle;
            if (!ClaimRecordBuffer(next)) {
                Interrupted = false;
                Playing = false;
                claimsEnded = true;
                p.ReadingEnded = true; // input past the claimed buffers is not wanted
                return StepResult::Idle;
            }
            p.LogicalQueue.NewItem();
            p.Logical[next - 1].Filled = true;
            p.Logical[next - 1].Queued = false;
            return StepResult::Worked;
        };
        steps.Finished = [&] { return claimsEnded && p.LogicalQueue.Oldest() == 0; };
        steps.Display = [&] {
            ShowProgress();
            ShowTime(positionSeconds_);
        };
        // A finished buffer goes into its tracks, and its block to the file when complete.
        steps.CollectInput = [&] { return StoreInput(); };
        steps.Running = [&] { return Recording; };
        switch (RunPassLoop(steps)) {
        case LoopEnd::DeviceError:
            return errorEnd();
        case LoopEnd::Stalled:
            Interrupted = true;
            break;
        default:
            break;
        }
    }

    // Normal end: the device gives back what it holds; incomplete blocks are dropped.
    Stopped = true;
    p.RawFile.CloseFile();
    ReadDropouts();
    const bool problem = PassProblem();
    bool unpreparedAll = false;
    if (!CloseInputAtEnd(unpreparedAll)) {
        if (!unpreparedAll) return errorEnd();
        ShowPassProblem("Recording", true);
        EndPass();
        return false;
    }
    Interrupted = problem;
    return FinishDevicePass("Recording", true, !problem);
}
