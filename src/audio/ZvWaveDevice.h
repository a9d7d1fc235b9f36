#pragma once

// What every open device has in common, whatever drives it: the rules of the calls, the queue
// of handed-over headers and the way finished headers are published. A backend adds how its
// stream is started and stopped (the hooks below) and an audio thread that serves the queue
// through TakeOutput / GiveInput / CompleteFinished with lock_ held.
//
// Locking: lock_ guards the queue, the paused/started state and the serving position of every
// queued header. The audio thread holds it only while it copies samples; the caller's thread
// only while it links or unlinks headers. It inherits priority (ZvPiMutex.h). Backend hooks are
// called without it.

#include "audio/ZvPiMutex.h"
#include "audio/ZvWaveAudio.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

namespace zvaudio::detail {

enum class Direction { In, Out };

// The calls whose failure can be injected on the virtual devices.
enum class Call { Prepare, Unprepare, Submit, Start, Stop, Pause, Restart, Reset, Close };

// Records the system error and the failing part for LastSystemError / LastErrorSource.
void SetLastError(int systemError, std::string source);
void ClearLastError();
int LastSystemErrorValue();
const std::string& LastErrorSourceText();

// Tells WaitForDeviceActivity that a header changed. Safe on any thread: no lock, no allocation.
void SignalActivity();
int ActivityDescriptor();
bool WaitActivity(int timeoutMs);

class ZvWaveDevice {
public:
    ZvWaveDevice(Direction direction, const ZvWaveFormat& format);
    virtual ~ZvWaveDevice();
    ZvWaveDevice(const ZvWaveDevice&) = delete;
    ZvWaveDevice& operator=(const ZvWaveDevice&) = delete;

    Direction direction() const { return direction_; }
    const ZvWaveFormat& format() const { return format_; }
    void setHandleId(std::uint32_t id) { handleId_ = id; }

    // The calls, with the rules a careful driver keeps.
    int Prepare(ZvWaveHeader* h);
    int Unprepare(ZvWaveHeader* h);
    int Submit(ZvWaveHeader* h); // write (output) or add buffer (input)
    int Start();                 // input
    int Stop();                  // input
    int Pause();                 // output
    int Restart();               // output
    int Reset();
    int Close(); // kStillPlaying while buffers are queued; the device is finished after kOk
    // Stops the stream without touching any header (their memory may be gone): used at exit.
    void Abandon();
    virtual ZvWaveDropouts Dropouts() const;

protected:
    // Input: before a stop returns the buffer being filled, what the stream has already
    // recorded and not yet handed to the queue goes there (a backend that keeps samples of its
    // own between its audio thread and the queue). Called without lock_.
    virtual void Settle() {}
    // Lets the stream run if there is work for it now (after a submit, start or restart).
    // Answers a result code when the stream cannot be started.
    virtual int Kick() = 0;
    // The device stopped serving (pause, stop, reset): stop the stream. With drain the samples
    // already taken are still played.
    virtual void Halt(bool drain) = 0;
    virtual void CloseStream() = 0;
    // Answers the result code an injected fault gives this call, or kOk.
    virtual int InjectedFault(Call) { return kOk; }

    // For the audio thread, with lock_ held. TakeOutput copies up to `bytes` queued samples to
    // dst and answers how many; GiveInput copies recorded samples into the queued headers and
    // answers how many found room. Both stop at a stalled header (see stallFrom_).
    std::size_t TakeOutput(std::uint8_t* dst, std::size_t bytes);
    std::size_t GiveInput(const std::uint8_t* src, std::size_t bytes);
    // Room left in the queued input headers, or samples left in the queued output headers.
    std::size_t QueuedBytes() const;
    // Marks fully served headers at the front done, in order. True when any was.
    bool CompleteFinished();
    // There are headers the device may serve now (zero-length ones included).
    bool HasServable() const;
    // Some queued header will never be served (an injected fault): samples that find no room
    // because of it are the device's own failure, not a dropout.
    bool HoldsStalled() const { return tail_ && tail_->layer.sequence >= stallFrom_; }

    // Dropout accounting, with lock_ held. Lost extends the open dropout by `frames`, or starts
    // one; Flowing ends it (samples got through). An output that runs dry calls Starved for the
    // silence it plays and Fed when samples come again: only silence followed by more samples
    // is a dropout. ForgetStarved drops silence that was meant (a pause, a reset).
    void Lost(std::uint64_t frames);
    void Flowing() { inDropout_ = false; }
    void Starved(std::uint64_t frames) { starved_ += frames; }
    void Fed();
    void ForgetStarved() { starved_ = 0; }

    const Direction direction_;
    const ZvWaveFormat format_;
    std::uint32_t handleId_ = 0;

    mutable ZvPiMutex lock_;
    ZvWaveHeader* head_ = nullptr;
    ZvWaveHeader* tail_ = nullptr;
    bool paused_ = false;  // output
    bool started_ = false; // input
    // Headers from this sequence number on are never served (an injected fault).
    std::uint64_t stallFrom_ = std::numeric_limits<std::uint64_t>::max();

private:
    static void MarkDone(ZvWaveHeader* h);
    void Unlink(ZvWaveHeader* h); // with lock_ held
    std::uint64_t submitted_ = 0;
    bool closed_ = false;
    ZvWaveDropouts dropouts_;   // under lock_
    bool inDropout_ = false;    // under lock_
    std::uint64_t starved_ = 0; // under lock_
};

} // namespace zvaudio::detail
