#include "engine/ZvWaveMultitrack.h"
#include "engine/ZvPass.h"
#include "storage/ZvRawFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to a header's worth from the start of the file; returns the bytes read.
std::size_t ReadHeaderBytes(std::FILE* f, WaveFileHeaderBytes& bytes) {
    bytes.fill(0);
    if (std::fseek(f, 0, SEEK_SET) != 0) throw std::system_error(errno, std::generic_category());
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    if (n < bytes.size() && std::ferror(f)) throw std::system_error(errno, std::generic_category());
    return n;
}

} // namespace

bool ZvWaveMultitrack::ValidateHeader(int& noOfTracks) {
    noOfTracks = 0;
    lastHeaderCheck_ = {};
    FilePtr f(std::fopen(recordingFileName_.c_str(), "rb"));
    if (!f) {
        lastHeaderCheck_.problem = HeaderProblem::Unreadable;
        lastHeaderCheck_.detail = std::strerror(errno);
        return false;
    }
    WaveFileHeaderBytes bytes;
    std::size_t got = 0;
    try {
        got = ReadHeaderBytes(f.get(), bytes);
    } catch (const std::system_error& e) {
        lastHeaderCheck_.problem = HeaderProblem::Unreadable;
        lastHeaderCheck_.detail = e.code().message();
        return false;
    }
    // A file that ends inside the header is damaged, whatever its first bytes say.
    if (got < bytes.size()) {
        lastHeaderCheck_.problem = HeaderProblem::Short;
        lastHeaderCheck_.value = static_cast<std::int64_t>(got);
        return false;
    }
    const WaveFileHeader scratch = DecodeWaveFileHeader(bytes);
    lastHeaderCheck_ = CheckWaveFileHeader(scratch, signature_);
    if (!lastHeaderCheck_.ok()) return false;
    noOfTracks = scratch.NoOfTracks;
    return true;
}

bool ZvWaveMultitrack::LoadWaveFileHeader(std::FILE* file) {
    FilePtr owned;
    if (!file) {
        owned.reset(std::fopen(recordingFileName_.c_str(), "rb"));
        if (!owned) throw std::system_error(errno, std::generic_category(), recordingFileName_);
        file = owned.get();
    }
    WaveFileHeaderBytes bytes;
    ReadHeaderBytes(file, bytes);
    header_ = DecodeWaveFileHeader(bytes);

    for (int t = 1; t <= kMaxTracks; ++t) {
        setTrackPlaybackVolume(t, header_.TrackPlaybackVolume[t - 1]);
        setTrackPlaybackPan(t, header_.TrackPlaybackPan[t - 1]);
        setTrackRecordSetting(t, header_.TrackRecordSetting[t - 1] != 0);
        setTrackPlaybackSetting(t, header_.TrackPlaybackSetting[t - 1] != 0);
    }
    setNoOfTracks(header_.NoOfTracks);
    setSampleRate(header_.SampleRate);
    setPlaybackMode(header_.PlaybackMode);
    setRecordMode(header_.RecordMode);
    setFrameSize(header_.FrameSize);
    setTitle(DecodeHeaderText(header_.Title));
    setAuthor(DecodeHeaderText(header_.Author));
    setDateCreated(header_.DateCreated);
    setProtectTab(header_.ProtectTab != 0);
    setStartFrame(header_.StartFrame);
    setEndFrame(header_.EndFrame);
    setPositioningOn(false);
    Update();
    return true;
}

// The fields both CreateFile and UpdateWaveFileHeader take from the engine.
void ZvWaveMultitrack::FillHeaderFromEngine() {
    for (int t = 1; t <= kMaxTracks; ++t) {
        header_.TrackPlaybackVolume[t - 1] = trackVolume_[t - 1];
        header_.TrackPlaybackPan[t - 1] = trackPan_[t - 1];
        header_.TrackRecordSetting[t - 1] = trackRecord_[t - 1] ? -1 : 0;
        header_.TrackPlaybackSetting[t - 1] = static_cast<std::int16_t>(trackPlayback_[t - 1]);
    }
    header_.NoOfTracks = noOfTracks_;
    header_.Signature = signature_;
    header_.SampleRate = sampleRate_;
    header_.PlaybackMode = playbackMode_;
    header_.RecordMode = recordMode_;
    header_.FrameSize = noOfTracks_;
    header_.ProtectTab = protectTab_ ? -1 : 0;
}

bool ZvWaveMultitrack::CreateFile() {
    frameSize_ = noOfTracks_;
    ::unlink(recordingFileName_.c_str());
    FilePtr f(std::fopen(recordingFileName_.c_str(), "wbx"));
    if (!f) return false;
    FillHeaderFromEngine();
    header_.Reserved1 = 0;
    header_.BufferLength = bufferWords_;
    header_.DateCreated = AutomationDateNow();
    header_.Author = EncodeHeaderText(author_);
    header_.Title = EncodeHeaderText(title_);
    header_.StartFrame = 0;
    header_.EndFrame = 0;
    dateCreated_ = header_.DateCreated;
    const WaveFileHeaderBytes bytes = EncodeWaveFileHeader(header_);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // A header that did not reach the disk is not a recording: say so instead of leaving it.
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
        ::unlink(recordingFileName_.c_str());
        return false;
    }
    return true;
}

bool ZvWaveMultitrack::UpdateWaveFileHeader() {
    if (!Stopped) {
        headerUpdatePending_ = true;
        return false;
    }
    headerUpdatePending_ = false;
    bool ok = false;
    if (FilePtr f{IsReadOnlyFile(recordingFileName_) ? nullptr : std::fopen(recordingFileName_.c_str(), "r+b")}) {
        FillHeaderFromEngine();
        header_.BufferLength = noOfTracks_ * (deviceBufferBytes_ / 2);
        header_.StartFrame = startFrame_;
        header_.EndFrame = endFrame_;
        const WaveFileHeaderBytes bytes = EncodeWaveFileHeader(header_);
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
        ok = std::fclose(f.release()) == 0 && ok;
    }
    if (!ok) {
        host_->ShowMessage(
            "Cannot update the recording file header (" + recordingFileName_ +
            "). The file may have been moved, deleted or be read-only. Any changes you have just "
            "made to the configuration will not be restored when you next open the file.");
    }
    return ok;
}

void ZvWaveMultitrack::FinishPendingHeaderUpdate() {
    if (headerUpdatePending_) UpdateWaveFileHeader();
}

bool ZvWaveMultitrack::NewFile() const {
    struct stat st {};
    return ::stat(recordingFileName_.c_str(), &st) == 0 &&
           st.st_size == static_cast<off_t>(kWaveFileHeaderSize);
}

double ZvWaveMultitrack::FileSizeInSamples() {
    // A running pass has the file open: measure it through that handle.
    if (!Stopped && pass_ && pass_->RawFile.IsOpen()) {
        const auto length = pass_->RawFile.LengthOfFile();
        return static_cast<double>(length - waveFileHeaderLength_) / frameSize_ / 2.0;
    }
    FilePtr f(std::fopen(recordingFileName_.c_str(), "rb"));
    if (!f) throw std::system_error(errno, std::generic_category(), recordingFileName_);
    WaveFileHeaderBytes bytes;
    ReadHeaderBytes(f.get(), bytes);
    header_ = DecodeWaveFileHeader(bytes);
    struct stat st {};
    if (::fstat(fileno(f.get()), &st) != 0)
        throw std::system_error(errno, std::generic_category(), recordingFileName_);
    if (header_.FrameSize <= 0)
        throw std::system_error(EINVAL, std::generic_category(), recordingFileName_);
    return static_cast<double>(st.st_size - waveFileHeaderLength_) / header_.FrameSize / 2.0;
}
