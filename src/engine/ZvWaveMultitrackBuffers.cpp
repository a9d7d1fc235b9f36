#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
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

void ZvWaveMultitrack::BeginPass(const ZvBufferQuantities& q, int rawFileMode,
                                 std::uint32_t takeTracks) {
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
            p.StartProblem =
                RecordingFileText() + " cannot be used: " + DescribeHeaderProblem(shape) + ".";
    }
    if (!q.ok() && p.StartProblem.empty()) p.StartProblem = q.Refusal;
    if (rawFileMode != 0 && p.StartProblem.empty()) {
        // A pass that writes holds the recording from before it opens it until it ends.
        p.Writing = rawFileMode != ZvRawFile::ModeRead;
        if (p.Writing && !HoldForWriting()) {
            p.Writing = false;
            p.StartProblem = RecordingFileText() + " " + writingRefusal_ + ".";
        } else {
            p.RawFile.Init(rawFileMode, recordingFileName_, !windowsFileBuffering_);
            p.RawFile.OpenFile();
        }
        if (p.RawFile.IsOpen()) {
            // Every pass watches its file from here on, readers as writers do.
            const bool watched =
                p.Watch.Start(p.RawFile.Descriptor(), recordingFileName_, kWaveFileHeaderSize);
            // Replaced between the hold and the open: what the pass would write is not held.
            if (!watched || (p.Writing && p.RawFile.Identity() != writerLock_.Identity())) {
                p.RawFile.CloseFile();
                p.StartProblem =
                    RecordingFileText() + " was replaced or cut short while it was being opened.";
            } else if (p.Writing && DecodeWaveFileHeader(p.Watch.Head().first<kWaveFileHeaderSize>()).ProtectTab != 0) {
                // Protected since it was opened here, perhaps by another program.
                p.RawFile.CloseFile();
                protectTab_ = protectTabOnDisk_ = true;
                p.StartProblem = RecordingFileText() +
                                 " is write protected: nothing can be recorded on it until its "
                                 "protection is removed.";
            }
            // A reader that is not this engine's own writer looks for another program's.
            if (!p.Writing && !HoldsForWriting() && p.RawFile.IsOpen())
                p.WriterAtStart = FindLockHolder(p.Watch.Identity());
        }
        if (p.Writing && p.RawFile.IsOpen() && KeepUndoJournal)
            PrepareTakeJournal(takeTracks);
    }
    if (!p.StartProblem.empty()) p.Q = {}; // no buffers for a pass that cannot run
    p.MixBuffer.assign(static_cast<std::size_t>(p.Q.MixBufferLength), 0);

    nextFrame_ = positioningOn_ ? std::max<std::int64_t>(positionStartFrame_, 1) : 1;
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

void ZvWaveMultitrack::PrepareTakeJournal(std::uint32_t takeTracks) {
    ZvPass& p = *pass_;
    // A recording half way through an undo or a redo is neither before nor after its last take.
    std::string problem;
    if (FileIdOf(UndoJournalPath(recordingFileName_)).valid &&
        FileIdOf(RedoJournalPath(recordingFileName_)).valid) {
        problem = RecordingFileText() +
                  " is half way through an undo or a redo of its last take, which was "
                  "interrupted: undo or redo again to finish it first.";
    } else if (WaveFileHeaderBytes header{};
               std::copy_n(p.Watch.Head().begin(), header.size(), header.begin()),
               !p.Journal.Prepare(
                   recordingFileName_, header, p.Watch.LengthAtStart(),
                   ZvTakeFacts{static_cast<std::int64_t>(std::time(nullptr)),
                               takeTracks != 0 ? takeTracks : RecordTrackMask(), 0},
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
    // A recording pass writes every track of its frames; an overdub or an import narrows this.
    p.ChangedTracks = takeTracks != 0 ? takeTracks : (1u << std::clamp(frameSize_, 1, 31)) - 1u;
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
    return RecordingFileText() + " cannot be opened" + (pass_->Writing ? " for writing" : "") +
           ": " + pass_->RawFile.LastErrorText() + ".";
}

bool ZvWaveMultitrack::RecordingFileIntact() {
    ZvPass& p = *pass_;
    // A pass never writes the header (changes wait for its end), so any change is another's;
    // and it needs the file as long as it found it, or as far as it has written.
    const std::int64_t needed = std::max(p.Watch.LengthAtStart(), p.WrittenTo);
    return !p.Watch.Watching() || p.Watch.Check(needed) == ZvFileWatch::Change::None;
}

void ZvWaveMultitrack::LookForWriter() {
    ZvPass& p = *pass_;
    if (p.Writing || p.WriterAtStart != 0 || p.WriterSeen != 0 || HoldsForWriting()) return;
    p.WriterSeen = FindLockHolder(p.Watch.Identity());
}

bool ZvWaveMultitrack::PassFailed() {
    if (!pass_) return false;
    ZvPass& p = *pass_;
    if (p.Writing && !p.FinalLookTaken) {
        p.FinalLookTaken = true;
        RecordingFileIntact();
        const ZvFileWatch::Change change = p.Watch.Found();
        const bool gone =
            change == ZvFileWatch::Change::Deleted || change == ZvFileWatch::Change::Replaced;
        const std::int64_t end = std::min(p.WrittenTo, p.Watch.Length());
        FramesKept = gone || p.WrittenFrom < 0
                         ? 0
                         : std::max<std::int64_t>(end - p.WrittenFrom, 0) / (2 * frameSize_);
        FinishTakeJournal();
    }
    return p.FileError != 0 || p.SizeLimitReached || p.FileChanged() ||
           p.JournalError != 0 || !libraryError_.empty();
}

std::string ZvWaveMultitrack::RecordingFileText() const {
    return "the recording file (" + ShownText(recordingFileName_) + ")";
}

namespace {
// Frames of a logical buffer starting at `first` that hold the recording of its block.
std::int32_t SoundFrames(const PhysicalBuffer& pb, std::int64_t first, int framesPerBuffer) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pb.FirstFrame + pb.ValidFrames - first, 0, framesPerBuffer));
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
    if (r != 0) {
        // Past the recording's end or the stop position a block holds silence alone: that is
        // not played, so a pass ends within a buffer of its last frame however long its blocks.
        const std::int32_t sound = SoundFrames(pb, nextFrame_, p.Q.FramesPerBuffer);
        if (sound == 0) {
            lb.AtEnd = true;
            return false;
        }
        lb.Block = b;
        lb.Start = r * p.Q.BufferWords + 1;
        lb.FirstFrame = pb.FirstFrame;
        lb.SoundFrames = sound;
        nextFrame_ += p.Q.FramesPerBuffer;
        return true;
    }
    // Each block read looks at the file first, as each block written does: a recording
    // deleted, replaced, cut short or given another header by another program ends the pass.
    if (!RecordingFileIntact()) return false;
    LookForWriter();
    const std::int64_t frameBytes = 2LL * frameSize_;
    const std::int64_t filePos = waveFileHeaderLength_ + (nextFrame_ - 1) * frameBytes;
    // The end is judged where this block starts, whatever was transferred last (an overdub
    // writes blocks back between its reads).
    p.RawFile.SeekFile(filePos);
    if (p.RawFile.EndOfFile()) {
        lb.AtEnd = true;
        return false;
    }
    if (!p.RawFile.ReadFile(pb.Samples, -1, filePos)) {
        if (p.FileError == 0) {
            p.FileError = p.RawFile.LastError();
            p.FileErrorOnRead = true;
        }
        return false;
    }
    TotalBytesRead += p.RawFile.NoOfBytesRead();
    // Less than the file held when the pass began: it was cut short meanwhile.
    const std::int64_t expected = std::min<std::int64_t>(
        static_cast<std::int64_t>(pb.Samples.size()) * 2, p.Watch.LengthAtStart() - filePos);
    if (p.RawFile.NoOfBytesRead() < expected && !RecordingFileIntact()) return false;
    // The block holds the recording up to its end and before the stop position; after that
    // there is silence, never what an earlier block left here.
    std::int64_t valid = p.RawFile.NoOfBytesRead() / frameBytes;
    if (positioningOn_) valid = std::min(valid, positionStopFrame_ - nextFrame_);
    valid = std::clamp<std::int64_t>(valid, 0, p.Q.FramesPerBlock);
    if (valid == 0) {
        lb.AtEnd = true; // no whole frame: nothing to play
        return false;
    }
    lb.AtEnd = false;
    lb.Block = b;
    pb.FirstFrame = nextFrame_;
    positionSeconds_ = RoundEven(ConvFramesToSecs(nextFrame_));
    pb.FilePos = filePos;
    pb.ValidFrames = static_cast<std::int32_t>(valid);
    std::fill(pb.Samples.begin() + static_cast<std::ptrdiff_t>(pb.ValidFrames) * frameSize_,
              pb.Samples.end(), std::int16_t{0});
    // A block read to be written back (an overdub): the take's journal keeps what it holds now.
    if (p.Writing && p.Journal.Prepared()) {
        const std::size_t words = static_cast<std::size_t>(pb.ValidFrames) * frameSize_;
        p.Journal.Keep(pb.FilePos, static_cast<std::int64_t>(words) * 2, p.ChangedTracks,
                       std::span<const std::int16_t>(pb.Samples).first(words));
    }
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
    const std::int64_t filePos = waveFileHeaderLength_ + (nextFrame_ - 1) * frameSize_ * 2;
    // A block that would end past the format's 32-bit offsets is never claimed.
    if (filePos + static_cast<std::int64_t>(pb.Samples.size()) * 2 > kMaxRecordingFileBytes) {
        p.SizeLimitReached = true;
        return false;
    }
    positionSeconds_ = RoundEven(ConvFramesToSecs(nextFrame_));
    pb.FilePos = filePos;
    pb.FirstFrame = nextFrame_;
    pb.ValidFrames = p.Q.FramesPerBlock; // a recording writes whole blocks
    // The take's journal keeps what the block will replace, read from the recording now, while
    // the block still waits for its input.
    if (p.Writing && p.Journal.Prepared())
        p.Journal.Keep(pb.FilePos, static_cast<std::int64_t>(pb.ValidFrames) * frameSize_ * 2,
                       p.ChangedTracks);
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
    const std::int64_t frameBytes = 2LL * frameSize_;
    const std::int64_t bytes = pb.ValidFrames * frameBytes;
    // Nothing is written past the format's 32-bit offsets, however the pass was positioned.
    if (pb.FilePos + bytes > kMaxRecordingFileBytes) {
        p.SizeLimitReached = true;
        return false;
    }
    // What the block replaces is in the take's undo journal before the block is in the file
    // (kept when the block was read or claimed, or now).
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
    // What reached the file, in whole frames.
    std::int64_t reached = pb.FilePos + p.RawFile.NoOfBytesWritten() / frameBytes * frameBytes;
    if (!ok) {
        p.Journal.BlockFailed();
        if (p.FileError == 0) p.FileError = p.RawFile.LastError();
        // Past the old end a block only partly written is taken back, so a recording grows by
        // whole blocks and never ends in a broken frame. What went over frames already there
        // stays (the old frames are gone) and is counted, to the frame.
        if (p.RawFile.LengthOfFile() > lengthBefore) {
            const std::int64_t back = std::max(lengthBefore, pb.FilePos);
            p.RawFile.TruncateTo(back);
            reached = std::min(reached, back);
        }
        NoteWritten(pb.FilePos, reached);
        return false;
    }
    NoteWritten(pb.FilePos, reached);
    // The block's logical buffers up to n are free again.
    const int first = n - (n - 1) % p.Q.BuffersPerBlock;
    for (int k = n; k >= first; --k) p.Logical[k - 1].Filled = false;
    return true;
}

void ZvWaveMultitrack::NoteWritten(std::int64_t from, std::int64_t to) {
    ZvPass& p = *pass_;
    if (to <= from) return;
    p.WrittenFrom = p.WrittenFrom < 0 ? from : std::min(p.WrittenFrom, from);
    p.WrittenTo = std::max(p.WrittenTo, to);
}

void ZvWaveMultitrack::ShowProgress() {
    if (!oProgress || nextFrame_ == progressShown_) return;
    progressShown_ = static_cast<int>(std::min<std::int64_t>(nextFrame_, progressMax_));
    oProgress->setValue(progressShown_);
}

void ZvWaveMultitrack::StartProgress() {
    if (!oProgress || !pass_) return;
    progressMax_ = static_cast<int>(std::clamp<std::int64_t>(
        (pass_->RawFile.LengthOfFile() - waveFileHeaderLength_) / frameSize_ / 2, 0,
        std::numeric_limits<int>::max()));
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
