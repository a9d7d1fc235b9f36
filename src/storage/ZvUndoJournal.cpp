#include "storage/ZvUndoJournal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Journals hold samples as they lie in memory, like the recording itself.
static_assert(std::endian::native == std::endian::little,
              "the journal's layout assumes a little-endian host");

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

namespace {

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

std::uint64_t HashOf(std::span<const std::uint8_t> b, std::uint64_t seed = 0) {
    Hasher h(seed);
    h.Add(b);
    return h.Value();
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::uint32_t AllTracks(int frameSize) {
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
bool ReadAt(int fd, void* to, std::int64_t n, std::int64_t at, int& error) {
    auto* p = static_cast<std::uint8_t*>(to);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, static_cast<std::size_t>(n - done),
                                  static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            error = r < 0 ? errno : 0;
            return false;
        }
        done += r;
    }
    return true;
}

bool WriteAt(int fd, const void* from, std::int64_t n, std::int64_t at, int& error) {
    const auto* p = static_cast<const std::uint8_t*>(from);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd, p + done, static_cast<std::size_t>(n - done),
                                   static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = errno;
            return false;
        }
        done += r;
    }
    return true;
}

// Up to n bytes from at, the rest of `to` zero: the part of a stretch past the file's end.
bool ReadFilled(int fd, std::uint8_t* to, std::int64_t n, std::int64_t at, int& error) {
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, to + done, static_cast<std::size_t>(n - done),
                                  static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = errno;
            return false;
        }
        if (r == 0) break;
        done += r;
    }
    std::fill(to + done, to + n, std::uint8_t{0});
    return true;
}

std::int64_t LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A rename or a removal in the folder reaches the disk.
bool SyncFolder(const std::string& path, int& error) {
    const Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

std::string JournalPath(const std::string& recording, const char* suffix) {
    const std::filesystem::path p(recording);
    return (p.parent_path() / ("." + p.filename().string() + suffix)).string();
}

std::string AsidePath(const std::string& journal) {
    return journal + ".new";
}

// A new journal file written aside, never through a name someone else put there, with the
// recording's own permissions (it holds the recording's sound).
int CreateAside(const std::string& aside, const std::string& recording, bool writeThrough,
                int& error) {
    ::unlink(aside.c_str()); // what a killed writer left
    struct stat st {};
    const mode_t mode = ::stat(recording.c_str(), &st) == 0 ? (st.st_mode & 0666) | 0600 : 0644;
    const int fd = ::open(
        aside.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | (writeThrough ? O_DSYNC : 0), mode);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    ::fchmod(fd, mode);
    return fd;
}

std::vector<std::uint8_t> StateBlock(bool finished, std::int64_t finishAt, std::int64_t end) {
    std::vector<std::uint8_t> b(kMagic, kMagic + 8);
    Put32(b, kVersion);
    Put32(b, finished ? 1 : 0);
    Put64(b, static_cast<std::uint64_t>(finishAt));
    Put64(b, static_cast<std::uint64_t>(end));
    b.resize(kStateBytes - 8, 0);
    Put64(b, HashOf(b));
    return b;
}

struct Head {
    std::uint32_t role = kRoleUndo;
    int frameSize = 0;
    std::uint64_t generation = 1;
    ZvTakeFacts take;
    std::int64_t restoreLength = 0;
    WaveFileHeaderBytes header{};
};

std::vector<std::uint8_t> HeadBlock(const Head& h) {
    std::vector<std::uint8_t> b;
    Put32(b, h.role);
    Put32(b, static_cast<std::uint32_t>(h.frameSize));
    Put64(b, h.generation);
    Put64(b, static_cast<std::uint64_t>(h.take.MadeAt));
    Put32(b, h.take.Tracks);
    Put32(b, 0);
    Put64(b, static_cast<std::uint64_t>(h.restoreLength));
    Put64(b, static_cast<std::uint64_t>(h.take.Frames));
    b.insert(b.end(), h.header.begin(), h.header.end());
    b.resize(kHeadBytes - 8, 0);
    Put64(b, HashOf(b));
    return b;
}

// Appends a record: its head, the payload's fields, its data, and its checksum.
void AppendRecord(std::vector<std::uint8_t>& out, std::uint64_t number, std::uint32_t type,
                  std::span<const std::uint8_t> fields, std::span<const std::uint8_t> data) {
    const std::size_t start = out.size();
    Put32(out, type);
    Put32(out, 0);
    Put64(out, fields.size() + data.size());
    out.insert(out.end(), fields.begin(), fields.end());
    out.insert(out.end(), data.begin(), data.end());
    Put64(out, HashOf({out.data() + start, out.size() - start}, number));
}

struct Image {
    std::int64_t at = 0; // where its kept samples lie in the journal
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    std::uint32_t tracks = 0;
    std::uint32_t flags = 0;
    std::uint64_t newHash = 0;
    std::int64_t kept = 0;
};

std::vector<std::uint8_t> ImageFields(const Image& i) {
    std::vector<std::uint8_t> f;
    Put64(f, static_cast<std::uint64_t>(i.offset));
    Put64(f, static_cast<std::uint64_t>(i.bytes));
    Put32(f, i.tracks);
    Put32(f, i.flags);
    Put64(f, i.newHash);
    Put64(f, static_cast<std::uint64_t>(i.kept));
    return f;
}

std::vector<std::uint8_t> FinishFields(std::int64_t length, std::int64_t frames,
                                       const std::vector<std::uint64_t>& hashes) {
    std::vector<std::uint8_t> f;
    Put64(f, static_cast<std::uint64_t>(length));
    Put64(f, static_cast<std::uint64_t>(frames));
    Put64(f, hashes.size());
    for (const std::uint64_t h : hashes) Put64(f, h);
    return f;
}

// The tracks a mask keeps, in track order; answers how many.
int TrackList(int frameSize, std::uint32_t tracks, int (&list)[32]) {
    int count = 0;
    for (int t = 0; t < frameSize && t < 32; ++t)
        if (tracks >> t & 1u) list[count++] = t;
    return count;
}

// The kept samples of `tracks` of whole frames from a stretch of the recording's bytes.
void KeepTracks(std::span<const std::uint8_t> frames, int frameSize, std::uint32_t tracks,
                std::vector<std::uint8_t>& out) {
    int list[32];
    const int count = TrackList(frameSize, tracks, list);
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(frameSize);
    const std::size_t n = frames.size() / frameBytes;
    out.resize(n * 2 * static_cast<std::size_t>(count));
    std::uint8_t* to = out.data();
    for (const std::uint8_t* f = frames.data(); f < frames.data() + n * frameBytes; f += frameBytes)
        for (int k = 0; k < count; ++k, to += 2) std::memcpy(to, f + 2 * list[k], 2);
}

// Puts kept samples back into whole frames of the recording's bytes.
void PutTracks(std::span<std::uint8_t> frames, int frameSize, std::uint32_t tracks,
               std::span<const std::uint8_t> kept) {
    int list[32];
    const int count = TrackList(frameSize, tracks, list);
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(frameSize);
    const std::size_t n =
        std::min(frames.size() / frameBytes,
                 count > 0 ? kept.size() / (2 * static_cast<std::size_t>(count)) : 0);
    const std::uint8_t* from = kept.data();
    for (std::uint8_t* f = frames.data(); f < frames.data() + n * frameBytes; f += frameBytes)
        for (int k = 0; k < count; ++k, from += 2) std::memcpy(f + 2 * list[k], from, 2);
}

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

std::string Named(const Journal& j) {
    return std::string(j.head.role == kRoleRedo ? "the redo journal (" : "the undo journal (") +
           j.path + ")";
}

std::string NamedPath(const std::string& path, bool redo) {
    return std::string(redo ? "the redo journal (" : "the undo journal (") + path + ")";
}

enum class Read { Ok, Missing, Problem };

// Reads a journal's head and the places of its records. `verify` reads every kept sample to
// check every record (before anything is changed); without it only the head, the state and the
// finishing record are checked (enough to say what the journal offers). A journal still being
// written (a take killed, a full disk) ends at its last whole record; a finished one must be
// whole.
Read ReadJournal(const std::string& path, bool redo, bool verify, Journal& j,
                 std::string& problem) {
    j = Journal{};
    j.path = path;
    const Fd f(OpenRegularFile(path, O_RDONLY));
    if (f.fd < 0) {
        if (errno == ENOENT) return Read::Missing;
        problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(errno);
        return Read::Problem;
    }
    const auto damaged = [&](const std::string& why) {
        problem = NamedPath(path, redo) + " is damaged (" + why + ")";
        return Read::Problem;
    };
    const std::int64_t size = LengthOf(f.fd);
    int error = 0;
    std::uint8_t state[kStateBytes];
    if (size < kStateBytes || !ReadAt(f.fd, state, kStateBytes, 0, error)) {
        if (error != 0) {
            problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(error);
            return Read::Problem;
        }
        return damaged("it is cut short");
    }
    if (std::memcmp(state, kMagic, 8) != 0) {
        problem = NamedPath(path, redo) + " is not an undo journal of this program";
        return Read::Problem;
    }
    if (Get64(state + kStateBytes - 8) != HashOf({state, kStateBytes - 8}))
        return damaged("its first bytes do not match their checksum");
    if (Get32(state + 8) != kVersion)
        return damaged("it says it is of version " + std::to_string(Get32(state + 8)));
    const bool finishedState = Get32(state + 12) == 1;
    const auto finishAt = static_cast<std::int64_t>(Get64(state + 16));
    const auto stateEnd = static_cast<std::int64_t>(Get64(state + 24));

    std::vector<std::uint8_t> head(static_cast<std::size_t>(kHeadBytes));
    if (size < kFirstRecord || !ReadAt(f.fd, head.data(), kHeadBytes, kStateBytes, error))
        return damaged("it is cut short");
    if (Get64(head.data() + kHeadBytes - 8) != HashOf({head.data(), kHeadBytes - 8}))
        return damaged("its head does not match its checksum");
    Head& h = j.head;
    h.role = Get32(head.data());
    h.frameSize = static_cast<int>(Get32(head.data() + 4));
    h.generation = Get64(head.data() + 8);
    h.take.MadeAt = static_cast<std::int64_t>(Get64(head.data() + 16));
    h.take.Tracks = Get32(head.data() + 24);
    h.restoreLength = static_cast<std::int64_t>(Get64(head.data() + 32));
    h.take.Frames = std::max<std::int64_t>(static_cast<std::int64_t>(Get64(head.data() + 40)), 0);
    std::copy_n(head.data() + 48, kWaveFileHeaderSize, h.header.begin());
    const WaveFileHeader header = DecodeWaveFileHeader(h.header);
    if (h.role != (redo ? kRoleRedo : kRoleUndo))
        return damaged(redo ? "it holds an undo, not a redo" : "it holds a redo, not an undo");
    if (!CheckWaveFileHeader(header, RecordingFileSignature()).ok() ||
        header.FrameSize != h.frameSize ||
        h.restoreLength < static_cast<std::int64_t>(kWaveFileHeaderSize) ||
        h.restoreLength > kMaxRecordingFileBytes)
        return damaged("the header it keeps is not a recording's");
    if (finishedState && (size < stateEnd || finishAt < kFirstRecord || finishAt >= stateEnd))
        return damaged("it is cut short");
    if (finishedState && size > stateEnd) return damaged("it has bytes past its end");

    const int frameBytes = j.FrameBytes();
    std::int64_t at = kFirstRecord;
    std::vector<std::uint8_t> buffer;
    while (at < size) {
        // A record cut off by the end of the file is where a journal still being written ends.
        std::uint8_t rh[kRecordHeadBytes];
        const std::uint64_t number = j.records + 1;
        const bool headRead =
            size - at >= kRecordHeadBytes && ReadAt(f.fd, rh, kRecordHeadBytes, at, error);
        const std::uint32_t type = headRead ? Get32(rh) : 0;
        const auto length = headRead ? static_cast<std::int64_t>(Get64(rh + 8)) : -1;
        const bool fits = headRead && (type == kImage || type == kFinish) && length >= 0 &&
                          length <= kMaxPayload && at + kRecordHeadBytes + length + 8 <= size;
        if (!fits) {
            if (error != 0) {
                problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(error);
                return Read::Problem;
            }
            if (finishedState) return damaged("record " + std::to_string(number) + " is cut short");
            break;
        }
        const std::int64_t payloadAt = at + kRecordHeadBytes;
        const std::int64_t next = payloadAt + length + 8;
        // The fields of an image, or the whole of a finishing record; the kept samples are read
        // only to verify them.
        const std::int64_t fieldBytes =
            type == kImage ? std::min(length, kImageFieldBytes) : length;
        buffer.resize(static_cast<std::size_t>(fieldBytes));
        std::uint8_t sum[8];
        if (!ReadAt(f.fd, buffer.data(), fieldBytes, payloadAt, error) ||
            !ReadAt(f.fd, sum, 8, next - 8, error)) {
            problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(error);
            return Read::Problem;
        }
        const bool check = verify || type == kFinish;
        bool sumOk = true;
        if (check) {
            Hasher hs(number);
            hs.Add(rh, kRecordHeadBytes);
            hs.Add(buffer);
            std::vector<std::uint8_t> rest;
            for (std::int64_t done = fieldBytes; done < length;) {
                const std::int64_t n = std::min(kChunkBytes, length - done);
                rest.resize(static_cast<std::size_t>(n));
                if (!ReadAt(f.fd, rest.data(), n, payloadAt + done, error)) {
                    problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(error);
                    return Read::Problem;
                }
                hs.Add(rest);
                done += n;
            }
            sumOk = hs.Value() == Get64(sum);
        }
        if (!sumOk) {
            // Only the very last record of a journal still being written may be half there.
            if (!finishedState && next == size) break;
            return damaged("record " + std::to_string(number) + " does not match its checksum");
        }
        if (type == kImage) {
            if (length < kImageFieldBytes)
                return damaged("record " + std::to_string(number) + " is too short");
            Image i;
            i.at = payloadAt + kImageFieldBytes;
            i.offset = static_cast<std::int64_t>(Get64(buffer.data()));
            i.bytes = static_cast<std::int64_t>(Get64(buffer.data() + 8));
            i.tracks = Get32(buffer.data() + 16);
            i.flags = Get32(buffer.data() + 20);
            i.newHash = Get64(buffer.data() + 24);
            i.kept = static_cast<std::int64_t>(Get64(buffer.data() + 32));
            // Nothing may send a write where the recording has no business being written.
            bool sound = i.offset >= 0 && i.bytes >= 0 && i.kept >= 0 &&
                         i.offset <= kMaxRecordingFileBytes &&
                         i.bytes <= kMaxRecordingFileBytes - i.offset &&
                         i.kept == length - kImageFieldBytes && i.tracks != 0 &&
                         (i.tracks & ~AllTracks(h.frameSize)) == 0;
            // What an image keeps lies within the length the journal puts back.
            if (sound && j.Whole(i)) {
                sound = i.kept <= i.bytes && (i.kept == 0 || i.offset + i.kept <= h.restoreLength);
            } else if (sound) {
                const std::int64_t perFrame = 2 * std::popcount(i.tracks);
                const std::int64_t keptBytes = i.kept / perFrame * frameBytes;
                sound = i.offset >= kFirstFrameOffset &&
                        (i.offset - kFirstFrameOffset) % frameBytes == 0 &&
                        i.bytes % frameBytes == 0 && i.kept % perFrame == 0 &&
                        keptBytes <= i.bytes &&
                        (keptBytes == 0 || i.offset + keptBytes <= h.restoreLength);
            }
            if (!sound)
                return damaged("record " + std::to_string(number) + " does not fit a recording");
            j.images.push_back(i);
        } else {
            if (length < 24 ||
                static_cast<std::int64_t>(Get64(buffer.data() + 16)) !=
                    static_cast<std::int64_t>(j.images.size()) ||
                length != 24 + 8 * static_cast<std::int64_t>(j.images.size()))
                return damaged("its last record does not fit the others");
            if (next != size || (finishedState && at != finishAt))
                return damaged("it has records past its last");
            j.finished = true;
            j.lengthAfter = static_cast<std::int64_t>(Get64(buffer.data()));
            j.frames = static_cast<std::int64_t>(Get64(buffer.data() + 8));
            for (std::size_t k = 0; k < j.images.size(); ++k)
                j.hashes.push_back(Get64(buffer.data() + 24 + 8 * k));
        }
        ++j.records;
        at = next;
        j.end = at;
    }
    if (finishedState && !j.finished) return damaged("it is cut short");
    return Read::Ok;
}

// A recording is another's when what makes it itself differs: made at another moment, with
// another shape or other texts.
bool SameRecording(const WaveFileHeaderBytes& a, const WaveFileHeaderBytes& b) {
    const WaveFileHeader x = DecodeWaveFileHeader(a);
    const WaveFileHeader y = DecodeWaveFileHeader(b);
    return x.Signature == y.Signature && x.NoOfTracks == y.NoOfTracks &&
           x.SampleRate == y.SampleRate && x.FrameSize == y.FrameSize &&
           std::memcmp(&x.DateCreated, &y.DateCreated, sizeof(double)) == 0 && x.Title == y.Title &&
           x.Author == y.Author;
}

// The hash of the recording's bytes over a stretch (cut at its end).
bool HashStretch(int fd, std::int64_t offset, std::int64_t bytes, std::int64_t length,
                 std::uint64_t& hash, int& error) {
    const std::int64_t n = std::clamp<std::int64_t>(length - offset, 0, bytes);
    Hasher h;
    std::vector<std::uint8_t> b;
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t k = std::min(kChunkBytes, n - done);
        b.resize(static_cast<std::size_t>(k));
        if (!ReadAt(fd, b.data(), k, offset + done, error)) {
            if (error == 0) error = EIO;
            return false;
        }
        h.Add(b);
        done += k;
    }
    hash = h.Value();
    return true;
}

// The frames of the take a journal undoes or redoes: those its finishing record or its head
// counted, or, for a take that never finished, the stretch its images and its growth cover.
std::int64_t TakeFrames(const Journal& j, std::int64_t length) {
    if (j.finished) return j.frames;
    if (j.head.take.Frames > 0) return j.head.take.Frames;
    std::int64_t lo = INT64_MAX, hi = 0;
    for (const Image& i : j.images) {
        lo = std::min(lo, i.offset);
        hi = std::max(hi, i.offset + i.bytes);
    }
    if (length > j.head.restoreLength) {
        lo = std::min(lo, std::max(j.head.restoreLength, kFirstFrameOffset));
        hi = std::max(hi, length);
    }
    return hi > lo ? (hi - lo) / j.FrameBytes() : 0;
}

// Whether the recording is as the journal found it when it was made: what it must be for the
// journal to put it back. A finished journal knows the length and every stretch; a take that
// never finished (killed) must hold what it wrote in every block but the last, which may be
// half written.
bool Fits(int fd, const Journal& j, std::int64_t length, std::string& problem) {
    int error = 0;
    const auto unreadable = [&] {
        problem = "the recording cannot be read: " + FileErrorText(error);
        return false;
    };
    if (j.finished) {
        if (length != j.lengthAfter) return false;
        for (std::size_t k = 0; k < j.images.size(); ++k) {
            std::uint64_t hash = 0;
            if (!HashStretch(fd, j.images[k].offset, j.images[k].bytes, length, hash, error))
                return unreadable();
            if (hash != j.hashes[k]) return false;
        }
        return true;
    }
    for (std::size_t k = 0; k + 1 < j.images.size(); ++k) {
        const Image& i = j.images[k];
        if (!(i.flags & kHashKnown)) continue;
        std::uint64_t hash = 0;
        if (i.offset + i.bytes > length) return false;
        if (!HashStretch(fd, i.offset, i.bytes, length, hash, error)) return unreadable();
        if (hash != i.newHash) return false;
    }
    return true;
}

// Writes a journal's kept samples back into the recording, its length and its header: what
// the recording was when the journal was made. Doing it twice does no harm, so an undo or a
// redo that was interrupted is finished by doing it again.
bool PutBack(int rec, const Journal& j, int& error) {
    const Fd jf(OpenRegularFile(j.path, O_RDONLY));
    if (jf.fd < 0) {
        error = errno;
        return false;
    }
    std::vector<std::uint8_t> kept, frames;
    for (const Image& i : j.images) {
        if (i.kept == 0) continue;
        kept.resize(static_cast<std::size_t>(i.kept));
        if (!ReadAt(jf.fd, kept.data(), i.kept, i.at, error)) {
            if (error == 0) error = EIO;
            return false;
        }
        if (j.Whole(i)) {
            if (!WriteAt(rec, kept.data(), i.kept, i.offset, error)) return false;
            continue;
        }
        const std::int64_t n = i.kept / (2 * std::popcount(i.tracks)) * j.FrameBytes();
        frames.resize(static_cast<std::size_t>(n));
        if (!ReadFilled(rec, frames.data(), n, i.offset, error)) return false;
        PutTracks(frames, j.head.frameSize, i.tracks, kept);
        if (!WriteAt(rec, frames.data(), n, i.offset, error)) return false;
    }
    if (::ftruncate(rec, static_cast<off_t>(j.head.restoreLength)) != 0) {
        error = errno;
        return false;
    }
    if (!WriteAt(rec, j.head.header.data(), static_cast<std::int64_t>(kWaveFileHeaderSize), 0,
                 error))
        return false;
    if (::fsync(rec) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The journal of the way back from applying `j`: the recording's samples now wherever `j`
// will put others, what lies past the length `j` puts back, and the length and header now.
// Written aside and renamed into place, so it is whole before the recording changes.
bool WriteReverse(int rec, const Journal& j, const std::string& to, const std::string& recording,
                  std::int64_t length, const WaveFileHeaderBytes& header, std::int64_t frames,
                  int& error) {
    const std::string aside = AsidePath(to);
    const Fd out(CreateAside(aside, recording, false, error));
    if (out.fd < 0) return false;
    Head h = j.head;
    h.role = j.head.role == kRoleUndo ? kRoleRedo : kRoleUndo;
    h.generation = j.head.generation + 1;
    h.restoreLength = length;
    h.header = header;
    h.take.Frames = frames;
    std::vector<std::uint8_t> b = StateBlock(false, 0, 0);
    const std::vector<std::uint8_t> hb = HeadBlock(h);
    b.insert(b.end(), hb.begin(), hb.end());
    std::int64_t at = 0;
    std::uint64_t number = 0;
    const auto flush = [&] {
        const bool ok = WriteAt(out.fd, b.data(), static_cast<std::int64_t>(b.size()), at, error);
        at += static_cast<std::int64_t>(b.size());
        b.clear();
        return ok;
    };
    const std::int64_t tail = length > j.head.restoreLength ? j.head.restoreLength : -1;
    const int frameBytes = j.FrameBytes();
    std::vector<std::uint8_t> bytes, kept;
    const auto image = [&](std::int64_t offset, std::int64_t stretch, std::uint32_t tracks) {
        Image i{0, offset, stretch, tracks, 0, 0, 0};
        const bool whole = tracks == AllTracks(h.frameSize);
        std::int64_t n = std::clamp<std::int64_t>(length - offset, 0, stretch);
        if (!whole) n -= n % frameBytes;
        bytes.resize(static_cast<std::size_t>(n));
        if (!ReadAt(rec, bytes.data(), n, offset, error)) {
            if (error == 0) error = EIO;
            return false;
        }
        if (!whole) KeepTracks(bytes, h.frameSize, tracks, kept);
        const std::vector<std::uint8_t>& data = whole ? bytes : kept;
        i.kept = static_cast<std::int64_t>(data.size());
        AppendRecord(b, ++number, kImage, ImageFields(i), data);
        return flush();
    };
    for (const Image& i : j.images) {
        std::int64_t stretch = i.bytes;
        // What lies past the length put back is kept whole below.
        if (tail >= 0) stretch = std::clamp<std::int64_t>(tail - i.offset, 0, i.bytes);
        if (i.tracks != AllTracks(h.frameSize)) stretch -= stretch % frameBytes;
        if (stretch > 0 && !image(i.offset, stretch, i.tracks)) return false;
    }
    for (std::int64_t from = tail; tail >= 0 && from < length; from += kChunkBytes)
        if (!image(from, std::min(kChunkBytes, length - from), AllTracks(h.frameSize)))
            return false;
    if (!flush() || ::fsync(out.fd) != 0) {
        if (error == 0) error = errno;
        return false;
    }
    if (::rename(aside.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    return SyncFolder(to, error);
}

// Finishes a journal made by WriteReverse once the recording has been changed: the recording
// as it now is, which is what the journal applies to.
bool FinishReverse(int rec, const Journal& j, std::int64_t frames, int& error) {
    const Fd out(OpenRegularFile(j.path, O_WRONLY));
    if (out.fd < 0) {
        error = errno;
        return false;
    }
    const std::int64_t length = LengthOf(rec);
    std::vector<std::uint64_t> hashes;
    for (const Image& i : j.images) {
        std::uint64_t hash = 0;
        if (!HashStretch(rec, i.offset, i.bytes, length, hash, error)) return false;
        hashes.push_back(hash);
    }
    std::vector<std::uint8_t> b;
    AppendRecord(b, j.records + 1, kFinish, FinishFields(length, frames, hashes), {});
    const std::int64_t end = j.end + static_cast<std::int64_t>(b.size());
    const std::vector<std::uint8_t> state = StateBlock(true, j.end, end);
    if (!WriteAt(out.fd, b.data(), static_cast<std::int64_t>(b.size()), j.end, error) ||
        ::fsync(out.fd) != 0 || !WriteAt(out.fd, state.data(), kStateBytes, 0, error) ||
        ::fsync(out.fd) != 0) {
        if (error == 0) error = errno;
        return false;
    }
    return true;
}

std::string NoTake(const std::string& recording, bool redo, bool otherThere) {
    if (redo)
        return otherThere ? "the last take of " + recording +
                                " has not been undone; there is nothing to redo"
                          : "there is no undone take of " + recording + " to redo";
    return otherThere
               ? "the last take of " + recording + " has been undone already (redo brings it back)"
               : "there is no take of " + recording + " to undo";
}

// Reads the recording's header and length through an open descriptor.
bool ReadRecording(int fd, WaveFileHeaderBytes& header, std::int64_t& length, int& error) {
    length = LengthOf(fd);
    if (length < 0) {
        error = errno;
        return false;
    }
    header.fill(0);
    return ReadFilled(fd, header.data(), static_cast<std::int64_t>(header.size()), 0, error);
}

} // namespace

std::string UndoJournalPath(const std::string& recording) {
    return JournalPath(recording, ".undo");
}

std::string RedoJournalPath(const std::string& recording) {
    return JournalPath(recording, ".redo");
}

void RemoveJournals(const std::string& recording) {
    for (const std::string& j : {UndoJournalPath(recording), RedoJournalPath(recording)}) {
        ::unlink(j.c_str());
        ::unlink(AsidePath(j).c_str());
    }
}

// ---- the journal of a take --------------------------------------------------------------

ZvTakeJournal::~ZvTakeJournal() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!committed_) ::unlink(aside_.c_str());
}

bool ZvTakeJournal::Prepare(const std::string& recording, const WaveFileHeaderBytes& header,
                            std::int64_t length, const ZvTakeFacts& take, bool writeThrough,
                            ZvRecordingReader read) {
    recording_ = recording;
    path_ = UndoJournalPath(recording);
    aside_ = AsidePath(path_);
    writeThrough_ = writeThrough;
    lengthBefore_ = length;
    read_ = std::move(read);
    const WaveFileHeader h = DecodeWaveFileHeader(header);
    tracks_ = h.FrameSize;
    frameBytes_ = 2 * h.FrameSize;
    if (h.FrameSize < 1 || h.FrameSize > 31) {
        error_ = EINVAL;
        return false;
    }
    fd_ = CreateAside(aside_, recording, writeThrough, error_);
    if (fd_ < 0) return false;
    Head hd;
    hd.role = kRoleUndo;
    hd.frameSize = h.FrameSize;
    hd.take = take;
    hd.restoreLength = length;
    hd.header = header;
    std::vector<std::uint8_t> b = StateBlock(false, 0, 0);
    const std::vector<std::uint8_t> hb = HeadBlock(hd);
    b.insert(b.end(), hb.begin(), hb.end());
    if (!WriteAt(fd_, b.data(), static_cast<std::int64_t>(b.size()), 0, error_)) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(aside_.c_str());
        return false;
    }
    end_ = static_cast<std::int64_t>(b.size());
    return true;
}

bool ZvTakeJournal::Commit() {
    // The last take's journals go: an undone take's redo first, so that two journals are never
    // there at once but while an undo or a redo is half done.
    if (::unlink(RedoJournalPath(recording_).c_str()) != 0 && errno != ENOENT) {
        error_ = errno;
        return false;
    }
    if (::rename(aside_.c_str(), path_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return !writeThrough_ || SyncFolder(path_, error_);
}

bool ZvTakeJournal::Flush() {
    if (pending_.empty()) return true;
    if (!WriteAt(fd_, pending_.data(), static_cast<std::int64_t>(pending_.size()), end_, error_))
        return false;
    end_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return true;
}

bool ZvTakeJournal::Protect(std::int64_t offset, std::span<const std::int16_t> block,
                            std::uint32_t tracks) {
    if (fd_ < 0 || finished_) {
        error_ = EBADF;
        return false;
    }
    if (block.empty()) return true;
    if (!committed_ && !Commit()) return false;
    const auto blockBytes = std::as_bytes(block);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(blockBytes.data()), blockBytes.size());
    const auto n = static_cast<std::int64_t>(bytes.size());
    tracks &= AllTracks(tracks_);
    if (tracks == 0) tracks = AllTracks(tracks_);
    const bool whole = tracks == AllTracks(tracks_);
    Image i{0, offset, n, tracks, kHashKnown, HashOf(bytes), 0};
    // What the block replaces: the bytes of the recording as it was, up to its old end.
    std::int64_t oldBytes = std::clamp<std::int64_t>(lengthBefore_ - offset, 0, n);
    if (!whole) oldBytes -= oldBytes % frameBytes_;
    old_.resize(static_cast<std::size_t>(oldBytes));
    errno = 0;
    if (oldBytes > 0 && !read_(old_, offset)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    if (!whole) KeepTracks(old_, tracks_, tracks, kept_);
    const std::vector<std::uint8_t>& kept = whole ? old_ : kept_;
    i.kept = static_cast<std::int64_t>(kept.size());
    AppendRecord(pending_, ++records_, kImage, ImageFields(i), kept);
    regions_.push_back({offset, n, i.newHash, true});
    // A block that replaces nothing needs no journal first: undo cuts the recording back to its
    // old length anyway. Its few bytes go with the next write.
    if (oldBytes == 0 && pending_.size() < 65536) return true;
    return Flush();
}

void ZvTakeJournal::BlockFailed() {
    if (!regions_.empty()) regions_.back().known = false;
}

bool ZvTakeJournal::Finish(std::int64_t length) {
    if (fd_ < 0 || finished_) return finished_;
    finished_ = true;
    if (!committed_) {
        // No block was written: the last take's journal stays.
        ::close(fd_);
        fd_ = -1;
        ::unlink(aside_.c_str());
        return true;
    }
    std::vector<std::uint64_t> hashes;
    std::int64_t frames = 0;
    std::vector<std::uint8_t> b;
    for (const Region& r : regions_) {
        const std::int64_t there = std::clamp<std::int64_t>(length - r.offset, 0, r.bytes);
        frames += there / frameBytes_;
        if (r.known && there == r.bytes) {
            hashes.push_back(r.hash);
            continue;
        }
        // A block that failed, or a recording cut short meanwhile: what is there now.
        Hasher h;
        b.resize(static_cast<std::size_t>(there));
        errno = 0;
        if (there > 0 && !read_(b, r.offset)) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        h.Add(b);
        hashes.push_back(h.Value());
    }
    const std::int64_t finishAt = end_ + static_cast<std::int64_t>(pending_.size());
    AppendRecord(pending_, ++records_, kFinish, FinishFields(length, frames, hashes), {});
    if (!Flush()) return false;
    const std::vector<std::uint8_t> state = StateBlock(true, finishAt, end_);
    if (!WriteAt(fd_, state.data(), kStateBytes, 0, error_)) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

// ---- what the journals offer, and undo and redo ------------------------------------------

ZvJournalOffer InspectJournals(const std::string& recording, const WaveFileHeaderBytes& header,
                               std::int64_t length) {
    ZvJournalOffer o;
    Journal u, r;
    std::string problem;
    const Read ru = ReadJournal(UndoJournalPath(recording), false, false, u, problem);
    if (ru == Read::Problem) {
        o.Problem = problem;
        return o;
    }
    const Read rr = ReadJournal(RedoJournalPath(recording), true, false, r, problem);
    if (rr == Read::Problem) {
        o.Problem = problem;
        return o;
    }
    for (const Journal* j : {&u, &r})
        if ((j == &u ? ru : rr) == Read::Ok && !SameRecording(j->head.header, header)) {
            o.Problem = Named(*j) + " belongs to another recording";
            return o;
        }
    if (ru == Read::Ok && rr == Read::Ok) {
        const Journal& older = u.head.generation < r.head.generation ? u : r;
        o.Interrupted = o.CanUndo = o.CanRedo = true;
        o.InterruptedRedo = &older == &r;
        o.Take = older.head.take;
        o.Take.Frames = older.finished ? older.frames : TakeFrames(older, length);
        return o;
    }
    if (ru == Read::Missing && rr == Read::Missing) return o;
    const Journal& j = ru == Read::Ok ? u : r;
    o.Take = j.head.take;
    o.Take.Frames = TakeFrames(j, length);
    if (j.finished && length != j.lengthAfter) {
        o.Problem = Named(j) + " no longer fits " + recording +
                    ": the recording has been changed since its last take";
        return o;
    }
    if (!j.finished && j.head.role == kRoleRedo) {
        o.Problem = Named(j) + " is damaged (it is cut short)";
        return o;
    }
    o.TakeInterrupted = !j.finished;
    (ru == Read::Ok ? o.CanUndo : o.CanRedo) = true;
    return o;
}

ZvJournalOutcome ApplyJournal(bool redo, const std::string& recording, const ZvFileId& held) {
    ZvJournalOutcome out;
    const std::string undoPath = UndoJournalPath(recording);
    const std::string redoPath = RedoJournalPath(recording);
    const std::string unchanged = "; nothing was changed";
    int error = 0;
    const Fd rec(OpenRegularFile(recording, O_RDWR));
    if (rec.fd < 0) {
        out.Problem =
            recording + " cannot be opened for writing: " + FileErrorText(errno) + unchanged;
        return out;
    }
    if (FileIdOf(rec.fd) != held) {
        out.Problem = recording + " was replaced while it was being opened" + unchanged;
        return out;
    }
    WaveFileHeaderBytes header{};
    std::int64_t length = 0;
    const auto readRecording = [&] {
        if (ReadRecording(rec.fd, header, length, error)) return true;
        out.Problem = recording + " cannot be read: " + FileErrorText(error);
        return false;
    };
    if (!readRecording()) return out;
    // Once the recording has been changed, a failure leaves it half done: running the command
    // again finishes it.
    const auto halfDone = [&](const std::string& what) {
        out.Problem = what + ": " + FileErrorText(error) + ". The " + (redo ? "redo" : "undo") +
                      " is half done: " + (redo ? "redo" : "undo") + " again to finish it";
        out.Changed = true;
        return out;
    };

    Journal u, r;
    std::string problem;
    const Read ru = ReadJournal(undoPath, false, true, u, problem);
    if (ru == Read::Problem) {
        out.Problem = problem + unchanged;
        return out;
    }
    const Read rr = ReadJournal(redoPath, true, true, r, problem);
    if (rr == Read::Problem) {
        out.Problem = problem + unchanged;
        return out;
    }
    for (const Journal* j : {&u, &r})
        if ((j == &u ? ru : rr) == Read::Ok && !SameRecording(j->head.header, header)) {
            out.Problem = Named(*j) + " belongs to another recording" + unchanged;
            return out;
        }

    bool undoThere = ru == Read::Ok;
    bool redoThere = rr == Read::Ok;
    if (undoThere && redoThere) {
        // An undo or a redo was interrupted: the older journal was being put back, the newer
        // one is its way back. Put the older back (again) and let the newer stand alone.
        if (u.head.generation == r.head.generation) {
            out.Problem = Named(u) + " and " + Named(r) + " do not belong together" + unchanged;
            return out;
        }
        const bool wasRedo = r.head.generation < u.head.generation;
        const Journal& applied = wasRedo ? r : u;
        const Journal& reverse = wasRedo ? u : r;
        const std::int64_t frames =
            TakeFrames(reverse.head.take.Frames > 0 ? reverse : applied, length);
        if (!PutBack(rec.fd, applied, error)) return halfDone(recording + " could not be written");
        if (!reverse.finished && !FinishReverse(rec.fd, reverse, frames, error))
            return halfDone(Named(reverse) + " could not be written");
        if (::unlink(applied.path.c_str()) != 0) {
            error = errno;
            return halfDone(Named(applied) + " could not be removed");
        }
        if (!SyncFolder(applied.path, error))
            return halfDone(Named(applied) + " could not be removed");
        out.FinishedInterrupted = true;
        out.FinishedRedo = wasRedo;
        out.Take = applied.head.take;
        out.Take.Frames = frames;
        if (wasRedo == redo) {
            out.Done = true;
            return out;
        }
        if (!readRecording()) return out;
        const std::string alone = reverse.path; // read anew below, over `reverse`
        if (ReadJournal(alone, redo, true, redo ? r : u, problem) != Read::Ok) {
            out.Problem = problem;
            return out;
        }
        undoThere = !redo;
        redoThere = redo;
    }

    if (!(redo ? redoThere : undoThere)) {
        out.Problem = NoTake(recording, redo, redo ? undoThere : redoThere);
        return out;
    }
    const Journal& j = redo ? r : u;
    // Only a take's own journal may be unfinished: the take was killed.
    if (!j.finished && j.head.role == kRoleRedo) {
        out.Problem = Named(j) + " is damaged (it is cut short)" + unchanged;
        return out;
    }
    problem.clear();
    if (!Fits(rec.fd, j, length, problem)) {
        out.Problem = problem.empty()
                          ? Named(j) + " no longer fits " + recording +
                                ": the recording has been changed since its last take" + unchanged
                          : problem + unchanged;
        return out;
    }
    const std::int64_t frames = TakeFrames(j, length);
    const std::string reversePath = redo ? undoPath : redoPath;
    if (!WriteReverse(rec.fd, j, reversePath, recording, length, header, frames, error)) {
        ::unlink(AsidePath(reversePath).c_str());
        out.Problem = NamedPath(reversePath, !redo) +
                      " could not be written: " + FileErrorText(error) + unchanged;
        return out;
    }
    Journal reverse;
    if (ReadJournal(reversePath, !redo, false, reverse, problem) != Read::Ok) {
        error = EIO;
        return halfDone(problem);
    }
    if (!PutBack(rec.fd, j, error)) return halfDone(recording + " could not be written");
    if (!FinishReverse(rec.fd, reverse, frames, error))
        return halfDone(Named(reverse) + " could not be written");
    if (::unlink(j.path.c_str()) != 0) {
        error = errno;
        return halfDone(Named(j) + " could not be removed");
    }
    if (!SyncFolder(j.path, error)) return halfDone(Named(j) + " could not be removed");
    out.Done = true;
    out.Take = j.head.take;
    out.Take.Frames = frames;
    return out;
}
