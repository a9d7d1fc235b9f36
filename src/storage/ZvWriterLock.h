#pragma once

// One writer per recording. Whatever writes a recording's sound or header takes its writer
// lock first and keeps it while it writes; a second writer, in another program or in this one,
// is refused at once instead of waiting. The lock is advisory (flock on the file): readers
// never take it and are never blocked. The system releases it when its holder goes, however it
// goes, so a killed recorder never leaves a recording locked.
//
// The lock keeps the file open while it is held, so it can also tell what became of the file
// meanwhile: deleted or replaced under its name, cut short, its first bytes changed.

#include "storage/ZvFileChecks.h"

#include <cstdint>
#include <span>
#include <string>

class ZvWriterLock {
public:
    ZvWriterLock() = default;
    ~ZvWriterLock();
    ZvWriterLock(const ZvWriterLock&) = delete;
    ZvWriterLock& operator=(const ZvWriterLock&) = delete;

    // Takes the lock on the regular file that path names; never waits and never creates the
    // file. False when refused: Refusal() says why.
    bool Take(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Why the last Take failed: the system's error number, EWOULDBLOCK when another holds it.
    int Error() const { return error_; }
    // The process holding the lock when Take found it held, where the system tells (else 0).
    int HolderPid() const { return holderPid_; }
    // Why the last Take failed, to follow the file's name: "is in use by another program
    // (process 123) that is writing it", "is not a regular file", "cannot be written: ...".
    std::string Refusal() const;

    // What the held file is now. Identity() is the file the lock is on.
    ZvFileId Identity() const { return FileIdOf(fd_); }
    enum class NameState { Same, Gone, Replaced };
    // Whether the name still stands for the file the lock is on.
    NameState CheckName() const;
    // The file's length now (-1 when it cannot be told).
    std::int64_t Length() const;
    // Reads exactly bytes.size() bytes at offset; false when the file holds fewer.
    bool Peek(std::span<std::uint8_t> bytes, std::int64_t offset) const;
    // Writes through the held file (the holder's own small writes, such as a header); false
    // with the system's error number in Error() when not all of it was written.
    bool WriteAt(std::span<const std::uint8_t> bytes, std::int64_t offset);

private:
    int fd_ = -1;
    std::string path_;
    int error_ = 0;
    int holderPid_ = 0;
};

// The process that holds a write lock taken with flock on the given file, as /proc/locks
// tells it; 0 when it does not.
int FindLockHolder(const ZvFileId& file);
