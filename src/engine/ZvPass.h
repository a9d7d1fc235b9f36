#pragma once

// Everything one pass holds: its raw file, queues, buffer records, device handles and device
// buffers. Made at the start of a pass; whatever way the pass ends, the object's going resets
// and closes any device still open before the buffers it was given are freed.

#include "audio/ZvWaveAudio.h"
#include "engine/ZvBufferModel.h"
#include "engine/ZvQueue.h"
#include "storage/WaveFileHeader.h"
#include "storage/ZvFileWatch.h"
#include "storage/ZvMixdownFile.h"
#include "storage/ZvRawFile.h"
#include "storage/ZvUndoJournal.h"

#include <chrono>
#include <memory>
#include <vector>

// The device buffers of one direction and the device queue that orders them: a header and its
// memory per slot, 1..count, a queued-at-device flag each, and the order they were handed over
// in. It also watches the device: a running device finishes a buffer every buffer duration, so
// one that finishes none for several of them (at least 2 s) has stalled. Every pass runs its
// devices through one of these per direction.
class ZvDeviceBuffers {
public:
    // Slots 1..count, none allocated, and a queue of count items.
    void Make(int count);
    int Count() const { return count_; }
    zvaudio::ZvWaveHeader& Header(int d) { return headers_[static_cast<std::size_t>(d - 1)]; }
    // Allocates slot d's memory, zero-filled, and points its header at it.
    void Allocate(int d, int bytes);
    bool Allocated(int d) const { return !memory_[static_cast<std::size_t>(d - 1)].empty(); }
    void Free(int d);
    // Handed to the device and not yet collected by the pass.
    bool Queued(int d) const { return queued_[static_cast<std::size_t>(d - 1)]; }
    void setQueued(int d, bool v) { queued_[static_cast<std::size_t>(d - 1)] = v; }

    // The device queue: hands out 1..count in turn, oldest handed over first.
    ZvQueue Queue;
    // The oldest buffer handed to the device, once the device has finished with it (its flags
    // show done, or are exactly "prepared", or 0); otherwise 0. A finished buffer is work for
    // the pass whether or not the wake-up that announced it was taken.
    int Finished() const;
    // Takes that buffer back from the device: no longer queued-at-device, out of the queue.
    void Collect();
    // The buffer the queue hands out next when the pass holds it; 0 while the device has it.
    int NextFree() const;
    // Issues the next buffer from the queue and marks it queued-at-device (the caller then
    // hands it to the device). Answers its number.
    int Issue();

    // Starts watching the device once it runs; a buffer collected since shows it alive.
    void Watch(double bufferSeconds);
    // The device was stopped on purpose: what it still holds is not awaited.
    void Unwatch() { watching_ = false; }
    // The device runs, the pass waits for its oldest buffer, and none has come back for
    // longer than StallSeconds.
    bool Stalled() const;
    double StallSeconds() const { return stallSeconds_; }

private:
    using Clock = std::chrono::steady_clock;
    int count_ = 0;
    std::unique_ptr<zvaudio::ZvWaveHeader[]> headers_;
    std::vector<std::vector<char>> memory_;
    std::vector<bool> queued_;
    bool watching_ = false;
    double stallSeconds_ = 0.0;
    Clock::time_point lastAlive_{};
};

struct ZvPass {
    explicit ZvPass(ZvRawFile::MessageSink sink) : RawFile(sink), MixFile(std::move(sink)) {}
    ~ZvPass();
    ZvPass(const ZvPass&) = delete;
    ZvPass& operator=(const ZvPass&) = delete;

    // Reset, unprepare every buffer and close, results not looked at: the way out of a pass
    // that failed, and of any pass still holding a device when it goes.
    void CloseInput();
    void CloseOutput();

    ZvRawFile RawFile;
    ZvQueue LogicalQueue;
    ZvBufferQuantities Q;
    std::vector<LogicalBuffer> Logical;   // logical buffer n at index n-1
    std::vector<PhysicalBuffer> Physical; // physical buffer b at index b-1
    std::vector<std::int16_t> MixBuffer;

    // A mixdown's output: headerless samples in MixFile, or a sound file (WAV, FLAC).
    ZvRawFile MixFile;
    ZvSoundFileWriter MixSoundFile;

    zvaudio::ZvWaveInHandle In;
    zvaudio::ZvWaveOutHandle Out;
    ZvDeviceBuffers InBuffers;
    ZvDeviceBuffers OutBuffers;

    // The system's reason of the first file transfer that failed (0 while none has), and
    // whether that transfer was a read.
    int FileError = 0;
    bool FileErrorOnRead = false;
    // A block would have passed the recording format's size limit.
    bool SizeLimitReached = false;

    // Why the pass cannot start, as the end of a sentence; empty when it can.
    std::string StartProblem;
    // The pass writes the recording and holds it for its engine meanwhile.
    bool Writing = false;
    // What the pass finds of its recording at every block: as it found it, or deleted,
    // replaced, cut short or given another header by another program.
    ZvFileWatch Watch;
    bool FinalLookTaken = false;
    // The bytes a writing pass has put in the file (whole frames, one stretch from WrittenFrom
    // to WrittenTo; -1 while none).
    std::int64_t WrittenFrom = -1;
    std::int64_t WrittenTo = -1;
    // A pass that only reads: the process of another program that held the recording's writer
    // lock when the pass started, and one found holding it later (0 for none).
    int WriterAtStart = 0;
    int WriterSeen = 0;
    // The file changed under the pass (a change Watch found).
    bool FileChanged() const { return Watch.Found() != ZvFileWatch::Change::None; }
    // The undo journal of the take (a pass that writes the recording keeps one), the tracks its
    // blocks change (bit t-1 for track t: every track of a recording pass, the record tracks of
    // an overdub), and the system's reason when it could not keep what a block replaces.
    ZvTakeJournal Journal;
    std::uint32_t ChangedTracks = 0;
    int JournalError = 0;

    // Playing passes: the read step has found the end of what is to be played (the
    // recording's end or the stop position), and the logical buffer read last.
    bool ReadingEnded = false;
    int LastRead = 0;
    // Overdub: the input buffer taken last found no logical buffer to go into.
    bool InputUnplaced = false;
    // Overdub with a round trip: input frames still to be dropped (heard before anything
    // played came back), and the input that has arrived for the oldest logical buffer without
    // filling it yet (CarryFrames frames of the device's channels).
    std::int64_t InputSkip = 0;
    std::vector<std::int16_t> InputCarry;
    int CarryFrames = 0;
};
