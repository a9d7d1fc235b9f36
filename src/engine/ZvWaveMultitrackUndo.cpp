// Undo and redo of the last take: the engine's side of the undo journal that every pass writing
// the recording keeps (storage/ZvUndoJournal.h). The window and the command line both call these
// for the recording the engine stands for.

#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvUndoJournal.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Bit t-1 of the mask stands for track t: binary 1100 reads "tracks 3,4", a single bit 2 reads
// "track 3", and an empty mask reads "no track".
std::string TracksText(std::uint32_t tracks) {
    std::string list;
    for (int t = 1; t <= 32; ++t)
        if (tracks >> (t - 1) & 1u) list += (list.empty() ? "" : ",") + std::to_string(t);
    if (list.empty()) return "no track";
    return (std::popcount(tracks) == 1 ? "track " : "tracks ") + list;
}

// "the take of 12.40 s into tracks 3,4 made 2026-12-15 18:02"
std::string TakeText(const ZvTakeFacts& take, int sampleRate) {
    char seconds[48];
    // A rate of zero or less shows as 0.00 s, which keeps the division from running on it. 396800
    // frames at 32000 Hz read as "12.40 s".
    std::snprintf(seconds, sizeof seconds, "%.2f s",
                  sampleRate > 0 ? static_cast<double>(take.Frames) / sampleRate : 0.0);
    std::string text = std::string("the take of ") + seconds + " into " + TracksText(take.Tracks);
    const auto when = static_cast<std::time_t>(take.MadeAt);
    std::tm local{};
    char made[32];
    // The date is left out when the time is zero, negative or cannot be converted; the text then
    // ends after the tracks and still reads as a whole.
    if (take.MadeAt > 0 && localtime_r(&when, &local) &&
        std::strftime(made, sizeof made, "%Y-%m-%d %H:%M", &local) > 0)
        text += std::string(" made ") + made;
    return text;
}

// Only a plain a to z is raised, so a clause that starts with a digit or a quote keeps its first
// character. An empty clause would come out as a lone ".", which is why LastTake asks for text
// first.
std::string Sentence(std::string clause) {
    if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z')
        clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
    return clause + ".";
}

// The recording's header bytes and length, read without holding it.
bool ReadRecordingHead(const std::string& path, WaveFileHeaderBytes& header, std::int64_t& length) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    std::size_t done = 0;
    bool ok = ::fstat(fd, &st) == 0;
    // One pread may bring fewer bytes than asked for, so reading goes on from what has arrived,
    // and an interrupted call is repeated. Zero bytes mean the file ended inside the header, which
    // fails just as a read error does.
    while (ok && done < header.size()) {
        const ssize_t n =
            ::pread(fd, header.data() + done, header.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    length = st.st_size;
    return ok;
}

} // namespace

// Tracks 3 and 4 give 4 + 8 = 12. The second track counts only when exactly two are recorded, and
// a number outside 1 to 32 adds no bit, which also keeps the shift within the mask's width.
std::uint32_t ZvWaveMultitrack::RecordTrackMask() const {
    std::uint32_t mask = 0;
    if (firstRecordTrack_ >= 1 && firstRecordTrack_ <= 32) mask |= 1u << (firstRecordTrack_ - 1);
    if (recordTrackCount_ == 2 && secondRecordTrack_ >= 1 && secondRecordTrack_ <= 32)
        mask |= 1u << (secondRecordTrack_ - 1);
    return mask;
}

ZvLastTake ZvWaveMultitrack::LastTake() {
    ZvLastTake out;
    WaveFileHeaderBytes header{};
    std::int64_t length = 0;
    // A file that is not a recording has no takes.
    if (!ReadRecordingHead(recordingFileName_, header, length)) return out;
    const WaveFileHeader h = DecodeWaveFileHeader(header);
    if (!CheckWaveFileHeader(h, signature_).ok()) return out;
    // The journals are looked at only after the header has passed its check against the engine's
    // signature. The header bytes and length given here come from one opening of the file.
    const ZvJournalOffer o = InspectJournals(recordingFileName_, header, length);
    out.CanUndo = o.CanUndo;
    out.CanRedo = o.CanRedo;
    out.Interrupted = o.Interrupted;
    // The length in seconds uses the rate in the header just read, not the one the engine has
    // loaded.
    if (o.CanUndo || o.CanRedo) out.Take = TakeText(o.Take, h.SampleRate);
    if (!o.Problem.empty()) out.Problem = Sentence(o.Problem);
    return out;
}

ZvUndoResult ZvWaveMultitrack::UndoLastTake() {
    return ChangeLastTake(false);
}

ZvUndoResult ZvWaveMultitrack::RedoLastTake() {
    return ChangeLastTake(true);
}

// Both directions share these steps: no pass running, the recording held for writing, a valid
// header, no write protection, then the journal. Each refusal returns with Done still false and a
// message naming the reason.
ZvUndoResult ZvWaveMultitrack::ChangeLastTake(bool redo) {
    const std::string cannot = redo ? "Cannot redo: " : "Cannot undo: ";
    ZvUndoResult out;
    if (!Stopped) {
        out.Message = cannot + "a pass is running on " + ShownText(recordingFileName_) + ".";
        return out;
    }
    if (!HoldForWriting()) {
        out.Message =
            cannot + ShownText(recordingFileName_) + " " + writingRefusal_ + "; nothing was changed.";
        return out;
    }
    // Gives the recording back on every way out from here, exceptions included. It is made only
    // after HoldForWriting succeeded, so a refused hold is not released.
    struct Hold {
        ZvWaveMultitrack& e;
        ~Hold() { e.ReleaseWriting(); }
    } hold{*this};

    int tracks = 0;
    if (!ValidateHeader(tracks)) {
        const HeaderCheck& c = lastHeaderCheck_;
        out.Message = cannot + ShownText(recordingFileName_) +
                      (c.problem == HeaderProblem::Unreadable
                           ? " cannot be read: " + c.detail
                           : " is not a recording: " + DescribeHeaderProblem(c)) +
                      ".";
        return out;
    }
    WaveFileHeaderBytes bytes{};
    // Protection is read from the file's header while the recording is held, so a flag set since
    // the engine loaded its own copy still counts.
    if (writerLock_.Peek(bytes, 0) && DecodeWaveFileHeader(bytes).ProtectTab != 0) {
        out.Message = cannot + ShownText(recordingFileName_) + " is write protected; nothing was changed.";
        return out;
    }

    const ZvJournalOutcome o = ApplyJournal(redo, recordingFileName_, writerLock_.Identity());
    // The header may be another now: the engine follows the file.
    if (o.Done || o.Changed || o.FinishedInterrupted) {
        // The journal has already been applied by now, so a system error while reloading must not
        // hide its outcome: the message below is still made. The reload comes before that message
        // because SampleRate() is used there.
        try {
            LoadWaveFileHeader();
        } catch (const std::system_error&) {
        }
    }
    // This opening sentence is for an interrupted step that went the other way, or for a request
    // that was not done. Asking for an undo while a redo lay interrupted gives "The redo that was
    // interrupted has been finished. Undid ...". When the finished step is the one asked for, the
    // closing clause below tells it instead, so it is never told twice.
    const std::string finished = o.FinishedInterrupted && (o.FinishedRedo != redo || !o.Done)
                                     ? std::string("The ") + (o.FinishedRedo ? "redo" : "undo") +
                                           " that was interrupted has been finished. "
                                     : "";
    if (!o.Done) {
        out.Message = finished + cannot + o.Problem + ".";
        return out;
    }
    out.Done = true;
    out.Message =
        finished + (redo ? "Redid " : "Undid ") + TakeText(o.Take, SampleRate()) +
        (o.FinishedInterrupted && o.FinishedRedo == redo
             ? std::string(", finishing the ") + (redo ? "redo" : "undo") + " that was interrupted"
             : "") +
        "; the recording is as it was " + (redo ? "after" : "before") + " it.";
    return out;
}
