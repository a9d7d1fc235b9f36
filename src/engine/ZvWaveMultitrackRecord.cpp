// The recording pass: input from the wave device into the record tracks, written to the file
// block by block from the start position on. It never reads the file.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <cstring>

using namespace zvaudio;

void ZvWaveMultitrack::ShowPassProblem() {
    if (!pass_) return;
    const ZvPass& p = *pass_;
    std::string problem;
    if (!passDevices_.StalledDevice.empty()) {
        problem = StallText("Recording") + " Everything recorded before that point has been kept.";
    } else if (p.FileError != 0) {
        problem = "Recording stopped: the recording file (" + recordingFileName_ +
                  ") could not be written: " + std::strerror(p.FileError) +
                  ". Everything recorded before that point has been kept.";
    } else if (p.SizeLimitReached) {
        problem = "Recording stopped: the recording file (" + recordingFileName_ +
                  ") has reached the largest size a recording can have (2 GB). Everything "
                  "recorded up to that point has been kept.";
    } else if (!libraryError_.empty()) {
        problem = "Recording stopped: the mixing library could not be used (" + libraryError_ +
                  "). Everything recorded before that point has been kept.";
    }
    // One message, so a user who lost input hears of it whatever else happened.
    const std::string lost = DropoutText("Recording");
    if (!problem.empty() && !lost.empty()) problem += "\n\n";
    problem += lost;
    if (!problem.empty()) host_->ShowMessage(problem);
}

bool ZvWaveMultitrack::RecordWave() {
    Stopped = false;
    Interrupted = false;
    RecDeviceFree = false;
    headerUpdatePending_ = false;
    libraryError_.clear();

    const int channels = recordMode_ == 2 ? 2 : 1;
    BeginPass(channels, ZvRawFile::ModeReadWrite);
    ZvPass& p = *pass_;
    // Nothing is taken from the input into a file that cannot hold it.
    if (!p.RawFile.IsOpen()) {
        const int err = p.RawFile.LastError();
        EndPass();
        Stopped = true;
        host_->ShowMessage("Cannot record: the recording file (" + recordingFileName_ +
                           ") cannot be opened for writing: " + std::strerror(err) + ".");
        return false;
    }
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.InBuffers.Make(n);

    if (oProgress) {
        progressMax_ =
            static_cast<int>(((p.RawFile.LengthOfFile() - waveFileHeaderLength_) / frameSize_) / 2);
        SetProgressMax(progressMax_);
        oProgress->setValue(0);
        progressShown_ = 0;
    }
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
        PlayDeviceFree = true;
        // Settings changed during the pass belong to the file however the pass ended.
        FinishPendingHeaderUpdate();
        ClearMeters();
        ShowPassProblem();
        EndPass();
        return false;
    };

    for (int k = 1; k <= n; ++k) {
        const int d = p.InBuffers.Issue();
        p.InBuffers.Allocate(d, p.Q.DeviceBufferBytes);
        ZvWaveHeader& h = p.InBuffers.Header(d);
        if (!AudioErrorHandler(WaveInPrepareHeader(p.In, &h),
                               "waveInPrepareHeader" + std::to_string(d)))
            return errorEnd();
        WaitForCallBack(h.flags, kHeaderPrepared);
        if (!AudioErrorHandler(WaveInAddBuffer(p.In, &h), "waveInAddBuffer" + std::to_string(d)))
            return errorEnd();
        WaitForCallBack(h.flags, kHeaderPrepared);
    }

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
    }

    // A cycle takes every buffer the device has finished, each in the same steps (claim ahead,
    // progress, yield, collect, hand back); its yields sleep only while none is finished.
    while (looping) {
        PassYield();
        for (int taken = 0; taken < n; ++taken) {
            // Claim ahead, so the next device buffer has a logical buffer to land in.
            const int next = p.LogicalQueue.NextItem();
            if (!p.Logical[next - 1].Filled) {
                const int claimed = p.LogicalQueue.NewItem();
                if (!ClaimRecordBuffer(claimed)) {
                    Interrupted = false;
                    Playing = false;
                    looping = false;
                    break;
                }
                p.Logical[claimed - 1].Filled = true;
                p.Logical[claimed - 1].Queued = false;
            }
            ShowProgress();
            ShowTime(positionSeconds_);
            PassYield();

            // Collect a finished buffer: copy it into its tracks and write its block when complete.
            const int o = p.InBuffers.Finished();
            if (o == 0) break;
            const int l = p.LogicalQueue.Oldest();
            const bool copied = CopyInputToTracks(l, p.InBuffers.Header(o));
            const bool written = copied && WriteBlock(l);
            p.LogicalQueue.Retire();
            p.InBuffers.Collect();
            if (!copied || !written) {
                looping = false;
                break;
            }
            // Hand a buffer back to the device in the same cycle.
            if (const int d = p.InBuffers.NextFree()) {
                p.InBuffers.Issue();
                ZvWaveHeader& h = p.InBuffers.Header(d);
                h.bytesRecorded = 0;
                if (!AudioErrorHandler(WaveInAddBuffer(p.In, &h),
                                       "waveInAddBuffer" + std::to_string(d)))
                    return errorEnd();
            }
            if (!Recording) break;
        }
        if (looping && DeviceStalled()) {
            Interrupted = true;
            break;
        }
        looping = looping && Recording;
    }

    // Normal end: the device gives back what it holds; incomplete blocks are dropped.
    Stopped = true;
    p.RawFile.CloseFile();
    ReadDropouts();
    const bool problem =
        p.FileError != 0 || !libraryError_.empty() || !passDevices_.StalledDevice.empty();
    WaveInReset(p.In);
    for (int d = 1; d <= n; ++d) WaitForCallBack(p.InBuffers.Header(d).flags, kHeaderDone);
    for (int d = 1; d <= n; ++d)
        if (!AudioErrorHandler(WaveInUnprepareHeader(p.In, &p.InBuffers.Header(d)),
                               "waveInUnPrepareHeader_x"))
            return errorEnd();
    if (!AudioErrorHandler(WaveInClose(p.In), "waveInClose")) {
        ShowPassProblem();
        EndPass();
        return false;
    }
    p.In = {};
    for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
    Interrupted = problem;
    PlayDeviceFree = true;
    FinishPendingHeaderUpdate();
    ClearMeters();
    ShowPassProblem();
    EndPass();
    return !problem;
}
