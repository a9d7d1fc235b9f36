// What the passes that use a sound device share: the loop that keeps real time, the steps it is
// made of (reading ahead, feeding the output, collecting finished buffers, storing input), and
// the one message that tells how a pass ended early.

#include "engine/ZvPass.h"
#include "engine/ZvWaveLibrary.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <sys/stat.h>

using namespace zvaudio;

ZvWaveMultitrack::LoopEnd ZvWaveMultitrack::RunPassLoop(const PassSteps& s) {
    bool worked = false;
    LoopEnd end = LoopEnd::Stopped;
    // Runs a step (an empty one is idle): true when it ends the loop, `end` then says how; one
    // that worked keeps the cycle going.
    const auto ends = [&](const std::function<StepResult()>& step) {
        const StepResult r = step ? step() : StepResult::Idle;
        if (r == StepResult::Worked) worked = true;
        if (r == StepResult::End) end = LoopEnd::Ended;
        if (r == StepResult::DeviceError) end = LoopEnd::DeviceError;
        return r == StepResult::End || r == StepResult::DeviceError;
    };
    // Enough rounds for every buffer of both devices, so a cycle catches up at once; the
    // bound keeps a cycle finite whatever the devices do.
    const int rounds = 4 * (pass_ ? pass_->LogicalQueue.Size() : 0) + 4;
    // A device just started needs its next buffers at once: the first cycle does not sleep.
    for (bool first = true;; first = false) {
        PassYield(first);
        // A cycle repeats the steps, in their order, while they find work: it takes every
        // buffer the devices have finished. Its yields sleep only when there is nothing to do.
        for (int round = 0; round < rounds; ++round) {
            worked = false;
            if (ends(s.Ahead) || ends(s.Feed) || ends(s.CollectOutput)) return end;
            if (s.Display) s.Display();
            PassYield(worked);
            if (ends(s.CollectInput)) return end;
            if (!worked || !s.Running() || (s.Finished && s.Finished())) break;
        }
        if (s.Finished && s.Finished()) return LoopEnd::Finished;
        if (DeviceStalled()) return LoopEnd::Stalled;
        if (!s.Running()) return LoopEnd::Stopped;
    }
}

bool ZvWaveMultitrack::ReadAheadFree(int n) const {
    const ZvPass& p = *pass_;
    if (p.Logical[n - 1].Filled) return false;
    // The first of a block reads the whole block anew: every logical buffer of the block must
    // be done with what it held (played, or recorded and written back).
    if ((n - 1) % p.Q.BuffersPerBlock != 0) return true;
    for (int k = n; k < n + p.Q.BuffersPerBlock; ++k)
        if (p.Logical[k - 1].Filled) return false;
    return true;
}

ZvWaveMultitrack::StepResult ZvWaveMultitrack::ReadAhead(bool showTime) {
    ZvPass& p = *pass_;
    if (p.ReadingEnded) return StepResult::Idle;
    const int n = p.LogicalQueue.NextItem();
    if (!ReadAheadFree(n)) return StepResult::Idle;
    if (!ReadBlock(n)) {
        if (p.FileError != 0 || p.FileChanged()) return StepResult::End;
        // The end of the recording or the stop position: what was read still plays.
        p.ReadingEnded = true;
        return StepResult::Idle;
    }
    p.LogicalQueue.NewItem();
    p.Logical[n - 1].Filled = true;
    p.Logical[n - 1].Queued = false;
    p.LastRead = n;
    if (showTime) ShowTime(positionSeconds_);
    return StepResult::Worked;
}

ZvWaveMultitrack::StepResult ZvWaveMultitrack::FeedOutput(const std::int32_t* playFlags) {
    ZvPass& p = *pass_;
    const int d = p.OutBuffers.NextFree();
    if (d == 0) return StepResult::Idle;
    // The oldest logical buffer read and not yet handed to the device.
    int n = 0;
    for (int k = 1; k <= p.LogicalQueue.Count() && n == 0; ++k) {
        const int l = p.LogicalQueue.ItemNumber(k);
        if (p.Logical[l - 1].Filled && !p.Logical[l - 1].Queued) n = l;
    }
    if (n == 0) return StepResult::Idle;
    p.Logical[n - 1].Queued = true;
    p.OutBuffers.Issue();
    ZvWaveHeader& h = p.OutBuffers.Header(d);
    h.user = static_cast<std::uintptr_t>(n); // the logical buffer it carries
    if (!MixPlaybackBuffer(n, h, playFlags, PlaybackMeters)) return StepResult::End;
    if (!AudioErrorHandler(WaveOutWrite(p.Out, &h), "waveOutWrite" + std::to_string(d)))
        return StepResult::DeviceError;
    return StepResult::Worked;
}

ZvWaveMultitrack::StepResult ZvWaveMultitrack::CollectFinishedOutput(bool freeLogical) {
    ZvPass& p = *pass_;
    const int o = p.OutBuffers.Finished();
    if (o == 0) return StepResult::Idle;
    const auto n = static_cast<int>(p.OutBuffers.Header(o).user);
    p.OutBuffers.Collect();
    if (n < 1 || n > static_cast<int>(p.Logical.size())) return StepResult::Worked;
    LogicalBuffer& lb = p.Logical[n - 1];
    // The meters follow what is heard: the peaks measured when this buffer was mixed.
    if (PlaybackMeters && oChannelMeter)
        for (int t = 1; t <= noOfTracks_ && t <= static_cast<int>(lb.Peaks.size()); ++t)
            if (ZvMeterDisplay* m = oChannelMeter->Item(t)) m->setValue(lb.Peaks[t - 1]);
    FramesPlayed += lb.SoundFrames;
    if (freeLogical) lb.Filled = false;
    return StepResult::Worked;
}

ZvWaveMultitrack::StepResult ZvWaveMultitrack::StoreInput() {
    ZvPass& p = *pass_;
    const int o = p.InBuffers.Finished();
    if (o == 0) return StepResult::Idle;
    ZvWaveHeader& h = p.InBuffers.Header(o);
    const int l = p.LogicalQueue.Oldest();
    // Once everything read has its input, what the device delivers after it is not wanted.
    if (l == 0 && p.ReadingEnded) return StepResult::Idle;
    // In an overdub the input waits until its buffer has gone to the output: a buffer given
    // its input first would be written back and read anew without ever being heard. Devices
    // that run on one clock never wait here; an input that runs ahead of its output does.
    if (l != 0 && p.Out && !p.Logical[l - 1].Queued) return StepResult::Idle;
    bool stored = true;
    if (l == 0) {
        // Reading has fallen behind: no logical buffer is there for this input. It is dropped
        // and counted, one dropout for each unbroken stretch.
        const std::uint64_t frames = h.bytesRecorded / (recordMode_ == 2 ? 4u : 2u);
        if (!p.InputUnplaced) ++passDevices_.Unplaced.count;
        passDevices_.Unplaced.frames += frames;
        p.InputUnplaced = true;
    } else {
        p.InputUnplaced = false;
        // A logical buffer still waiting for the rest of its input (an overdub's round trip)
        // stays the oldest.
        bool filled = false;
        stored = CopyInputToTracks(l, h, filled);
        if (stored && filled) {
            stored = WriteBlock(l);
            p.LogicalQueue.Retire();
        }
    }
    p.InBuffers.Collect();
    if (!stored) return StepResult::End;
    // The buffer goes back to the device in the same cycle.
    if (const int d = p.InBuffers.NextFree()) {
        p.InBuffers.Issue();
        ZvWaveHeader& back = p.InBuffers.Header(d);
        back.bytesRecorded = 0;
        if (!AudioErrorHandler(WaveInAddBuffer(p.In, &back), "waveInAddBuffer" + std::to_string(d)))
            return StepResult::DeviceError;
    }
    return StepResult::Worked;
}

bool ZvWaveMultitrack::StartDuplex(const std::function<StepResult()>& feed) {
    ZvPass& p = *pass_;
    WaveOutPause(p.Out);
    if (feed() != StepResult::Worked) return false;
    if (!AudioErrorHandler(WaveInStart(p.In), "waveInStart")) return false;
    WaveOutRestart(p.Out);
    const double bufferSeconds = static_cast<double>(p.Q.FramesPerBuffer) / sampleRate_;
    p.OutBuffers.Watch(bufferSeconds);
    p.InBuffers.Watch(bufferSeconds);
    PassYield(true);
    return true;
}

bool ZvWaveMultitrack::OutputDrained() const {
    const ZvPass& p = *pass_;
    if (!p.ReadingEnded || p.OutBuffers.Queue.Count() > 0) return false;
    for (int k = 1; k <= p.LogicalQueue.Count(); ++k) {
        const LogicalBuffer& lb = p.Logical[p.LogicalQueue.ItemNumber(k) - 1];
        if (lb.Filled && !lb.Queued) return false;
    }
    return true;
}

bool ZvWaveMultitrack::PassProblem() {
    return PassFailed() || !passDevices_.StalledDevice.empty();
}

std::string ZvWaveMultitrack::FileChangeText(const std::string& doing) const {
    if (!pass_) return {};
    const std::string file = RecordingFileText();
    switch (pass_->Watch.Found()) {
    case ZvFileWatch::Change::None:
        break;
    case ZvFileWatch::Change::Deleted:
        return file + " was deleted while it was " + doing + "." +
               (pass_->Writing ? " What was recorded is gone with it." : "");
    case ZvFileWatch::Change::Replaced:
        return file + " was replaced by another file while it was " + doing + "." +
               (pass_->Writing ? " What was recorded went into the file that was replaced and "
                                 "is gone with it."
                               : "");
    case ZvFileWatch::Change::Truncated:
        return file + " was cut short by another program while it was " + doing + "." +
               (pass_->Writing ? " Only what is still in it has been kept." : "");
    case ZvFileWatch::Change::HeadChanged:
        return "the header of " + file + " was changed by another program while it was " + doing +
               (pass_->Writing ? "; the file may no longer open as a recording." : ".");
    }
    return {};
}

std::string ZvWaveMultitrack::WriterText(int pid) const {
    return pid > 0 ? "another program (process " + std::to_string(pid) + ")" : "another program";
}

void ZvWaveMultitrack::ShowPassProblem(const std::string& passName, bool writes) {
    if (!pass_) return;
    const std::string problem = PassProblemText(passName, writes);
    if (!problem.empty()) host_->ShowMessage(problem);
}

std::string ZvWaveMultitrack::PassProblemText(const std::string& passName, bool writes) {
    if (!pass_) return {};
    PassFailed(); // the last look at the file, if the pass has not taken it yet
    const ZvPass& p = *pass_;
    const std::string kept = writes ? " Everything recorded before that point has been kept." : "";
    const std::string file = RecordingFileText();
    const std::string stopped = passName + " stopped: ";
    std::string problem;
    if (!passDevices_.StalledDevice.empty()) {
        problem = StallText(passName) + kept;
    } else if (p.JournalError != 0) {
        problem = stopped + "the undo journal (" + p.Journal.Path() +
                  ") could not be written: " + FileErrorText(p.JournalError) + "." + kept;
    } else if (p.FileError != 0) {
        problem = stopped + file + " could not be " + (p.FileErrorOnRead ? "read" : "written") +
                  ": " + FileErrorText(p.FileError) + "." + kept;
    } else if (p.SizeLimitReached) {
        problem = stopped + file +
                  " has reached the largest size a recording can have (2 GB). Everything recorded "
                  "up to that point has been kept.";
    } else if (!libraryError_.empty()) {
        problem = stopped + "the mixing library could not be used (" + libraryError_ + ")." + kept;
    } else if (p.FileChanged()) {
        problem = stopped + FileChangeText(p.Writing ? "being written" : "being played");
    }
    // Not a failure, but what was heard may not be what the file holds.
    if (p.WriterSeen != 0) {
        if (!problem.empty()) problem += "\n\n";
        problem += passName + ": " + file + " began to be written by " + WriterText(p.WriterSeen) +
                   " while it was being played; what was played may have changed meanwhile.";
    }
    // One message, so a user who lost sound hears of it whatever else happened.
    const std::string lost = DropoutText(passName);
    if (!problem.empty() && !lost.empty()) problem += "\n\n";
    problem += lost;
    return problem;
}

std::string ZvWaveMultitrack::NoSoundToPlay() {
    std::int64_t length = -1;
    if (pass_ && pass_->RawFile.IsOpen()) {
        length = pass_->RawFile.LengthOfFile();
    } else if (struct stat st{}; ::stat(recordingFileName_.c_str(), &st) == 0) {
        length = st.st_size;
    }
    // A file that cannot be measured is said by whatever opens it.
    if (length < 0 || frameSize_ < 1) return {};
    const std::int64_t frames =
        std::max<std::int64_t>((length - waveFileHeaderLength_) / (2LL * frameSize_), 0);
    const std::int64_t start = positioningOn_ ? positionStartFrame_ : 1;
    if (frames == 0) return RecordingFileText() + " holds no sound";
    if (start > frames)
        return RecordingFileText() + " holds no sound from frame " + std::to_string(start) +
               " on (its last frame is " + std::to_string(frames) + ")";
    return {};
}

bool ZvWaveMultitrack::PrepareOutputBuffers() {
    ZvPass& p = *pass_;
    for (int d = 1; d <= p.OutBuffers.Count(); ++d) {
        p.OutBuffers.Allocate(d, p.Q.DeviceBufferBytes);
        ZvWaveHeader& h = p.OutBuffers.Header(d);
        if (!AudioErrorHandler(WaveOutPrepareHeader(p.Out, &h), "waveOutPrepareHeader"))
            return false;
        WaitForCallBack(h.flags, kHeaderPrepared);
    }
    return true;
}

bool ZvWaveMultitrack::QueueInputBuffers() {
    ZvPass& p = *pass_;
    for (int k = 1; k <= p.InBuffers.Count(); ++k) {
        const int d = p.InBuffers.Issue();
        p.InBuffers.Allocate(d, p.Q.DeviceBufferBytes);
        ZvWaveHeader& h = p.InBuffers.Header(d);
        if (!AudioErrorHandler(WaveInPrepareHeader(p.In, &h),
                               "waveInPrepareHeader" + std::to_string(d)))
            return false;
        WaitForCallBack(h.flags, kHeaderPrepared);
        if (!AudioErrorHandler(WaveInAddBuffer(p.In, &h), "waveInAddBuffer" + std::to_string(d)))
            return false;
        WaitForCallBack(h.flags, kHeaderPrepared);
    }
    return true;
}

bool ZvWaveMultitrack::CloseOutputAtEnd(bool drained) {
    ZvPass& p = *pass_;
    const int n = p.OutBuffers.Count();
    if (!drained) WaveOutReset(p.Out);
    for (int d = 1; d <= n; ++d) {
        WaveOutUnprepareHeader(p.Out, &p.OutBuffers.Header(d));
        WaitForCallBack(p.OutBuffers.Header(d).flags, kHeaderDone);
    }
    if (!AudioErrorHandler(WaveOutClose(p.Out), "waveOutClose")) return false;
    p.Out = {};
    for (int d = 1; d <= n; ++d) p.OutBuffers.Free(d);
    return true;
}

bool ZvWaveMultitrack::CloseInputAtEnd(bool& unpreparedAll) {
    ZvPass& p = *pass_;
    const int n = p.InBuffers.Count();
    unpreparedAll = false;
    WaveInReset(p.In);
    for (int d = 1; d <= n; ++d) WaitForCallBack(p.InBuffers.Header(d).flags, kHeaderDone);
    for (int d = 1; d <= n; ++d)
        if (!AudioErrorHandler(WaveInUnprepareHeader(p.In, &p.InBuffers.Header(d)),
                               "waveInUnPrepareHeader_x"))
            return false;
    unpreparedAll = true;
    if (!AudioErrorHandler(WaveInClose(p.In), "waveInClose")) return false;
    p.In = {};
    for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
    return true;
}

void ZvWaveMultitrack::ResetPassState() {
    Stopped = false;
    Interrupted = false;
    RecDeviceFree = false;
    headerUpdatePending_ = false;
    libraryError_.clear();
}

bool ZvWaveMultitrack::RefusePass(const std::string& opening, const std::string& why) {
    EndPass();
    Stopped = true;
    host_->ShowMessage(opening + why);
    return false;
}

bool ZvWaveMultitrack::FinishDevicePass(const std::string& passName, bool writes, bool result) {
    PlayDeviceFree = true;
    FinishPendingHeaderUpdate();
    ClearMeters();
    ShowPassProblem(passName, writes);
    EndPass();
    return result;
}
