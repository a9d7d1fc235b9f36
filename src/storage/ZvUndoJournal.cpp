// The journal of a take as the take writes it, and what the journals beside a recording offer:
// undo and redo (the journal's layout is in ZvUndoJournalFormat.h).

#include "storage/ZvUndoJournal.h"
#include "storage/ZvUndoJournalFormat.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace zvjournal;

namespace {

std::string JournalPath(const std::string& recording, const char* suffix) {
    const std::filesystem::path p(recording);
    return (p.parent_path() / ("." + p.filename().string() + suffix)).string();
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

// The head of a take's journal: an undo of the take.
Head TakeHead(int frameSize, const ZvTakeFacts& take, std::int64_t length,
              const WaveFileHeaderBytes& header) {
    Head h;
    h.role = kRoleUndo;
    h.frameSize = frameSize;
    h.take = take;
    h.restoreLength = length;
    h.header = header;
    return h;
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
    take_ = take;
    header_ = header;
    std::vector<std::uint8_t> b = StateBlock(false, 0, 0);
    const std::vector<std::uint8_t> hb =
        HeadBlock(TakeHead(tracks_, take_, lengthBefore_, header_));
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
    written_ = records_;
    return true;
}

bool ZvTakeJournal::Record(std::int64_t offset, std::int64_t bytes, std::uint32_t tracks,
                           std::span<const std::uint8_t> now, std::uint64_t newHash,
                           bool hashKnown) {
    tracks &= AllTracks(tracks_);
    if (tracks == 0) tracks = AllTracks(tracks_);
    const bool whole = tracks == AllTracks(tracks_);
    // What the block replaces: the recording's bytes up to its old end.
    std::int64_t oldBytes = std::clamp<std::int64_t>(lengthBefore_ - offset, 0, bytes);
    if (!whole) oldBytes -= oldBytes % frameBytes_;
    std::span<const std::uint8_t> old = now.first(static_cast<std::size_t>(
        std::min<std::int64_t>(oldBytes, static_cast<std::int64_t>(now.size()))));
    if (now.empty() && oldBytes > 0) {
        old_.resize(static_cast<std::size_t>(oldBytes));
        errno = 0;
        if (!read_(old_, offset)) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        old = old_;
    }
    if (!whole) KeepTracks(old, tracks_, tracks, kept_);
    const std::span<const std::uint8_t> kept = whole ? old : std::span<const std::uint8_t>(kept_);
    const Image i{0,
                  offset,
                  bytes,
                  tracks,
                  hashKnown ? kHashKnown : 0u,
                  newHash,
                  static_cast<std::int64_t>(kept.size())};
    AppendRecord(pending_, ++records_, kImage, ImageFields(i), kept);
    regions_.push_back({offset, bytes, records_, newHash, hashKnown, hashKnown});
    return true;
}

namespace {
std::span<const std::uint8_t> BytesOf(std::span<const std::int16_t> samples) {
    const auto b = std::as_bytes(samples);
    return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
}
} // namespace

void ZvTakeJournal::Keep(std::int64_t offset, std::int64_t bytes, std::uint32_t tracks,
                         std::span<const std::int16_t> now) {
    if (fd_ < 0 || finished_ || bytes <= 0) return;
    // One that cannot be kept now is kept when its block is written (or the take stops then).
    if (Record(offset, bytes, tracks, BytesOf(now), 0, false))
        ahead_.push_back(regions_.size() - 1);
}

bool ZvTakeJournal::Protect(std::int64_t offset, std::span<const std::int16_t> block,
                            std::uint32_t tracks) {
    if (fd_ < 0 || finished_) {
        error_ = EBADF;
        return false;
    }
    if (block.empty()) return true;
    if (!committed_ && !Commit()) return false;
    const std::span<const std::uint8_t> bytes = BytesOf(block);
    const auto n = static_cast<std::int64_t>(bytes.size());
    const std::uint64_t hash = HashOf(bytes);
    std::size_t r = regions_.size();
    for (auto a = ahead_.begin(); a != ahead_.end(); ++a)
        if (regions_[*a].offset == offset && regions_[*a].bytes == n) {
            r = *a;
            ahead_.erase(a);
            break;
        }
    lastProtected_ = r;
    if (r == regions_.size()) {
        if (!Record(offset, n, tracks, {}, hash, true)) return false;
    } else {
        regions_[r].hash = hash;
        regions_[r].known = regions_[r].written = true;
    }
    // A record still waiting goes to the journal now, with every other one waiting. One of a
    // block that replaces nothing need not: undo cuts the recording back to its old length.
    const bool replaces = offset < lengthBefore_;
    if (regions_[r].record <= written_ || (!replaces && pending_.size() < 65536)) return true;
    if (Flush()) return true;
    // The block will not be written: at the end the journal notes what the recording holds there.
    regions_[r].known = false;
    return false;
}

void ZvTakeJournal::BlockFailed() {
    if (lastProtected_ < regions_.size()) regions_[lastProtected_].known = false;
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
        if (r.written) frames += there / frameBytes_;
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
        const Journal& newer = &older == &u ? r : u;
        o.Interrupted = o.CanUndo = o.CanRedo = true;
        o.InterruptedRedo = &older == &r;
        o.Take = older.head.take;
        o.Take.Frames = TakeFrames(newer.head.take.Frames > 0 ? newer : older, length);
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
