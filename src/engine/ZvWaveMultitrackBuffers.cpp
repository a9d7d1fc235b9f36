#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <cmath>

namespace {
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
} // namespace

void ZvWaveMultitrack::BeginPass(int deviceChannels, int rawFileMode) {
    const ZvBufferQuantities q = ComputeBufferQuantities(noOfBuffers_, blockSize_, timeSlice_,
                                                         sampleRate_, frameSize_, deviceChannels);
    bufferWords_ = q.BufferWords;
    deviceBufferBytes_ = q.DeviceBufferBytes;
    BeginPass(q, rawFileMode);
}

void ZvWaveMultitrack::BeginPass(const ZvBufferQuantities& q, int rawFileMode) {
    pass_.reset(); // the previous pass's file and buffers go first
    pass_ = std::make_unique<ZvPass>([this](const std::string& m) { host_->ShowMessage(m); });
    ZvPass& p = *pass_;
    passDevices_ = ZvPassDevices{};
    p.Q = q;

    if (rawFileMode != 0) {
        p.RawFile.Init(rawFileMode, recordingFileName_, !windowsFileBuffering_);
        p.RawFile.OpenFile();
    }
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

void ZvWaveMultitrack::EndPass() { pass_.reset(); }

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
        nextFrame_ += p.Q.FramesPerBuffer;
        return true;
    }
    if (p.RawFile.EndOfFile()) {
        lb.AtEnd = true;
        return false;
    }
    lb.AtEnd = false;
    pb.FirstFrame = nextFrame_;
    positionSeconds_ = RoundEven(ConvFramesToSecs(nextFrame_));
    pb.FilePos = waveFileHeaderLength_ + (static_cast<std::int64_t>(nextFrame_) - 1) * frameSize_ * 2;
    if (!p.RawFile.ReadFile(pb.Samples, -1, pb.FilePos) && p.FileError == 0) p.FileError = p.RawFile.LastError();
    TotalBytesRead += p.RawFile.NoOfBytesRead();
    // Past the end of the recording there is silence, never what an earlier block left here.
    const auto got = static_cast<std::size_t>(p.RawFile.NoOfBytesRead() / 2);
    std::fill(pb.Samples.begin() + static_cast<std::ptrdiff_t>(std::min(got, pb.Samples.size())), pb.Samples.end(),
              std::int16_t{0});
    nextFrame_ += p.Q.FramesPerBuffer;
    lb.Start = 1;
    lb.FirstFrame = pb.FirstFrame;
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
    nextFrame_ += p.Q.FramesPerBuffer;
    lb.Start = 1;
    return true;
}

bool ZvWaveMultitrack::WriteBlock(int n) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    if (n % p.Q.BuffersPerBlock != 0) return true;
    PhysicalBuffer& pb = p.Physical[p.Logical[n - 1].Block - 1];
    const std::int64_t lengthBefore = p.RawFile.LengthOfFile();
    const bool ok = p.RawFile.WriteFile(pb.Samples, -1, pb.FilePos);
    TotalBytesWritten += p.RawFile.NoOfBytesWritten();
    if (!ok) {
        if (p.FileError == 0) p.FileError = p.RawFile.LastError();
        // A block only partly written would leave a broken last frame: take it back.
        if (p.RawFile.LengthOfFile() > lengthBefore) p.RawFile.TruncateTo(std::max(lengthBefore, pb.FilePos));
        return false;
    }
    for (int k = n; k > n - p.Q.BuffersPerBlock; --k) p.Logical[k - 1].Filled = false;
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
