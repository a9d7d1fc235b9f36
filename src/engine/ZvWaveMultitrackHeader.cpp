#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvRawFile.h"
#include "storage/ZvUndoJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to a header's worth from the start of the file; returns the bytes read.
std::size_t ReadHeaderBytes(std::FILE* f, WaveFileHeaderBytes& bytes) {
    bytes.fill(0);
    if (std::fseek(f, 0, SEEK_SET) != 0) throw std::system_error(errno, std::generic_category());
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    if (n < bytes.size() && std::ferror(f)) throw std::system_error(errno, std::generic_category());
    return n;
}

// Opens the recording (a regular file only, never waiting on anything else) and reads up to a
// header's worth from its start. Answers the bytes read, or throws what went wrong.
std::size_t ReadHeaderBytes(const std::string& path, WaveFileHeaderBytes& bytes,
                            std::int64_t* length = nullptr) {
    bytes.fill(0);
    const FdCloser f{OpenRegularFile(path, O_RDONLY)};
    if (f.fd < 0) throw std::system_error(errno, FileErrorCategory(), path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(f.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, FileErrorCategory(), path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (length) {
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) throw std::system_error(errno, FileErrorCategory(), path);
        *length = st.st_size;
    }
    return done;
}

} // namespace

bool ZvWaveMultitrack::ValidateHeader(int& noOfTracks) {
    noOfTracks = 0;
    lastHeaderCheck_ = {};
    WaveFileHeaderBytes bytes;
    std::size_t got = 0;
    std::int64_t length = 0;
    try {
        got = ReadHeaderBytes(recordingFileName_, bytes, &length);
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
    lastHeaderCheck_ = CheckWaveFileHeader(scratch, signature_, length);
    if (!lastHeaderCheck_.ok()) return false;
    noOfTracks = scratch.NoOfTracks;
    return true;
}

bool ZvWaveMultitrack::LoadWaveFileHeader(std::FILE* file) {
    WaveFileHeaderBytes bytes;
    if (file)
        ReadHeaderBytes(file, bytes);
    else
        ReadHeaderBytes(recordingFileName_, bytes);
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
    protectTabOnDisk_ = protectTab_;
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

WaveFileHeaderBytes ZvWaveMultitrack::NewRecordingHeader() {
    frameSize_ = noOfTracks_;
    // The record pair follows the selection the new file is given: a recording made with the
    // engine's first settings records into their tracks, not into none.
    Update();
    FillHeaderFromEngine();
    header_.Reserved1 = 0;
    header_.BufferLength = bufferWords_;
    header_.DateCreated = AutomationDateNow();
    header_.Author = EncodeHeaderText(author_);
    header_.Title = EncodeHeaderText(title_);
    header_.StartFrame = 0;
    header_.EndFrame = 0;
    dateCreated_ = header_.DateCreated;
    return EncodeWaveFileHeader(header_);
}

namespace {

// Puts an empty recording (header bytes) in place of the file at path, or makes it when there
// is none (oldMode < 0). It is made beside the old one (rename never crosses a file system),
// under a name no other program uses, and takes the old one's place only once it is complete
// and on the disk: a failure or a crash leaves the old recording whole. 0, or the error.
int PutRecordingInPlace(const std::string& path, const WaveFileHeaderBytes& bytes, int oldMode) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Made with the mode of any new file of the user's (the system applies the user's mask at
    // creation: asking for the mask would change it for the whole process meanwhile); the new
    // file then takes the old one's, so it keeps who may read and write it.
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
        temp = (slash == std::string::npos ? std::string() : folder) + "." + base + suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    FdCloser closer{fd};
    auto failRemoving = [&](int err) {
        ::unlink(temp.c_str());
        return err != 0 ? err : EIO;
    };
    if (oldMode >= 0 && ::fchmod(fd, static_cast<mode_t>(oldMode) & 07777) != 0)
        return failRemoving(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failRemoving(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return failRemoving(errno);
    closer.fd = -1;
    if (::close(fd) != 0) return failRemoving(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return failRemoving(errno);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace

bool ZvWaveMultitrack::CreateFile() {
    fileProblem_.clear();
    auto fail = [&](int err) {
        fileProblem_ = "Cannot create the recording file " + ShownText(recordingFileName_) +
                       ": " + FileErrorText(err) + ".";
        errno = err;
        return false;
    };
    if (IsNonRegularFile(recordingFileName_)) return fail(kNotRegularFile);
    struct stat old {};
    const bool exists = ::stat(recordingFileName_.c_str(), &old) == 0;
    // A recording another program is writing is not replaced under it; held for the whole
    // change, so none starts to meanwhile.
    if (exists && !HoldForWriting()) {
        fileProblem_ = "Cannot create the recording file " + ShownText(recordingFileName_) +
                       ": it " + writingRefusal_ + ".";
        errno = EWOULDBLOCK;
        return false;
    }
    struct Release {
        ZvWaveMultitrack* engine;
        bool held;
        ~Release() {
            if (held) engine->ReleaseWriting();
        }
    } release{this, exists};
    // What it replaces stays whole until the new one is complete.
    if (const int err = PutRecordingInPlace(recordingFileName_, NewRecordingHeader(),
                                            exists ? static_cast<int>(old.st_mode) : -1))
        return fail(err);
    protectTabOnDisk_ = protectTab_;
    // A recording made anew has no take to undo; journals left by one of the same name go.
    RemoveJournals(recordingFileName_);
    return true;
}

bool ZvWaveMultitrack::EraseFile() {
    fileProblem_.clear();
    const std::string& path = recordingFileName_;
    auto fail = [&](const std::string& why) {
        fileProblem_ = "Cannot erase the recording file " + ShownText(path) + ": " + why +
                       ". The recording is as it was.";
        return false;
    };
    if (protectTab_) return fail("it is write protected");
    if (IsNonRegularFile(path)) return fail(FileErrorText(kNotRegularFile));
    // Held for the whole change, so no pass of another program writes into the file that is
    // about to be replaced.
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !HoldForWriting()) return fail("it " + writingRefusal_);
    struct Release {
        ZvWaveMultitrack* engine;
        bool held;
        ~Release() {
            if (held) engine->ReleaseWriting();
        }
    } release{this, exists};
    if (const int err =
            PutRecordingInPlace(path, NewRecordingHeader(), exists ? static_cast<int>(old.st_mode) : -1))
        return fail(FileErrorText(err));
    protectTabOnDisk_ = protectTab_;
    // A recording made anew has no take to undo; journals left by one of the same name go.
    RemoveJournals(recordingFileName_);
    return true;
}

bool ZvWaveMultitrack::UpdateWaveFileHeader() {
    if (!Stopped) {
        headerUpdatePending_ = true;
        return false;
    }
    headerUpdatePending_ = false;
    bool ok = false;
    bool inUse = false;
    if (HoldForWriting()) {
        // Another program may have protected (or freed) the file since it was read here.
        WaveFileHeaderBytes onDisk{};
        if (protectTab_ == protectTabOnDisk_ && writerLock_.Peek(onDisk, 0)) {
            const WaveFileHeader now = DecodeWaveFileHeader(onDisk);
            if (CheckWaveFileHeader(now, signature_).ok()) protectTab_ = now.ProtectTab != 0;
        }
        FillHeaderFromEngine();
        header_.BufferLength = noOfTracks_ * (deviceBufferBytes_ / 2);
        header_.StartFrame = startFrame_;
        header_.EndFrame = endFrame_;
        const WaveFileHeaderBytes bytes = EncodeWaveFileHeader(header_);
        ok = writerLock_.WriteAt(bytes, 0);
        if (ok) protectTabOnDisk_ = protectTab_;
        // A pass still holding the file must not take its own change for another's.
        if (ok && pass_) pass_->Watch.AcceptHead(bytes);
        ReleaseWriting();
    } else {
        inUse = writerHolds_ > 0 || writerLock_.Error() == EWOULDBLOCK;
    }
    if (ok) {
        headerFailureTold_ = false;
        return true;
    }
    if (headerFailureTold_) return false;
    headerFailureTold_ = true;
    if (inUse) {
        host_->ShowMessage(
            "Cannot update the recording file header (" + ShownText(recordingFileName_) +
            "): the file " + writingRefusal_ +
            ". Any changes you have just made to the configuration will not be restored when "
            "you next open the file.");
    } else if (!ok) {
        host_->ShowMessage(
            "Cannot update the recording file header (" + ShownText(recordingFileName_) +
            "). The file may have been moved, deleted or be read-only. Any changes you have just "
            "made to the configuration will not be restored when you next open the file.");
    }
    return ok;
}

bool ZvWaveMultitrack::ReadProtection() {
    WaveFileHeaderBytes bytes;
    try {
        if (ReadHeaderBytes(recordingFileName_, bytes) == bytes.size()) {
            const WaveFileHeader now = DecodeWaveFileHeader(bytes);
            if (CheckWaveFileHeader(now, signature_).ok())
                protectTab_ = protectTabOnDisk_ = now.ProtectTab != 0;
        }
    } catch (const std::system_error&) {
        // unreadable now: the pass that follows will say so
    }
    return protectTab_;
}

void ZvWaveMultitrack::FinishPendingHeaderUpdate() {
    if (headerUpdatePending_) UpdateWaveFileHeader();
}

bool ZvWaveMultitrack::HoldForWriting() {
    if (writerHolds_ > 0) {
        // One recording at a time: a hold of another name would not be what it says.
        if (writerLock_.Path() != recordingFileName_) {
            writingRefusal_ =
                "cannot be written while this engine writes " + ShownText(writerLock_.Path());
            return false;
        }
        ++writerHolds_;
        return true;
    }
    if (!writerLock_.Take(recordingFileName_)) {
        writingRefusal_ = writerLock_.Refusal();
        return false;
    }
    writingRefusal_.clear();
    writerHolds_ = 1;
    return true;
}

void ZvWaveMultitrack::ReleaseWriting() {
    if (writerHolds_ > 0 && --writerHolds_ == 0) writerLock_.Release();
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
    WaveFileHeaderBytes bytes;
    std::int64_t length = 0;
    ReadHeaderBytes(recordingFileName_, bytes, &length);
    header_ = DecodeWaveFileHeader(bytes);
    if (header_.FrameSize <= 0)
        throw std::system_error(EINVAL, FileErrorCategory(),
                                ShownText(recordingFileName_) + " gives a FrameSize of " +
                                    std::to_string(header_.FrameSize));
    return static_cast<double>(length - waveFileHeaderLength_) / header_.FrameSize / 2.0;
}
