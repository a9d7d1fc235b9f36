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

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() &&
           std::equal(
               tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
               [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Up to a header's worth from the start of the open file; answers the bytes read.
std::size_t ReadStart(int fd, WaveFileHeaderBytes& bytes) {
    bytes.fill(0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool StartsWithRecordingSignature(int fd) {
    WaveFileHeaderBytes start{};
    return ReadStart(fd, start) >= sizeof(WaveFileSignature) &&
           std::equal(RecordingFileSignature().begin(), RecordingFileSignature().end(),
                      start.begin());
}

// Signature bytes in place out of 20 that make a damaged signature still a recording's: chance
// gives a file of other bytes one or two.
constexpr int kSignatureBytesLikeARecording = 10;

// Why the open file starts like a recording (a signature close to one, or a sound header behind
// a damaged signature), or "".
std::string StartsLikeARecording(int fd) {
    WaveFileHeaderBytes start{};
    const std::size_t got = ReadStart(fd, start);
    const WaveFileSignature& signature = RecordingFileSignature();
    if (got < signature.size()) return {};
    int same = 0;
    for (std::size_t i = 0; i < signature.size(); ++i) same += start[i] == signature[i];
    if (same >= kSignatureBytesLikeARecording)
        return same == static_cast<int>(signature.size())
                   ? "is a recording"
                   : "starts like a recording (its signature is damaged)";
    if (got < start.size()) return {};
    WaveFileHeader h = DecodeWaveFileHeader(start);
    h.Signature = signature;
    if (CheckWaveFileHeader(h, signature).ok())
        return "starts like a recording (its signature is damaged)";
    return {};
}

std::string LikenessOf(int fd, const std::string& path) {
    if (std::string why = StartsLikeARecording(fd); !why.empty()) return why;
    if (EndsWithNoCase(path, ".zvw")) return "is named like a recording (.zvw)";
    return {};
}

} // namespace

MixdownFormat MixdownFormatForName(const std::string& path) {
    if (EndsWithNoCase(path, ".wav")) return MixdownFormat::Wav;
    if (EndsWithNoCase(path, ".flac")) return MixdownFormat::Flac;
    return MixdownFormat::Raw;
}

bool NamesStandardOutput(const std::string& name) {
    if (name == kStandardOutputName) return true;
    struct stat named {
    }, out{};
    return ::stat(name.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           SameFile(named, out);
}

std::string MixdownOutputName(const std::string& name) {
    if (!NamesStandardOutput(name)) return name;
    struct stat out {};
    const bool regular = ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode);
    return name == kStandardOutputName || !regular ? kStandardOutputName : name;
}

std::string LooksLikeRecording(const std::string& path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return {};
    std::string why = LikenessOf(fd, path);
    ::close(fd);
    return why;
}

int OpenMixdownOutput(const std::string& path, const std::string& recordingPath,
                      std::string& reason, bool mayReplaceLookalike) {
    reason.clear();
    struct stat recording {};
    const bool recordingKnown = ::stat(recordingPath.c_str(), &recording) == 0;

    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return -1;
        }
        // A new file cannot be anything it must not be; O_EXCL makes sure it is new.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (const std::string why = LikenessOf(fd, path); !why.empty() && !mayReplaceLookalike) {
        ::close(fd);
        reason = "it " + why +
                 ", and a mixdown does not replace what may be a recording without asking; "
                 "choose another name, or remove it first if it is not needed";
        return -1;
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenMixdownStream(const std::string& recordingPath, std::string& reason) {
    reason.clear();
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (::isatty(STDOUT_FILENO)) {
        reason = "it is a terminal, which shows text, not sound; send it to a file or a pipe";
        return -1;
    }
    if (S_ISREG(out.st_mode)) {
        struct stat recording {};
        if (::stat(recordingPath.c_str(), &recording) == 0 && SameFile(out, recording)) {
            reason = "it is the recording being mixed";
            return -1;
        }
        // Sound added to the end of a recording would damage it. Standard output may be open
        // for writing alone, so the file is looked at through a reading descriptor of its own.
        if (out.st_size > 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(STDOUT_FILENO);
            const int look = OpenRegularFile(self, O_RDONLY);
            struct stat seen {};
            if (look < 0 || ::fstat(look, &seen) != 0 || !SameFile(seen, out)) {
                if (look >= 0) ::close(look);
                reason = "it is a file that cannot be read to make sure it is no recording";
                return -1;
            }
            char name[4096] = {};
            const ssize_t n = ::readlink(self.c_str(), name, sizeof name - 1);
            const std::string why = LikenessOf(look, n > 0 ? std::string(name, n) : std::string());
            ::close(look);
            if (!why.empty()) {
                reason = "it " + why + ", and a mixdown never writes into what may be a recording";
                return -1;
            }
        }
    }
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) reason = std::strerror(errno);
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
    framesWritten_ = 0;
    return true;
}

bool ZvSoundFileWriter::WriteFrames(const std::int16_t* samples, std::int64_t frames) {
    if (!file_) {
        error_ = std::strerror(EBADF);
        return false;
    }
    if (frames <= 0) return true;
    const sf_count_t written = SoundFile()->writef_short(file_, samples, frames);
    framesWritten_ += std::max<sf_count_t>(written, 0);
    if (written == frames) return true;
    error_ = SoundFileReason(file_);
    return false;
}

bool ZvSoundFileWriter::Close() {
    if (!file_) return true;
    const int rc = SoundFile()->close(file_);
    file_ = nullptr;
    if (rc != 0) {
        error_ = SoundFile()->error_number(rc);
        return false;
    }
    return true;
}
