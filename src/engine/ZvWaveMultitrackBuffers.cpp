#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {
int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

void ZvWaveMultitrack::BeginPass(int deviceChannels, int rawFileMode) {
    ZvBufferQuantities q = ComputeBufferQuantities(noOfBuffers_, blockSize_, timeSlice_,
                                                   sampleRate_, frameSize_, deviceChannels);
    if (q.ok()) {
        bufferWords_ = q.BufferWords;
        deviceBufferBytes_ = q.DeviceBufferBytes;
    }
    BeginPass(q, rawFileMode);
}

void ZvWaveMultitrack::BeginPass(const ZvBufferQuantities& q, int rawFileMode) {
    EndPass(); // the previous pass's file, buffers and hold go first
    pass_ = std::make_unique<ZvPass>([this](const std::string& m) { host_->ShowMessage(m); });
    ZvPass& p = *pass_;
    passDevices_ = ZvPassDevices{};
    FramesKept = 0;
    p.Q = q;
    // The passes rely on the shape the header check guarantees, whoever set the engine up.
    if (rawFileMode != 0) {
        const HeaderCheck shape = CheckRecordingShape(noOfTracks_, frameSize_, recordMode_, playbackMode_);
        if (!shape.ok())
            p.StartProblem = "the recording file (" + recordingFileName_ + ") cannot be used: " +
                             DescribeHeaderProblem(shape) + ".";
    }
    if (!q.ok() && p.StartProblem.empty()) p.StartProblem = q.Refusal;
    if (rawFileMode != 0 && p.StartProblem.empty()) {
        // A pass that writes holds the recording from before it opens it until it ends.
        p.Writing = rawFileMode != ZvRawFile::ModeRead;
        if (p.Writing && !HoldForWriting()) {
            p.Writing = false;
            p.StartProblem =
                "the recording file (" + recordingFileName_ + ") " + writingRefusal_ + ".";
        } else {
            p.RawFile.Init(rawFileMode, recordingFileName_, !windowsFileBuffering_);
            p.RawFile.OpenFile();
        }
        if (p.Writing && p.RawFile.IsOpen()) {
            p.LengthAtStart = writerLock_.Length();
            const bool header = writerLock_.Peek(p.HeaderAtStart, 0);
            // Replaced between the hold and the open: what the pass would write is not held.
            if (!header || p.RawFile.Identity() != writerLock_.Identity()) {
                p.RawFile.CloseFile();
                p.StartProblem = "the recording file (" + recordingFileName_ +
                                 ") was replaced or cut short while it was being opened.";
            } else if (DecodeWaveFileHeader(p.HeaderAtStart).ProtectTab != 0) {
                // Protected since it was opened here, perhaps by another program.
                p.RawFile.CloseFile();
                protectTab_ = protectTabOnDisk_ = true;
                p.StartProblem = "the recording file (" + recordingFileName_ +
                                 ") is write protected: nothing can be recorded on it until its "
                                 "protection is removed.";
            }
        }
        if (p.Writing && p.RawFile.IsOpen() && KeepUndoJournal) PrepareTakeJournal();
    }
    if (!p.StartProblem.empty()) p.Q = {}; // no buffers for a pass that cannot run
    p.MixBuffer.assign(static_cast<std::size_t>(p.Q.MixBufferLength), 0);

    nextFrame_ = positioningOn_ ? std::max(positionStartFrame_, 1) : 1;
    stopReached_ = false;
    const int buffers = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.LogicalQueue.Setup(buffers);
    p.Logical.assign(static_cast<std::size_t>(buffers), LogicalBuffer{});
    for (auto& l : p.Logical) l.Peaks.assign(static_cast<std::size_t>(std::max(noOfTracks_, 0)), 0);
    p.Physical.assign(static_cast<std::size_t>(p.Q.PhysicalBufferCount), PhysicalBuffer{});
    for (auto& b : p.Physical) {
        b.Words = p.Q.BufferWords;
        b.Samples.assign(static_cast<std::size_t>(p.Q.BufferWords) * p.Q.BuffersPerBlock, 0);
    }
}

void ZvWaveMultitrack::PrepareTakeJournal() {
    ZvPass& p = *pass_;
    // A recording half way through an undo or a redo is neither before nor after its last take.
    std::string problem;
    if (FileIdOf(UndoJournalPath(recordingFileName_)).valid &&
        FileIdOf(RedoJournalPath(recordingFileName_)).valid) {
        problem = "the recording file (" + recordingFileName_ +
                  ") is half way through an undo or a redo of its last take, which was "
                  "interrupted: undo or redo again to finish it first.";
    } else if (!p.Journal.Prepare(
                   recordingFileName_, p.HeaderAtStart, p.LengthAtStart,
                   ZvTakeFacts{static_cast<std::int64_t>(std::time(nullptr)), RecordTrackMask(), 0},
                   !windowsFileBuffering_, [this](std::span<std::uint8_t> b, std::int64_t at) {
                       return writerLock_.Peek(b, at);
                   })) {
        problem = "the undo journal (" + p.Journal.Path() +
                  ") that keeps what a take replaces cannot be written: " +
                  FileErrorText(p.Journal.Error()) + ".";
    }
    if (!problem.empty()) {
        p.RawFile.CloseFile();
        p.StartProblem = problem;
    }
    // A recording pass writes every track of its frames; an overdub narrows this.
    p.ChangedTracks = (1u << std::clamp(frameSize_, 1, 31)) - 1u;
}

void ZvWaveMultitrack::FinishTakeJournal() {
    if (pass_ && pass_->Writing && pass_->Journal.Prepared())
        pass_->Journal.Finish(writerLock_.Length());
}

void ZvWaveMultitrack::EndPass() {
    const bool held = pass_ && pass_->Writing;
    FinishTakeJournal();
    pass_.reset();
    if (held) ReleaseWriting();
}

std::string ZvWaveMultitrack::PassStartProblem() const {
    if (!pass_) return "no pass has been set up.";
    if (!pass_->StartProblem.empty()) return pass_->StartProblem;
    if (pass_->RawFile.IsOpen()) return {};
    return "the recording file (" + recordingFileName_ + ") cannot be opened" +
           (pass_->Writing ? " for writing" : "") + ": " + pass_->RawFile.LastErrorText() + ".";
}

bool ZvWaveMultitrack::RecordingFileIntact() {
    ZvPass& p = *pass_;
    if (!p.Writing || p.Changed != ZvPass::FileChange::None)
        return p.Changed == ZvPass::FileChange::None;
    switch (writerLock_.CheckName()) {
    case ZvWriterLock::NameState::Gone:
        p.Changed = ZvPass::FileChange::Deleted;
        return false;
    case ZvWriterLock::NameState::Replaced:
        p.Changed = ZvPass::FileChange::Replaced;
        return false;
    case ZvWriterLock::NameState::Same:
        break;
    }
    if (writerLock_.Length() < std::max(p.LengthAtStart, p.WrittenTo)) {
        p.Changed = ZvPass::FileChange::Truncated;
        return false;
    }
    // The pass never writes the header (changes wait for its end), so any change is another's.
    WaveFileHeaderBytes now{};
    if (!writerLock_.Peek(now, 0) || now != p.HeaderAtStart) {
        p.Changed = ZvPass::FileChange::HeaderChanged;
        return false;
    }
    return true;
}

bool ZvWaveMultitrack::PassFailed() {
    if (!pass_) return false;
    ZvPass& p = *pass_;
    if (p.Writing && !p.FinalLookTaken) {
        p.FinalLookTaken = true;
        RecordingFileIntact();
        const bool gone =
            p.Changed == ZvPass::FileChange::Deleted || p.Changed == ZvPass::FileChange::Replaced;
        const std::int64_t end = std::min(p.WrittenTo, writerLock_.Length());
        FramesKept = gone || p.WrittenFrom < 0
                         ? 0
                         : std::max<std::int64_t>(end - p.WrittenFrom, 0) / (2 * frameSize_);
        FinishTakeJournal();
    }
    return p.FileError != 0 || p.SizeLimitReached || p.Changed != ZvPass::FileChange::None ||
           p.JournalError != 0 || !libraryError_.empty();
}

namespace {
// Frames of a logical buffer starting at `first` that hold the recording of its block.
std::int32_t SoundFrames(const PhysicalBuffer& pb, std::int64_t first, int framesPerBuffer) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(pb.FirstFrame) + pb.ValidFrames - first, 0, framesPerBuffer));
}
} // namespace

bool ZvWaveMultitrack::ReadBlock(int n) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    if (positioningOn_ && nextFrame_ >= positionStopFrame_) {
        stopReached_ = true;
        return false;
    }
    const int b = (n - 1) / p.Q.BuffersPerBlock + 1;
    const int r = (n - 1) % p.Q.BuffersPerBlock;
    LogicalBuffer& lb = p.Logical[n - 1];
    PhysicalBuffer& pb = p.Physical[b - 1];
    lb.Block = b;
    if (r != 0) {
        lb.Start = r * p.Q.BufferWords + 1;
        lb.FirstFrame = pb.FirstFrame;
        lb.SoundFrames = SoundFrames(pb, nextFrame_, p.Q.FramesPerBuffer);
        nextFrame_ += p.Q.FramesPerBuffer;
        return true;
    }
    const std::int64_t filePos =
        waveFileHeaderLength_ + (static_cast<std::int64_t>(nextFrame_) - 1) * frameSize_ * 2;
    // The end is judged where this block starts, whatever was transferred last (an overdub
    // writes blocks back between its reads).
    p.RawFile.SeekFile(filePos);
    if (p.RawFile.EndOfFile()) {
        lb.AtEnd = true;
        return false;
    }
    lb.AtEnd = false;
    pb.FirstFrame = nextFrame_;
    positionSeconds_ = RoundEven(ConvFramesToSecs(nextFrame_));
    pb.FilePos = filePos;
    if (!p.RawFile.ReadFile(pb.Samples, -1, pb.FilePos) && p.FileError == 0) {
        p.FileError = p.RawFile.LastError();
        p.FileErrorOnRead = true;
    }
    TotalBytesRead += p.RawFile.NoOfBytesRead();
    // The block holds the recording up to its end and before the stop position; after that
    // there is silence, never what an earlier block left here.
    std::int64_t valid = p.RawFile.NoOfBytesRead() / (2LL * frameSize_);
    if (positioningOn_)
        valid = std::min<std::int64_t>(valid,
                                       positionStopFrame_ - static_cast<std::int64_t>(nextFrame_));
    pb.ValidFrames =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(valid, 0, p.Q.FramesPerBlock));
    std::fill(pb.Samples.begin() + static_cast<std::ptrdiff_t>(pb.ValidFrames) * frameSize_,
              pb.Samples.end(), std::int16_t{0});
    lb.Start = 1;
    lb.FirstFrame = pb.FirstFrame;
    lb.SoundFrames = SoundFrames(pb, nextFrame_, p.Q.FramesPerBuffer);
    nextFrame_ += p.Q.FramesPerBuffer;
    return true;
}

bool ZvWaveMultitrack::ClaimRecordBuffer(int n) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    const int b = (n - 1) / p.Q.BuffersPerBlock + 1;
    const int r = (n - 1) % p.Q.BuffersPerBlock;
    LogicalBuffer& lb = p.Logical[n - 1];
    PhysicalBuffer& pb = p.Physical[b - 1];
    lb.Block = b;
    if (r != 0) {
        lb.Start = r * p.Q.BufferWords + 1;
        nextFrame_ += p.Q.FramesPerBuffer;
        return true;
    }
    lb.AtEnd = false;
    const std::int64_t filePos =
        waveFileHeaderLength_ + (static_cast<std::int64_t>(nextFrame_) - 1) * frameSize_ * 2;
    // A block that would end past the format's 32-bit offsets is never claimed.
    if (filePos + static_cast<std::int64_t>(pb.Samples.size()) * 2 > kMaxRecordingFileBytes) {
        p.SizeLimitReached = true;
        return false;
    }
    positionSeconds_ = RoundEven(ConvFramesToSecs(nextFrame_));
    pb.FilePos = filePos;
    pb.FirstFrame = nextFrame_;
    pb.ValidFrames = p.Q.FramesPerBlock; // a recording writes whole blocks
    nextFrame_ += p.Q.FramesPerBuffer;
    lb.Start = 1;
    return true;
}

bool ZvWaveMultitrack::WriteBlock(int n) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    if (n % pass_->Q.BuffersPerBlock != 0) return true;
    return WriteBlockOf(n);
}

bool ZvWaveMultitrack::WriteBlockOf(int n) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    // A file deleted, replaced, cut short or given another header is noticed here, before a
    // block goes where it no longer belongs.
    if (!RecordingFileIntact()) return false;
    PhysicalBuffer& pb = p.Physical[p.Logical[n - 1].Block - 1];
    const std::int64_t bytes = static_cast<std::int64_t>(pb.ValidFrames) * frameSize_ * 2;
    // What the block replaces is in the take's undo journal before the block is in the file.
    if (p.Journal.Prepared() &&
        !p.Journal.Protect(
            pb.FilePos,
            std::span<const std::int16_t>(pb.Samples).first(static_cast<std::size_t>(bytes / 2)),
            p.ChangedTracks)) {
        if (p.JournalError == 0) p.JournalError = p.Journal.Error() != 0 ? p.Journal.Error() : EIO;
        return false;
    }
    const std::int64_t lengthBefore = p.RawFile.LengthOfFile();
    const bool ok = p.RawFile.WriteFile(pb.Samples, bytes, pb.FilePos);
    TotalBytesWritten += p.RawFile.NoOfBytesWritten();
    if (!ok) {
        p.Journal.BlockFailed();
        if (p.FileError == 0) p.FileError = p.RawFile.LastError();
        // A block only partly written would leave a broken last frame: take it back.
        if (p.RawFile.LengthOfFile() > lengthBefore)
            p.RawFile.TruncateTo(std::max(lengthBefore, pb.FilePos));
        return false;
    }
    if (p.WrittenFrom < 0) p.WrittenFrom = pb.FilePos;
    p.WrittenTo = std::max(p.WrittenTo, pb.FilePos + p.RawFile.NoOfBytesWritten());
    // The block's logical buffers up to n are free again.
    const int first = n - (n - 1) % p.Q.BuffersPerBlock;
    for (int k = n; k >= first; --k) p.Logical[k - 1].Filled = false;
    return true;
}

void ZvWaveMultitrack::ShowProgress() {
    if (!oProgress || nextFrame_ == progressShown_) return;
    progressShown_ = std::min(nextFrame_, progressMax_);
    oProgress->setValue(progressShown_);
}

void ZvWaveMultitrack::StartProgress() {
    if (!oProgress || !pass_) return;
    progressMax_ = static_cast<int>(
        ((pass_->RawFile.LengthOfFile() - waveFileHeaderLength_) / frameSize_) / 2);
    SetProgressMax(progressMax_);
    oProgress->setValue(0);
    progressShown_ = 0;
}

void ZvWaveMultitrack::SetProgressMax(int& pProgressValue) {
    if (pProgressValue <= 0) pProgressValue = 1;
    if (oProgress) oProgress->setMax(pProgressValue);
}

void ZvWaveMultitrack::ShowTime(int seconds) {
    if (!oTimeProgress) return;
    const std::string text = FormatMinsSecs(seconds);
    if (text == timeShown_) return;
    oTimeProgress->setCaption(text);
    timeShown_ = text;
}

void ZvWaveMultitrack::ClearMeters() {
    if (!oChannelMeter) return;
    for (int t = 1; t <= noOfTracks_; ++t)
        if (ZvMeterDisplay* m = oChannelMeter->Item(t)) m->setValue(0);
}

void ZvWaveMultitrack::StepDisplay(ZvProgressDisplay* display) {
    if (!display) return;
    int v = display->Value() + 1;
    if (v > display->Max()) v = 1;
    display->setValue(v);
}
