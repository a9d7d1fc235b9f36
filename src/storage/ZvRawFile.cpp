/*
 * Moves 16-bit samples between memory and one file, keeping the file position in position_ instead
 * of in the descriptor. Init sets the name and mode, and the first transfer opens the file unless
 * OpenFile or one of the Adopt methods has supplied a descriptor. Each transfer that gets as far
 * as the file advances position_ by the bytes moved, so the next one can go on from there. A
 * stream is the exception: its writes go wherever the stream stands. Failed system calls leave
 * their error number in lastError_.
 */
#include "storage/ZvRawFile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

// Samples go to and from the file as they lie in memory; the format is little-endian.
static_assert(std::endian::native == std::endian::little,
              "sample transfer assumes a little-endian host");

namespace {

// Strips spaces only, not tabs. For " a b " the first kept index is 1 and the last is 3, so 3 - 1
// + 1 = 3 characters remain. A string of spaces alone returns early, since substr from npos would
// throw.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Sizes are compared first because std::equal reads as many characters from b as a has. The
// characters are taken as unsigned since tolower is undefined for negative values other than EOF.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

ZvRawFile::ZvRawFile(MessageSink sink) : sink_(std::move(sink)) {}

ZvRawFile::~ZvRawFile() {
    CloseFile();
}

void ZvRawFile::Message(const std::string& text) const {
    if (sink_)
        sink_(text);
    else
        std::cerr << text << '\n';
}

// Closes a file still open before anything else, even when the mode then turns out to be illegal.
// An illegal mode or an empty name leaves the earlier name in place, which AdoptFile relies on to
// notice a refusal.
void ZvRawFile::Init(int pOpenMode, const std::string& pFilename, bool pWriteThrough) {
    if (initialised_ && fd_ >= 0) CloseFile();
    if (pOpenMode < ModeRead || pOpenMode > ModeReadWrite) {
        Message("ZvRawFile: Illegal open mode: " + std::to_string(pOpenMode));
        return;
    }
    openMode_ = pOpenMode;
    if (!pFilename.empty()) {
        fileName_ = pFilename;
        initialised_ = true;
        writeThrough_ = pWriteThrough;
    }
}

bool ZvRawFile::Open() {
    int flags = 0;
    switch (openMode_) {
    case ModeRead:
        flags |= O_RDONLY;
        break;
    case ModeWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    default:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // With O_DSYNC a write returns only once its data has been handed to the storage device.
    if (openMode_ != ModeRead && writeThrough_) flags |= O_DSYNC;
    // Asked before opening, because O_TRUNC in ModeWrite empties the file as part of the open
    // itself.
    if (openMode_ != ModeRead && IsReadOnlyFile(fileName_)) {
        lastError_ = EACCES;
        return false;
    }
    const int fd = OpenRegularFile(fileName_, flags);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    struct stat st {};
    // The length as opened is what EndOfFile compares with; it counts as 0 when it cannot be read.
    sizeAtOpen_ = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    return true;
}

bool ZvRawFile::OpenFile() {
    if (!initialised_) return false;
    if (fd_ >= 0) return true;
    return Open();
}

bool ZvRawFile::AdoptFile(int pOpenMode, const std::string& pFilename, int pFd) {
    // Returns before Init, so a bad descriptor does not close the file now open.
    if (pFd < 0) return false;
    Init(pOpenMode, pFilename, false);
    // Init returns nothing, so a refusal shows as a mismatch: after mode 7, openMode_ still holds
    // the earlier mode. The descriptor is already this object's by then and has to be closed here.
    if (!initialised_ || openMode_ != pOpenMode || fileName_ != pFilename) {
        ::close(pFd);
        return false;
    }
    struct stat st {};
    sizeAtOpen_ = ::fstat(pFd, &st) == 0 ? st.st_size : 0;
    fd_ = pFd;
    return true;
}

bool ZvRawFile::AdoptStream(const std::string& pFilename, int pFd) {
    if (!AdoptFile(ModeWrite, pFilename, pFd)) return false;
    // Set after AdoptFile, whose Init may call CloseFile, and that clears the flag.
    stream_ = true;
    return true;
}

// Transfers use positioned reads and writes, so the tracked position is the only file
// pointer there is; "seeking" is moving it, and only a different offset moves it.
void ZvRawFile::SeekFile(std::int64_t pLoc) {
    if (pLoc == position_) return;
    position_ = pLoc;
    ++seekCount_;
}

bool ZvRawFile::ReadFile(std::span<std::int16_t> pBuffer, std::int64_t pNoOfBytes,
                         std::int64_t pPosition) {
    if (!initialised_) {
        Message("ZvRawFile: Init function not called - no filename exists.");
        return false;
    }
    if (openMode_ != ModeRead && openMode_ != ModeReadWrite) {
        Message("ZvRawFile: Illegal open mode for read operation: " + std::to_string(openMode_));
        return false;
    }
    if (fd_ < 0 && !Open()) return false;
    const std::int64_t capacity = static_cast<std::int64_t>(pBuffer.size_bytes());
    // Counts are in bytes: a buffer of 512 samples has a capacity of 1024, and -1 asks for all of
    // it.
    const std::int64_t want = pNoOfBytes == -1 ? capacity : pNoOfBytes;
    if (want < 0 || want > capacity) {
        lastError_ = EINVAL;
        return false;
    }
    if (pPosition != -1) SeekFile(pPosition);
    auto* dst = reinterpret_cast<char*>(pBuffer.data());
    std::int64_t done = 0;
    bool ok = true;
    // pread may deliver less than was asked, so the loop goes on behind what has arrived. A call
    // interrupted by a signal is simply repeated.
    while (done < want) {
        const ssize_t n = ::pread(fd_, dst + done, static_cast<size_t>(want - done),
                                  static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            ok = false;
            break;
        }
        if (n == 0) break; // end of file: a short read is not a failure
        done += n;
    }
    // Set after a failure too, so the caller can tell how much arrived. Reading 1024 bytes at 4096
    // leaves the position at 5120, and a following read there counts no seek.
    noOfBytesRead_ = done;
    position_ += done;
    return ok;
}

bool ZvRawFile::WriteFile(std::span<const std::int16_t> pBuffer, std::int64_t pNoOfBytes,
                          std::int64_t pPosition) {
    if (!initialised_) {
        Message("ZvRawFile: Init function not called - no filename exists.");
        return false;
    }
    if (openMode_ != ModeWrite && openMode_ != ModeReadWrite) {
        Message("ZvRawFile: Illegal open mode for write operation: " + std::to_string(openMode_));
        return false;
    }
    if (fd_ < 0 && !Open()) return false;
    const std::int64_t capacity = static_cast<std::int64_t>(pBuffer.size_bytes());
    const std::int64_t want = pNoOfBytes == -1 ? capacity : pNoOfBytes;
    if (want < 0 || want > capacity) {
        lastError_ = EINVAL;
        return false;
    }
    if (pPosition != -1) SeekFile(pPosition);
    const auto* src = reinterpret_cast<const char*>(pBuffer.data());
    std::int64_t done = 0;
    bool ok = true;
    while (done < want) {
        // A pipe has no offsets and pwrite on it fails with ESPIPE, so a stream takes plain write.
        // position_ then merely counts the bytes sent.
        const ssize_t n = stream_ ? ::write(fd_, src + done, static_cast<size_t>(want - done))
                                  : ::pwrite(fd_, src + done, static_cast<size_t>(want - done),
                                             static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            ok = false;
            break;
        }
        done += n;
    }
    // After an error part of the block may be in the file; this count tells how much, and
    // TruncateTo can take it back.
    noOfBytesWritten_ = done;
    position_ += done;
    return ok;
}

bool ZvRawFile::CloseFile() {
    if (!initialised_ || fd_ < 0) return false;
    stream_ = false;
    const int rc = ::close(fd_);
    if (rc != 0) lastError_ = errno;
    // Cleared even when close reports an error: Linux has released the number by then, and closing
    // it again could hit a file opened since.
    fd_ = -1;
    return rc == 0;
}

void ZvRawFile::SizeBuffer(std::vector<std::uint8_t>& pBuffer, int pBufSize) {
    // A negative size gives an empty buffer, and assign also zeroes what a reused buffer held.
    pBuffer.assign(static_cast<std::size_t>(std::max(pBufSize, 0)), 0);
}

bool ZvRawFile::EndOfFile() {
    if (!initialised_) {
        Message("ZvRawFile: Init function not called - no file is open.");
        return false;
    }
    // The end is the length noted at opening, so bytes written since then do not move it.
    return position_ >= sizeAtOpen_;
}

std::int64_t ZvRawFile::LengthOfFile() {
    if (!initialised_) {
        Message("ZvRawFile: Init function not called - no filename exists.");
        return 0;
    }
    struct stat st {};
    // While open, the descriptor is asked, so the answer stays with this file even if its name has
    // passed to another. A failure answers 0, as an empty file does; LastError tells the reason.
    const int rc = fd_ >= 0 ? ::fstat(fd_, &st) : ::stat(fileName_.c_str(), &st);
    if (rc != 0) {
        lastError_ = errno;
        return 0;
    }
    return st.st_size;
}

bool ZvRawFile::IsOpen(const std::string& pFilename) const {
    if (fd_ < 0) return false;
    if (pFilename.empty()) return true;
    // Only the name passed in is trimmed, so " TAKE.raw " matches an open "take.raw".
    return EqualNoCase(fileName_, Trimmed(pFilename));
}

bool ZvRawFile::TruncateTo(std::int64_t pLength) {
    if (fd_ < 0 || stream_) return false;
    // The tracked position stays where it was, so a caller who goes on writing from the cut passes
    // the position.
    if (::ftruncate(fd_, static_cast<off_t>(pLength)) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool ZvRawFile::Reserve(std::int64_t pLength) {
    if (fd_ < 0 || stream_ || pLength <= 0) return false;
    // A refusal leaves lastError_ alone, since the writes can do without the reservation.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(pLength)) != 0) return false;
    return true;
}
