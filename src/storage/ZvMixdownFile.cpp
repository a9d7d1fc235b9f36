/*
 * Picks a mixdown's format from its file name, opens the output so that no recording is
 * overwritten, and writes WAV or FLAC frames through libsndfile. OpenMixdownOutput answers an
 * empty read-write descriptor that belongs to the caller until ZvSoundFileWriter::Open takes it
 * over, even when that Open fails. Frames are written between Open and Close, and Close completes
 * the file.
 */
#include "storage/ZvMixdownFile.h"

#include "storage/WaveFileHeader.h"
#include "storage/ZvRawFile.h"
#include "storage/ZvSoundFileApi.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length test comes first: it keeps s.end() minus the tail's length inside s.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(
               tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
               [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// An inode number is unique only within its device, so both must match. Hard links and symbolic
// links to one file compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// pread leaves the descriptor's own position at 0, where the next writer starts. A file shorter
// than the signature is no recording.
bool StartsWithRecordingSignature(int fd) {
    WaveFileSignature start{};
    const ssize_t n = ::pread(fd, start.data(), start.size(), 0);
    return n == static_cast<ssize_t>(start.size()) && start == RecordingFileSignature();
}

} // namespace

MixdownFormat MixdownFormatForName(const std::string& path) {
    if (EndsWithNoCase(path, ".wav")) return MixdownFormat::Wav;
    if (EndsWithNoCase(path, ".flac")) return MixdownFormat::Flac;
    return MixdownFormat::Raw;
}

int OpenMixdownOutput(const std::string& path, const std::string& recordingPath,
                      std::string& reason) {
    reason.clear();
    struct stat recording {};
    // A recording that cannot be looked at leaves nothing to compare with, so the test by device
    // and inode is skipped.
    const bool recordingKnown = ::stat(recordingPath.c_str(), &recording) == 0;

    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        // Only ENOENT means the name is free; any other failure, such as a folder that may not be
        // searched, refuses the output.
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return -1;
        }
        // A new file cannot be anything it must not be; O_EXCL makes sure it is new.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A dangling link also gives ENOENT above, and O_EXCL then fails here with EEXIST.
        if (fd < 0) reason = std::strerror(errno);
        return fd;
    }
    if (!S_ISREG(named.st_mode)) {
        reason = "it is not a regular file";
        return -1;
    }
    if (recordingKnown && SameFile(named, recording)) {
        reason = "it is the recording being mixed";
        return -1;
    }
    if (IsReadOnlyFile(path)) {
        reason = std::strerror(EACCES);
        return -1;
    }
    // Not blocking, in case something else has taken the name's place since it was looked at.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // What was opened must be what was checked.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(opened, named)) {
        ::close(fd);
        reason = "it changed while it was being opened";
        return -1;
    }
    if (StartsWithRecordingSignature(fd)) {
        ::close(fd);
        reason = "it is a recording, and a mixdown never writes over a recording";
        return -1;
    }
    // Emptying comes last, so every refusal above leaves the contents as they were. F_SETFL with 0
    // takes O_NONBLOCK off again for the writes that follow.
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        // Read before close, which may change errno.
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

ZvSoundFileWriter::~ZvSoundFileWriter() {
    Close();
}

bool ZvSoundFileWriter::Open(int fd, MixdownFormat format, int channels, int sampleRate) {
    Close();
    error_.clear();
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format =
        (format == MixdownFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    const SoundFileApi* sf = SoundFile(&error_);
    if (!sf) {
        ::close(fd);
        return false;
    }
    // Raw has to be turned away by name, because the choice above gives everything but Flac the
    // WAV format.
    if (format == MixdownFormat::Raw || !sf->format_check(&info)) {
        error_ = "this sound file format cannot be written";
        ::close(fd);
        return false;
    }
    // libsndfile closes fd itself when it cannot start the file.
    file_ = sf->open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        error_ = SoundFileReason(nullptr);
        return false;
    }
    channels_ = channels;
    return true;
}

bool ZvSoundFileWriter::WriteFrames(const std::int16_t* samples, std::int64_t frames) {
    if (!file_) {
        error_ = std::strerror(EBADF);
        return false;
    }
    if (frames <= 0) return true;
    // The count is in frames, not samples: 100 stereo frames take 200 values from the buffer.
    if (SoundFile()->writef_short(file_, samples, frames) == frames) return true;
    error_ = SoundFileReason(file_);
    return false;
}

bool ZvSoundFileWriter::Close() {
    if (!file_) return true;
    const int rc = SoundFile()->close(file_);
    // The handle is gone whether or not the close succeeded, so it is cleared first and the reason
    // is looked up from rc. The destructor drops this result; a caller who needs it calls Close
    // itself.
    file_ = nullptr;
    if (rc != 0) {
        error_ = SoundFile()->error_number(rc);
        return false;
    }
    return true;
}
