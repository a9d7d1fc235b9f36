#pragma once

// The layout of an undo journal (see ZvUndoJournal.h) and the pieces it is read and written
// with; only the journal's own sources include this.
//
// A journal file:
//   0     the state block (64 bytes): magic, version, state (0 written to, 1 finished), where
//         the finishing record lies and how long the journal then is, its checksum. Rewritten
//         in place once, when the journal is finished; everything else is only appended.
//   64    the head (1416 bytes): role (1 undo, 2 redo), samples per frame, generation, the take
//         (when, which tracks, its frames when known), the length and the 1354-byte header to
//         put back, checksum.
//   1480  records, each: type (1 image, 2 finish), 0, payload length (64-bit), payload, and a
//         checksum of all that seeded with the record's number, so none can be moved or lost
//         unnoticed.
// An image is a stretch of the recording (offset, bytes) with the tracks it keeps and the
// samples it keeps of them (only those within the length to put back): every byte of the
// stretch when every track is kept, else the kept tracks' samples frame by frame. A take's
// image also carries the hash of the block the take wrote there. The finishing record holds the
// recording's length after the journal was made, the take's frames, and the hash of each
// image's stretch as the recording then held it: what it must still hold for the journal to
// apply.

#include "storage/ZvUndoJournal.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

// Journals hold samples and hash words as they lie in memory, like the recording itself.
static_assert(std::endian::native == std::endian::little,
              "the journal's layout assumes a little-endian host");

namespace zvjournal {

constexpr std::uint8_t kMagic[8] = {'T', 'V', 'L', 'U', 'N', 'D', 'O', '\x1a'};
constexpr std::uint32_t kVersion = 1;
constexpr std::int64_t kStateBytes = 64;
constexpr std::int64_t kHeadBytes = 1416;
constexpr std::int64_t kFirstRecord = kStateBytes + kHeadBytes;
constexpr std::uint32_t kImage = 1;
constexpr std::uint32_t kFinish = 2;
constexpr std::int64_t kRecordHeadBytes = 16;
constexpr std::int64_t kImageFieldBytes = 40;
// No record this program writes comes near it; a larger one is damage, not a reason to
// allocate.
constexpr std::int64_t kMaxPayload = std::int64_t{1} << 30;
// Stretches the program copies in one piece.
constexpr std::int64_t kChunkBytes = std::int64_t{4} << 20;
constexpr std::uint32_t kRoleUndo = 1;
constexpr std::uint32_t kRoleRedo = 2;
constexpr std::uint32_t kHashKnown = 1; // image flag: it carries the hash of the take's block

// A 64-bit hash of a byte stream, the same however the stream is cut into pieces. It guards
// against accidents (a damaged or edited journal, a changed recording), not against intent.
class Hasher {
public:
    explicit Hasher(std::uint64_t seed = 0)
        : h_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    void Add(const std::uint8_t* p, std::size_t n) {
        length_ += n;
        while (n > 0 && filled_ > 0) {
            word_ |= static_cast<std::uint64_t>(*p++) << (8 * filled_);
            --n;
            if (++filled_ == 8) Mix();
        }
        for (; n >= 8; n -= 8, p += 8) {
            std::memcpy(&word_, p, 8);
            Mix();
        }
        while (n > 0) {
            word_ |= static_cast<std::uint64_t>(*p++) << (8 * filled_++);
            --n;
        }
    }
    void Add(std::span<const std::uint8_t> b) { Add(b.data(), b.size()); }
    std::uint64_t Value() const {
        std::uint64_t h = h_ ^ (word_ * 0xC2B2AE3D27D4EB4Full) ^ (length_ * 0x165667B19E3779F9ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 33);
    }

private:
    void Mix() {
        h_ = std::rotl(h_ ^ (word_ * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
        word_ = 0;
        filled_ = 0;
    }
    std::uint64_t h_;
    std::uint64_t word_ = 0;
    int filled_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t HashOf(std::span<const std::uint8_t> b, std::uint64_t seed = 0);

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
inline std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

inline std::uint32_t AllTracks(int frameSize) {
    return frameSize >= 32 ? ~0u : (1u << frameSize) - 1u;
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Exactly n bytes, or false with the system's reason (0 when the file ends first).
bool ReadAt(int fd, void* to, std::int64_t n, std::int64_t at, int& error);
bool WriteAt(int fd, const void* from, std::int64_t n, std::int64_t at, int& error);
// Up to n bytes from at, the rest of `to` zero: the part of a stretch past the file's end.
bool ReadFilled(int fd, std::uint8_t* to, std::int64_t n, std::int64_t at, int& error);
std::int64_t LengthOf(int fd);
// A rename or a removal in the folder reaches the disk.
bool SyncFolder(const std::string& path, int& error);

// Where a journal is written until it is whole.
std::string AsidePath(const std::string& journal);
// A new journal file written aside, never through a name someone else put there, with the
// recording's own permissions (it holds the recording's sound).
int CreateAside(const std::string& aside, const std::string& recording, bool writeThrough,
                int& error);

std::vector<std::uint8_t> StateBlock(bool finished, std::int64_t finishAt, std::int64_t end);

struct Head {
    std::uint32_t role = kRoleUndo;
    int frameSize = 0;
    std::uint64_t generation = 1;
    ZvTakeFacts take;
    std::int64_t restoreLength = 0;
    WaveFileHeaderBytes header{};
};
std::vector<std::uint8_t> HeadBlock(const Head& h);

// Appends a record: its head, the payload's fields, its data, and its checksum.
void AppendRecord(std::vector<std::uint8_t>& out, std::uint64_t number, std::uint32_t type,
                  std::span<const std::uint8_t> fields, std::span<const std::uint8_t> data);

struct Image {
    std::int64_t at = 0; // where its kept samples lie in the journal
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    std::uint32_t tracks = 0;
    std::uint32_t flags = 0;
    std::uint64_t newHash = 0;
    std::int64_t kept = 0;
};
std::vector<std::uint8_t> ImageFields(const Image& i);
std::vector<std::uint8_t> FinishFields(std::int64_t length, std::int64_t frames,
                                       const std::vector<std::uint64_t>& hashes);

// The kept samples of `tracks` of whole frames from a stretch of the recording's bytes, and
// putting them back.
void KeepTracks(std::span<const std::uint8_t> frames, int frameSize, std::uint32_t tracks,
                std::vector<std::uint8_t>& out);
void PutTracks(std::span<std::uint8_t> frames, int frameSize, std::uint32_t tracks,
               std::span<const std::uint8_t> kept);

// A journal as read back.
struct Journal {
    std::string path;
    Head head;
    std::vector<Image> images;
    bool finished = false; // it has its finishing record
    std::int64_t lengthAfter = 0;
    std::int64_t frames = 0;
    std::vector<std::uint64_t> hashes;
    std::int64_t end = kFirstRecord; // after its last whole record
    std::uint64_t records = 0;
    bool Whole(const Image& i) const { return i.tracks == AllTracks(head.frameSize); }
    int FrameBytes() const { return 2 * head.frameSize; }
};

// "the undo journal (PATH)", "the redo journal (PATH)"
std::string Named(const Journal& j);
std::string NamedPath(const std::string& path, bool redo);

enum class Read { Ok, Missing, Problem };

// Reads a journal's head and the places of its records. `verify` reads every kept sample to
// check every record (before anything is changed); without it only the head, the state and the
// finishing record are checked (enough to say what the journal offers), and a finished
// journal's images are not read at all. A journal still being
// written (a take killed, a full disk) ends at its last whole record; a finished one must be
// whole. A problem is said as the end of a sentence naming the journal.
Read ReadJournal(const std::string& path, bool redo, bool verify, Journal& j, std::string& problem);

} // namespace zvjournal
