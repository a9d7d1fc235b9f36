#pragma once

// What became of a file a pass has open: still the file its name stands for, still as long as
// the pass needs it, its first bytes (a recording's header) as they were. Readers and writers
// ask the same questions at every block, so a file deleted, replaced, cut short or given
// another header by another program is noticed by all of them in the same way.
//
// The watch keeps a descriptor of its own, so it can still look at the file after the pass
// has closed its own.

#include "storage/ZvFileChecks.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ZvFileWatch {
public:
    enum class Change { None, Deleted, Replaced, Truncated, HeadChanged };

    ZvFileWatch() = default;
    ~ZvFileWatch();
    ZvFileWatch(const ZvFileWatch&) = delete;
    ZvFileWatch& operator=(const ZvFileWatch&) = delete;

    // Starts watching the file open as fd under path: which file it is, its length and its first
    // headBytes bytes. False when they cannot be read (the file ends inside them); nothing is
    // watched then.
    bool Start(int fd, const std::string& path, std::size_t headBytes);
    bool Watching() const { return fd_ >= 0; }

    // What became of the file since Start, for a holder that needs at least minLength bytes of
    // it. The first change found stays the answer: a file that went once is not trusted again.
    Change Check(std::int64_t minLength);
    Change Found() const { return found_; }

    // The file's length now (-1 when it cannot be told), and when watching started.
    std::int64_t Length() const;
    std::int64_t LengthAtStart() const { return lengthAtStart_; }
    const ZvFileId& Identity() const { return id_; }
    // The first bytes as watching started (or as the holder last wrote them).
    std::span<const std::uint8_t> Head() const { return head_; }
    // The holder has written these first bytes itself: they are not another program's change.
    void AcceptHead(std::span<const std::uint8_t> head);

private:
    void Close();

    int fd_ = -1;
    std::string path_;
    ZvFileId id_;
    std::int64_t lengthAtStart_ = 0;
    std::vector<std::uint8_t> head_;
    Change found_ = Change::None;
};
