#pragma once

// The undo journal of a recording's last take. A recording is written in place, so a take
// destroys the samples it writes over. Before a block of a take reaches the recording, the
// samples it replaces are appended to a journal kept beside the recording (a hidden
// ".NAME.undo" in the same folder, so it moves and is backed up with it); the journal also
// keeps the recording's header and length from before the take. Undoing the take puts them
// back and keeps what the take wrote in a redo journal (".NAME.redo"); redoing it does the
// reverse. Only the last take is kept: the next take replaces the journal.
//
// Crash safety. A take's journal reaches the disk before each block it protects (with the
// take's write-through; a killed process loses nothing either way), so a take killed at any
// moment can still be undone. An undo or a redo first puts the journal of its reverse in place
// (written aside, then renamed), then changes the recording, then removes the journal it used:
// a kill leaves either one journal (before or after) or both (the work half done), and running
// undo or redo again finishes the work. Every part of a journal carries a checksum; a journal
// that does not fit the recording (another recording's, edited, cut short, or a recording
// changed since the take) is refused before anything is changed.
//
// Whoever uses these holds the recording for writing (ZvWriterLock) meanwhile. Knows nothing
// of the engine.

#include "storage/WaveFileHeader.h"
#include "storage/ZvFileChecks.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The journals of a recording: hidden files in its folder.
std::string UndoJournalPath(const std::string& recording);
std::string RedoJournalPath(const std::string& recording);
// Removes both journals of a recording (and any half-written one): a recording created anew
// under that name has no takes to undo.
void RemoveJournals(const std::string& recording);

// Reads exactly bytes.size() bytes of the recording at offset; false when it cannot.
using ZvRecordingReader = std::function<bool(std::span<std::uint8_t>, std::int64_t)>;

// The take a journal belongs to.
struct ZvTakeFacts {
    std::int64_t MadeAt = 0;  // when it began, in seconds since 1970
    std::uint32_t Tracks = 0; // the tracks it recorded into, bit t-1 for track t
    std::int64_t Frames = 0;  // the frames it wrote (known once the journal is read back)
};

// The journal written while a take runs. Prepare at the take's start (it writes nothing in
// the recording's folder but a file aside), Protect before every block the take writes, Finish
// at its end. A take that writes no block leaves the journal there was: it took nothing away.
class ZvTakeJournal {
public:
    ZvTakeJournal() = default;
    ~ZvTakeJournal(); // a journal prepared and never used is removed
    ZvTakeJournal(const ZvTakeJournal&) = delete;
    ZvTakeJournal& operator=(const ZvTakeJournal&) = delete;

    // The recording, its header and length before the take, what the take is, and whether
    // every write of the journal must reach the disk before it returns (the take's
    // write-through). `read` reads the recording (for the samples a block replaces).
    bool Prepare(const std::string& recording, const WaveFileHeaderBytes& header,
                 std::int64_t length, const ZvTakeFacts& take, bool writeThrough,
                 ZvRecordingReader read);
    bool Prepared() const { return fd_ >= 0; }
    // The first block puts the journal in place of the last take's.
    bool Started() const { return committed_; }
    // A take that prepares its blocks ahead of writing them (reading them, or claiming them for
    // input) keeps what each will replace then: `bytes` at `offset`, the samples of `tracks`
    // (bit t-1 for track t; every track is kept when all are given) of its frames within the
    // recording's old length, taken from `now` (the block as read from the recording) or, when
    // it is empty, read from the recording. Nothing is written yet: the records of the blocks
    // prepared meanwhile reach the journal together, when the first of them is written, so a
    // take reading eight blocks ahead waits for the journal once in eight blocks.
    void Keep(std::int64_t offset, std::int64_t bytes, std::uint32_t tracks,
              std::span<const std::int16_t> now = {});
    // Before the block `block` is written at `offset`: returns once what it replaces is in the
    // journal (kept ahead, or kept now); false when it could not be kept (Error() says why),
    // and then the block must not be written. Frames past the old end cost only a few bytes,
    // written with the next record that must be in the journal.
    bool Protect(std::int64_t offset, std::span<const std::int16_t> block, std::uint32_t tracks);
    // The block last protected did not reach the recording as given.
    void BlockFailed();
    // The take is over: the journal notes how the recording now stands, so an undo can tell a
    // recording changed since. `length` is the recording's length now.
    bool Finish(std::int64_t length);

    // The system's error number of the last call that failed, and the journal's name.
    int Error() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    bool Commit();
    bool Flush();
    // Appends the record of a block (what it replaces) to those waiting; answers its region.
    bool Record(std::int64_t offset, std::int64_t bytes, std::uint32_t tracks,
                std::span<const std::uint8_t> now, std::uint64_t newHash, bool hashKnown);

    int fd_ = -1;
    bool committed_ = false;
    bool finished_ = false;
    bool writeThrough_ = false;
    std::string recording_;
    std::string path_;  // the journal's own name
    std::string aside_; // where it is written until the take's first block
    std::int64_t lengthBefore_ = 0;
    ZvTakeFacts take_;
    WaveFileHeaderBytes header_{};
    int frameBytes_ = 0;
    int tracks_ = 0;
    std::int64_t end_ = 0;      // where the next record goes
    std::uint64_t records_ = 0; // records made
    std::uint64_t written_ = 0; // of which in the journal
    ZvRecordingReader read_;
    // Records not yet in the file, and what each block written should leave in the recording.
    std::vector<std::uint8_t> pending_;
    // One for each record, in their order: what each block written should leave in the
    // recording.
    struct Region {
        std::int64_t offset;
        std::int64_t bytes;
        std::uint64_t record; // its record's number
        std::uint64_t hash;
        bool known;   // the block reached the recording as hashed
        bool written; // the take wrote it (a block kept ahead may never be)
    };
    std::vector<Region> regions_;
    // Regions kept ahead whose blocks are still to be written.
    std::vector<std::size_t> ahead_;
    std::size_t lastProtected_ = ~std::size_t{0};
    std::vector<std::uint8_t> old_, kept_;
    int error_ = 0;
};

// What the journals beside a recording offer, read without touching the recording's sound.
struct ZvJournalOffer {
    bool CanUndo = false;
    bool CanRedo = false;
    // An undo or a redo was interrupted (by a kill, a crash or a full disk); undo or redo
    // finishes it. Nothing else may write the recording until then.
    bool Interrupted = false;
    bool InterruptedRedo = false; // it was a redo (else an undo)
    // A take that was itself interrupted (its journal never finished).
    bool TakeInterrupted = false;
    ZvTakeFacts Take;
    // Why the journal there cannot be used, as the end of a sentence naming it ("the undo
    // journal (PATH) belongs to another recording"); empty when it can, or when there is none.
    std::string Problem;
};
// `header` and `length`: the recording's now.
ZvJournalOffer InspectJournals(const std::string& recording, const WaveFileHeaderBytes& header,
                               std::int64_t length);

struct ZvJournalOutcome {
    bool Done = false;
    // An interrupted undo (or redo) was finished first.
    bool FinishedInterrupted = false;
    bool FinishedRedo = false;
    ZvTakeFacts Take;
    // Why it was not done, as the end of a sentence; `Changed` when the recording was left
    // half done (running it again finishes the work).
    std::string Problem;
    bool Changed = false;
};
// Undoes (redo false) or redoes the recording's last take. The caller holds the recording for
// writing; `held` is the file it holds, so a file put in its place meanwhile is not touched.
ZvJournalOutcome ApplyJournal(bool redo, const std::string& recording, const ZvFileId& held);
