/*
 * Holds an exclusive flock on a recording through one open descriptor and answers questions about
 * the file through it. Take sets fd_ only once the lock is won, and the length, read, write and
 * identity calls all rest on it. A failed Take leaves its reason in error_ and holderPid_, from
 * which Refusal makes its text; WriteAt uses error_ as well.
 */
#include "storage/ZvWriterLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

ZvWriterLock::~ZvWriterLock() {
    Release();
}

// Lets go of any earlier lock first: flock belongs to each separate open, so taking the same file
// again would otherwise be refused by this object's own lock.
bool ZvWriterLock::Take(const std::string& path) {
    Release();
    path_ = path;
    error_ = 0;
    holderPid_ = 0;
    if (IsReadOnlyFile(path)) {
        error_ = EACCES;
        return false;
    }
    // Opened for writing although the lock needs no more than a descriptor: where locks are
    // emulated over byte-range locks (NFS) an exclusive one needs a writable descriptor.
    const int fd = OpenRegularFile(path, O_RDWR);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno == EINTR ? EWOULDBLOCK : errno;
        // Looked up before the close, since the file's identity is read from the descriptor. The
        // holder may be gone by then, which leaves 0.
        if (error_ == EWOULDBLOCK) holderPid_ = FindLockHolder(FileIdOf(fd));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// Leaves path_ and error_ alone, so Path and Refusal still answer afterwards.
void ZvWriterLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_); // the lock goes with the last descriptor of this open
    fd_ = -1;
}

std::string ZvWriterLock::Refusal() const {
    if (error_ == EWOULDBLOCK) {
        // Another lock object in this same process holds the file.
        if (holderPid_ == static_cast<int>(::getpid()))
            return "is already being written by this program";
        return "is in use by another program" +
               (holderPid_ > 0 ? " (process " + std::to_string(holderPid_) + ")" : std::string()) +
               " that is writing it";
    }
    if (error_ == kNotRegularFile) return "is not a regular file";
    return "cannot be written: " + FileErrorText(error_);
}

// While the descriptor is open the system cannot give the file's inode number to a new file, so
// equal identities do mean the same file.
ZvWriterLock::NameState ZvWriterLock::CheckName() const {
    const ZvFileId now = FileIdOf(path_);
    if (!now.valid) return NameState::Gone;
    return now == Identity() ? NameState::Same : NameState::Replaced;
}

std::int64_t ZvWriterLock::Length() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// After a false, part of bytes may already be overwritten.
bool ZvWriterLock::Peek(std::span<std::uint8_t> bytes, std::int64_t offset) const {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool ZvWriterLock::WriteAt(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Without a held file the loop never runs and no errno is set, so the reason is given here.
    if (fd_ < 0) error_ = EBADF;
    return fd_ >= 0;
}

int FindLockHolder(const ZvFileId& file) {
    if (!file.valid) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952932 0 EOF"; waiters are marked "->".
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string id, kind, advisory, access, pid, where;
        // A waiter's line has "->" in the place of the kind, so this passes over it too.
        if (!(in >> id >> kind) || kind != "FLOCK") continue;
        if (!(in >> advisory >> access >> pid >> where) || access != "WRITE") continue;
        // The device's major and minor numbers in hexadecimal, then the inode.
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        // "fe:00:10952932" reads as major 254, minor 0, inode 10952932.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
        if (maj == major(file.device) && min == minor(file.device) && ino == file.inode)
            return std::atoi(pid.c_str());
    }
    return 0;
}
