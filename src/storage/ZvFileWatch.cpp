/*
 * Notices when an open file is deleted, replaced, cut short or altered in its first bytes. Start
 * keeps a duplicate descriptor, the file's identity and a copy of its head; Check compares these
 * with the present state and holds on to the first change found until the next Start.
 */
#include "storage/ZvFileWatch.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exactly bytes.size() bytes at offset 0; false when the file holds fewer or cannot be read.
bool ReadHead(int fd, std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the file position alone, which the duplicate shares with the caller's
        // descriptor.
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ZvFileWatch::~ZvFileWatch() {
    Close();
}

void ZvFileWatch::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ZvFileWatch::Start(int fd, const std::string& path, std::size_t headBytes) {
    Close();
    found_ = Change::None;
    if (fd < 0) return false;
    // Holding the file open also keeps its inode number from being reused, so a replacement cannot
    // look like the original.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    fd_ = own;
    path_ = path;
    id_ = FileIdOf(fd_);
    lengthAtStart_ = Length();
    head_.assign(headBytes, 0);
    if (!id_.valid || lengthAtStart_ < 0 || !ReadHead(fd_, head_)) {
        Close();
        return false;
    }
    return true;
}

ZvFileWatch::Change ZvFileWatch::Check(std::int64_t minLength) {
    if (fd_ < 0 || found_ != Change::None) return found_;
    const ZvFileId named = FileIdOf(path_);
    if (!named.valid)
        found_ = Change::Deleted;
    else if (!(named == id_))
        found_ = Change::Replaced;
    else if (Length() < minLength)
        found_ = Change::Truncated;
    else {
        std::vector<std::uint8_t> now(head_.size());
        if (!ReadHead(fd_, now) || now != head_) found_ = Change::HeadChanged;
    }
    return found_;
}

std::int64_t ZvFileWatch::Length() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Call this after rewriting the head on purpose, or Check reports HeadChanged. A shorter head
// updates only the front.
void ZvFileWatch::AcceptHead(std::span<const std::uint8_t> head) {
    std::copy_n(head.begin(), std::min(head.size(), head_.size()), head_.begin());
}
