/*
 * Encodes an undo or redo journal into bytes and reads one back, with the descriptor reads, writes
 * and folder syncs this needs. StateBlock, HeadBlock, ImageFields, FinishFields and AppendRecord
 * only fill byte vectors; putting these into the file is left to the caller. ReadJournal takes the
 * same fields back at fixed offsets, in the order state block, head, records, so a layout change
 * has to be made on both sides. Checksums tie the two together, and a record's checksum also
 * depends on its number, which counts from 1. KeepTracks and PutTracks are a pair that must agree
 * on track order.
 */
#include "storage/ZvUndoJournalFormat.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace zvjournal {

namespace {

// A bare file name has no parent, and an empty folder name cannot be opened, so "take.j" gives "."
// while "/a/take.j" gives "/a".
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The tracks a mask keeps, in track order; answers how many.
int TrackList(int frameSize, std::uint32_t tracks, int (&list)[32]) {
    // Bit t stands for track t: mask 0b1010 with four samples per frame gives the list {1, 3} and
    // answers 2.
    int count = 0;
    // The limit of 32 guards both the list and the shift, which is undefined for a 32-bit mask
    // from 32 on; bits at or above frameSize are ignored.
    for (int t = 0; t < frameSize && t < 32; ++t)
        if (tracks >> t & 1u) list[count++] = t;
    return count;
}

} // namespace

// The seed lets equal bytes hash differently: records pass their number, while the state block and
// the head use the default 0.
std::uint64_t HashOf(std::span<const std::uint8_t> b, std::uint64_t seed) {
    Hasher h(seed);
    h.Add(b);
    return h.Value();
}

// pread may deliver less than asked, so the loop goes on from what is done; it leaves the
// descriptor's own position alone. On success error is not touched, so callers set it to 0
// beforehand if they test it afterwards.
bool ReadAt(int fd, void* to, std::int64_t n, std::int64_t at, int& error) {
    auto* p = static_cast<std::uint8_t*>(to);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, static_cast<std::size_t>(n - done),
                                  static_cast<off_t>(at + done));
        if (r < 0 && errno == EINTR) continue;
        // Zero bytes means the file ended first. That sets error to 0, which is how ReadJournal
        // tells a short file from a failing disk.
        if (r <= 0) {
            error = r < 0 ? errno : 0;
            return false;
        }
        done += r;
    }
    return true;
}

// Continues after a short write and retries an interrupted one. When it fails, some of the bytes
// may already be in the file.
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

// Unlike ReadAt, meeting the end of the file is no failure here: asking for 100 bytes where 40 are
// left reads 40 and zeroes 60, and a stretch wholly past the end comes back as zeros.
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
    // The buffer may still hold an earlier stretch, so the tail has to be cleared explicitly.
    std::fill(to + done, to + n, std::uint8_t{0});
    return true;
}

// The -1 for a failed fstat is below kStateBytes, so ReadJournal turns it away by the same test as
// a file that is too short.
std::int64_t LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Takes the path of a file, not of the folder. Syncing a file does not by itself make its
// directory entry durable; that takes an fsync on the folder holding it.
bool SyncFolder(const std::string& path, int& error) {
    const Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The name stays in the journal's own folder, so moving it into place is a rename within one
// directory.
std::string AsidePath(const std::string& journal) {
    return journal + ".new";
}

// The old file is unlinked first because O_EXCL refuses an existing name. If another file appears
// under the name in between, the open fails instead of writing into it.
int CreateAside(const std::string& aside, const std::string& recording, bool writeThrough,
                int& error) {
    ::unlink(aside.c_str()); // what a killed writer left
    struct stat st {};
    // Only read and write bits are taken over, and the owner always gets both: a recording of 0440
    // gives 0640, one of 0755 gives 0644. The fchmod below sets the mode again because open
    // reduces it by the umask.
    const mode_t mode = ::stat(recording.c_str(), &st) == 0 ? (st.st_mode & 0666) | 0600 : 0644;
    // With O_DSYNC each write returns only once its data has reached the storage; without it the
    // caller has to sync for itself.
    const int fd = ::open(
        aside.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | (writeThrough ? O_DSYNC : 0), mode);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    ::fchmod(fd, mode);
    // The caller owns this descriptor and has to close it.
    return fd;
}

// The fields take 32 bytes: magic at 0, version at 8, state at 12, finishAt at 16, end at 24.
// ReadJournal reads them at just these offsets.
std::vector<std::uint8_t> StateBlock(bool finished, std::int64_t finishAt, std::int64_t end) {
    std::vector<std::uint8_t> b(kMagic, kMagic + 8);
    Put32(b, kVersion);
    Put32(b, finished ? 1 : 0);
    Put64(b, static_cast<std::uint64_t>(finishAt));
    Put64(b, static_cast<std::uint64_t>(end));
    // The zeros up to byte 56 are under the checksum too, so a change in the unused part is
    // noticed as well.
    b.resize(kStateBytes - 8, 0);
    Put64(b, HashOf(b));
    return b;
}

// The fields before the header take 48 bytes, and ReadJournal copies the header from there. With
// its 1354 bytes that makes 1402, padded to 1408, and the checksum completes the 1416.
std::vector<std::uint8_t> HeadBlock(const Head& h) {
    std::vector<std::uint8_t> b;
    Put32(b, h.role);
    Put32(b, static_cast<std::uint32_t>(h.frameSize));
    Put64(b, h.generation);
    Put64(b, static_cast<std::uint64_t>(h.take.MadeAt));
    Put32(b, h.take.Tracks);
    // Filler that keeps the 64-bit fields after it at offsets divisible by 8; restoreLength thus
    // lies at 32.
    Put32(b, 0);
    Put64(b, static_cast<std::uint64_t>(h.restoreLength));
    Put64(b, static_cast<std::uint64_t>(h.take.Frames));
    b.insert(b.end(), h.header.begin(), h.header.end());
    b.resize(kHeadBytes - 8, 0);
    Put64(b, HashOf(b));
    return b;
}

void AppendRecord(std::vector<std::uint8_t>& out, std::uint64_t number, std::uint32_t type,
                  std::span<const std::uint8_t> fields, std::span<const std::uint8_t> data) {
    // out may already hold other records, so the checksum must begin at this one's first byte and
    // not at the vector's.
    const std::size_t start = out.size();
    Put32(out, type);
    Put32(out, 0);
    // The length counts the payload alone: 40 bytes of fields and 960 of samples store 1000, while
    // the record takes 16 + 1000 + 8 = 1024 bytes.
    Put64(out, fields.size() + data.size());
    out.insert(out.end(), fields.begin(), fields.end());
    out.insert(out.end(), data.begin(), data.end());
    // The hash is computed before Put64 appends to the vector, so it covers head, fields and data
    // but not itself.
    Put64(out, HashOf({out.data() + start, out.size() - start}, number));
}

// These add up to kImageFieldBytes, 40 bytes. The image's `at` is not stored, since ReadJournal
// derives it from where the record lies.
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

// The hashes must be in the order of the image records, because ReadJournal pairs them by
// position. Three images make 24 + 3 * 8 = 48 bytes.
std::vector<std::uint8_t> FinishFields(std::int64_t length, std::int64_t frames,
                                       const std::vector<std::uint64_t>& hashes) {
    std::vector<std::uint8_t> f;
    Put64(f, static_cast<std::uint64_t>(length));
    Put64(f, static_cast<std::uint64_t>(frames));
    Put64(f, hashes.size());
    for (const std::uint64_t h : hashes) Put64(f, h);
    return f;
}

// With four samples per frame and mask 0b0101, a frame a b c d is kept as a c. frameSize must not
// be 0, as the frame's size is a divisor.
void KeepTracks(std::span<const std::uint8_t> frames, int frameSize, std::uint32_t tracks,
                std::vector<std::uint8_t>& out) {
    int list[32];
    const int count = TrackList(frameSize, tracks, list);
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(frameSize);
    // Rounds down, so a partial frame at the end is left out.
    const std::size_t n = frames.size() / frameBytes;
    out.resize(n * 2 * static_cast<std::size_t>(count));
    std::uint8_t* to = out.data();
    for (const std::uint8_t* f = frames.data(); f < frames.data() + n * frameBytes; f += frameBytes)
        for (int k = 0; k < count; ++k, to += 2) std::memcpy(to, f + 2 * list[k], 2);
}

// The reverse of KeepTracks, for the same frameSize and mask; samples of tracks outside the mask
// are left as they are.
void PutTracks(std::span<std::uint8_t> frames, int frameSize, std::uint32_t tracks,
               std::span<const std::uint8_t> kept) {
    int list[32];
    const int count = TrackList(frameSize, tracks, list);
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(frameSize);
    // Stops at the shorter of the two sides: 12 kept bytes of two tracks fill 3 frames even if
    // frames holds 5. An empty mask gives 0 and avoids the division.
    const std::size_t n =
        std::min(frames.size() / frameBytes,
                 count > 0 ? kept.size() / (2 * static_cast<std::size_t>(count)) : 0);
    const std::uint8_t* from = kept.data();
    for (std::uint8_t* f = frames.data(); f < frames.data() + n * frameBytes; f += frameBytes)
        for (int k = 0; k < count; ++k, from += 2) std::memcpy(f + 2 * list[k], from, 2);
}

std::string Named(const Journal& j) {
    return std::string(j.head.role == kRoleRedo ? "the redo journal (" : "the undo journal (") +
           j.path + ")";
}

// Goes by what the caller asked for, so ReadJournal can name the journal before its role has been
// read.
std::string NamedPath(const std::string& path, bool redo) {
    return std::string(redo ? "the redo journal (" : "the undo journal (") + path + ")";
}

Read ReadJournal(const std::string& path, bool redo, bool verify, Journal& j,
                 std::string& problem) {
    // Starts from an empty journal so nothing of an earlier read remains. After a Problem, j may
    // be partly filled and is not to be used.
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
    // Tested before the checksum, so that a foreign file is called that and not a damaged journal.
    if (std::memcmp(state, kMagic, 8) != 0) {
        problem = NamedPath(path, redo) + " is not an undo journal of this program";
        return Read::Problem;
    }
    // Checked before the version, so that a flipped bit there is reported as damage and not as
    // another version.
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
    // Track masks, frame sizes and every later bounds check rest on frameSize and restoreLength,
    // so both are settled here before a record is looked at.
    if (!CheckWaveFileHeader(header, RecordingFileSignature()).ok() ||
        header.FrameSize != h.frameSize ||
        h.restoreLength < static_cast<std::int64_t>(kWaveFileHeaderSize) ||
        h.restoreLength > kMaxRecordingFileBytes)
        return damaged("the header it keeps is not a recording's");
    // With the next test this leaves only size == stateEnd for a finished journal: with an end of
    // 5000, a file of 4990 bytes is cut short and one of 5010 has bytes too many.
    if (finishedState && (size < stateEnd || finishAt < kFirstRecord || finishAt >= stateEnd))
        return damaged("it is cut short");
    if (finishedState && size > stateEnd) return damaged("it has bytes past its end");
    // What a finished journal offers is in its finishing record: no need to walk the others.
    if (finishedState && !verify) {
        // Room for the record's head and the three fixed fields: length, frames and the number of
        // hashes.
        std::uint8_t fh[kRecordHeadBytes + 24];
        if (!ReadAt(f.fd, fh, sizeof fh, finishAt, error)) {
            if (error != 0) {
                problem = NamedPath(path, redo) + " cannot be read: " + FileErrorText(error);
                return Read::Problem;
            }
            return damaged("it is cut short");
        }
        const std::uint64_t count = Get64(fh + kRecordHeadBytes + 16);
        const auto length = static_cast<std::int64_t>(Get64(fh + 8));
        std::vector<std::uint8_t> record(static_cast<std::size_t>(stateEnd - finishAt));
        // The order matters: count is bounded before it is multiplied, and the length must fit the
        // file's end before the record is read. The finishing record follows count images, so its
        // number, the seed, is count + 1.
        if (Get32(fh) != kFinish || count > static_cast<std::uint64_t>(kMaxPayload / 8) ||
            length != 24 + 8 * static_cast<std::int64_t>(count) ||
            finishAt + kRecordHeadBytes + length + 8 != stateEnd ||
            !ReadAt(f.fd, record.data(), static_cast<std::int64_t>(record.size()), finishAt,
                    error) ||
            Get64(record.data() + record.size() - 8) !=
                HashOf({record.data(), record.size() - 8}, count + 1))
            return damaged("its last record does not match its checksum");
        j.finished = true;
        j.lengthAfter = static_cast<std::int64_t>(Get64(fh + kRecordHeadBytes));
        j.frames =
            std::max<std::int64_t>(static_cast<std::int64_t>(Get64(fh + kRecordHeadBytes + 8)), 0);
        // images and hashes stay empty on this path; a caller that needs them has to ask for
        // verify.
        j.records = count + 1;
        j.end = stateEnd;
        return Read::Ok;
    }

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
        // length is bounded before it enters the sum, so the sum cannot overflow. A payload of
        // 1000 at 1480 needs a file of at least 1480 + 16 + 1000 + 8 = 2504 bytes.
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
        // Without verify an image's checksum is not compared, but its fields still pass the range
        // checks below.
        const bool check = verify || type == kFinish;
        bool sumOk = true;
        if (check) {
            Hasher hs(number);
            hs.Add(rh, kRecordHeadBytes);
            hs.Add(buffer);
            std::vector<std::uint8_t> rest;
            // Kept samples are hashed in pieces to bound memory: 10 MiB take reads of 4, 4 and 2
            // MiB. The hash does not depend on the cuts. A finishing record is already whole in
            // buffer, so nothing is left for this loop.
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
            // buffer is only as long as a short payload, so this has to come before the fields are
            // read from it.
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
                // kept may be less than bytes, as the part of the stretch past restoreLength has
                // nothing to put back.
                sound = i.kept <= i.bytes && (i.kept == 0 || i.offset + i.kept <= h.restoreLength);
            } else if (sound) {
                // Turns kept bytes into the stretch they cover: with four samples per frame and
                // two tracks kept, 400 bytes are 100 frames, or 800 bytes of the recording. tracks
                // is known not to be 0 here, so the division holds.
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
            // The finishing record must be the file's last, and where the state block says
            // finished, it must lie where that block points.
            if (next != size || (finishedState && at != finishAt))
                return damaged("it has records past its last");
            // Set by the record itself, so a journal whose state block still says it is being
            // written counts as finished once this record is whole.
            j.finished = true;
            j.lengthAfter = static_cast<std::int64_t>(Get64(buffer.data()));
            j.frames =
                std::max<std::int64_t>(static_cast<std::int64_t>(Get64(buffer.data() + 8)), 0);
            for (std::size_t k = 0; k < j.images.size(); ++k)
                j.hashes.push_back(Get64(buffer.data() + 24 + 8 * k));
        }
        ++j.records;
        // end moves only past whole records, so a half-written tail stays outside it.
        at = next;
        j.end = at;
    }
    // The walk reached the end of the file over images alone, although the state block promised a
    // finishing record.
    if (finishedState && !j.finished) return damaged("it is cut short");
    return Read::Ok;
}

} // namespace zvjournal
