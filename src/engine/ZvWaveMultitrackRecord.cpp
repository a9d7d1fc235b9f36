// The recording pass: input from the wave device into the record tracks, written to the file
// block by block from the start position on. It never reads the file.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <cstring>

using namespace zvaudio;

void ZvWaveMultitrack::ShowPassProblem() {
    if (!pass_) return;
    PassFailed(); // the last look at the file, if the pass has not taken it yet
    const ZvPass& p = *pass_;
    const std::string file = "the recording file (" + recordingFileName_ + ")";
    if (p.FileError != 0) {
        host_->ShowMessage("Recording stopped: " + file +
                           " could not be written: " + FileErrorText(p.FileError) +
                           ". Everything recorded before that point has been kept.");
    } else if (p.SizeLimitReached) {
        host_->ShowMessage("Recording stopped: " + file +
                           " has reached the largest size a recording can have (2 GB). Everything "
                           "recorded up to that point has been kept.");
    } else if (!libraryError_.empty()) {
        host_->ShowMessage("Recording stopped: the mixing library could not be used (" + libraryError_ +
                           "). Everything recorded before that point has been kept.");
    } else if (p.Changed == ZvPass::FileChange::Deleted) {
        host_->ShowMessage(
            "Recording stopped: " + file +
            " was deleted while it was being written. What was recorded is gone with it.");
    } else if (p.Changed == ZvPass::FileChange::Replaced) {
        host_->ShowMessage(
            "Recording stopped: " + file +
            " was replaced by another file while it was being written. What was recorded "
            "went into the file that was replaced and is gone with it.");
    } else if (p.Changed == ZvPass::FileChange::Truncated) {
        host_->ShowMessage(
            "Recording stopped: " + file +
            " was cut short by another program while it was being written. Only what "
            "is still in it has been kept.");
    } else if (p.Changed == ZvPass::FileChange::HeaderChanged) {
        host_->ShowMessage(
            "Recording stopped: the header of " + file +
            " was changed by another program while it was being written; the file may "
            "no longer open as a recording.");
    }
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
        const std::string why = PassStartProblem();
        EndPass();
        Stopped = true;
        host_->ShowMessage("Cannot record: " + why);
        return false;
    }
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.InBuffers.Make(n);

    if (oProgress) {
        progressMax_ = static_cast<int>(((p.RawFile.LengthOfFile() - waveFileHeaderLength_) / frameSize_) / 2);
        SetProgressMax(progressMax_);
        oProgress->setValue(0);
        progressShown_ = 0;
    }
    TotalBytesRead = 0;
    PlayDeviceFree = false;

    if (!AudioErrorHandler(WaveInOpen(p.In, waveInDeviceId_, Pcm16Format(channels, sampleRate_)), "WaveInOpen")) {
        EndPass();
        Stopped = true;
        return false;
    }

    auto errorEnd = [&] {
        Stopped = true;
        p.RawFile.CloseFile();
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
        const int d = p.DeviceQueue.NewItem();
        p.InBuffers.setQueued(d, true);
        p.InBuffers.Allocate(d, p.Q.DeviceBufferBytes);
        ZvWaveHeader& h = p.InBuffers.Header(d);
        if (!AudioErrorHandler(WaveInPrepareHeader(p.In, &h), "waveInPrepareHeader" + std::to_string(d))) return errorEnd();
        WaitForCallBack(h.flags, kHeaderPrepared);
        if (!AudioErrorHandler(WaveInAddBuffer(p.In, &h), "waveInAddBuffer" + std::to_string(d))) return errorEnd();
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
        YieldToWindowSystem();
    }

    while (looping) {
        YieldToWindowSystem();
        // Claim ahead, so the next device buffer has a logical buffer to land in.
        const int next = p.LogicalQueue.NextItem();
        if (!p.Logical[next - 1].Filled) {
            const int claimed = p.LogicalQueue.NewItem();
            if (!ClaimRecordBuffer(claimed)) {
                Interrupted = false;
                Playing = false;
                break;
            }
            p.Logical[claimed - 1].Filled = true;
            p.Logical[claimed - 1].Queued = false;
        }
        ShowProgress();
        ShowTime(positionSeconds_);
        YieldToWindowSystem();

        // Collect a finished buffer: copy it into its tracks and write its block when complete.
        if (p.DeviceQueue.Count() > 0) {
            const int o = p.DeviceQueue.Oldest();
            ZvWaveHeader& h = p.InBuffers.Header(o);
            const std::uint32_t f = h.flags.load(std::memory_order_acquire);
            if (p.InBuffers.Queued(o) && ((f & kHeaderDone) || f == kHeaderPrepared || f == 0)) {
                p.InBuffers.setQueued(o, false);
                const int l = p.LogicalQueue.Oldest();
                const bool copied = CopyInputToTracks(l, h);
                const bool written = copied && WriteBlock(l);
                p.LogicalQueue.Retire();
                p.DeviceQueue.Retire();
                if (!copied || !written) break;
            }
        }
        // Hand a buffer back to the device in the same cycle.
        const int d = p.DeviceQueue.NextItem();
        if (!p.InBuffers.Queued(d)) {
            p.DeviceQueue.NewItem();
            p.InBuffers.setQueued(d, true);
            ZvWaveHeader& h = p.InBuffers.Header(d);
            h.bytesRecorded = 0;
            if (!AudioErrorHandler(WaveInAddBuffer(p.In, &h), "waveInAddBuffer" + std::to_string(d))) return errorEnd();
        }
        looping = Recording;
    }

    // Normal end: the device gives back what it holds; incomplete blocks are dropped.
    Stopped = true;
    p.RawFile.CloseFile();
    const bool fileProblem = PassFailed();
    WaveInReset(p.In);
    for (int d = 1; d <= n; ++d) WaitForCallBack(p.InBuffers.Header(d).flags, kHeaderDone);
    for (int d = 1; d <= n; ++d)
        if (!AudioErrorHandler(WaveInUnprepareHeader(p.In, &p.InBuffers.Header(d)), "waveInUnPrepareHeader_x"))
            return errorEnd();
    if (!AudioErrorHandler(WaveInClose(p.In), "waveInClose")) {
        ShowPassProblem();
        EndPass();
        return false;
    }
    p.In = {};
    for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
    Interrupted = fileProblem;
    PlayDeviceFree = true;
    FinishPendingHeaderUpdate();
    ClearMeters();
    ShowPassProblem();
    EndPass();
    return !fileProblem;
}
