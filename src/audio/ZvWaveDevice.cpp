/*
 * Runs the queue of wave headers behind one open device, and holds the per-thread error and the
 * process-wide activity signal. Submit links a prepared header at the tail, TakeOutput or
 * GiveInput moves samples and advances positions from the head, and CompleteFinished unlinks
 * used-up headers, marks them done and wakes WaitActivity. The control calls take lock_ around
 * queue and state changes; the serving and counting helpers take no lock, so their caller must
 * hold it. Kick, Halt and CloseStream are called with it released.
 */
#include "audio/ZvWaveDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zvaudio::detail {

namespace {

// One descriptor for all devices: the engine waits for "something changed", never for one
// particular buffer, and an eventfd can be posted from an audio thread without a lock.
const int g_activityFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

struct ErrorInfo {
    int systemError = 0;
    std::string source;
};
// Per thread, so a failure recorded on a backend thread does not show up in the engine's.
thread_local ErrorInfo t_lastError;

} // namespace

void SetLastError(int systemError, std::string source) {
    t_lastError.systemError = systemError;
    t_lastError.source = std::move(source);
}

void ClearLastError() {
    t_lastError.systemError = 0;
    t_lastError.source.clear();
}

int LastSystemErrorValue() {
    return t_lastError.systemError;
}
// Refers to this thread's own string, which the next SetLastError or ClearLastError changes.
const std::string& LastErrorSourceText() {
    return t_lastError.source;
}

void SignalActivity() {
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable, which is all
    // a waiter needs, so the result does not matter.
    [[maybe_unused]] const ssize_t n = ::write(g_activityFd, &one, sizeof one);
}

int ActivityDescriptor() {
    return g_activityFd;
}

// One read empties the eventfd's counter: three signals before a wait give a single true, so the
// caller must look at every header it waits for. A timeout and a failed poll both give false.
bool WaitActivity(int timeoutMs) {
    pollfd p{g_activityFd, POLLIN, 0};
    int r;
    do {
        // poll takes a negative timeout as "wait forever"; the clamp makes it a plain look.
        r = ::poll(&p, 1, std::max(timeoutMs, 0));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_activityFd, &count, sizeof count);
    return true;
}

ZvWaveDevice::ZvWaveDevice(Direction direction, const ZvWaveFormat& format)
    : direction_(direction), format_(format) {}

ZvWaveDevice::~ZvWaveDevice() = default;

int ZvWaveDevice::Prepare(ZvWaveHeader* h) {
    if (!h) return kInvalidParameter;
    if (const int rc = InjectedFault(Call::Prepare)) return rc;
    if (h->flags.load(std::memory_order_acquire) & kHeaderInQueue) return kStillPlaying;
    // A null data pointer passes only with length 0, where nothing will be copied.
    if (!h->data && h->bufferLength > 0) return kInvalidParameter;
    h->layer.owner = handleId_;
    h->flags.fetch_or(kHeaderPrepared, std::memory_order_acq_rel);
    return kOk;
}

int ZvWaveDevice::Unprepare(ZvWaveHeader* h) {
    if (!h) return kInvalidParameter;
    if (const int rc = InjectedFault(Call::Unprepare)) return rc;
    if (h->flags.load(std::memory_order_acquire) & kHeaderInQueue) return kStillPlaying;
    // Without an owner the header is refused by Submit until it is prepared again.
    h->layer.owner = 0;
    h->flags.fetch_and(~kHeaderPrepared, std::memory_order_acq_rel);
    return kOk;
}

int ZvWaveDevice::Submit(ZvWaveHeader* h) {
    if (!h) return kInvalidParameter;
    if (const int rc = InjectedFault(Call::Submit)) return rc;
    const std::uint32_t f = h->flags.load(std::memory_order_acquire);
    if (f & kHeaderInQueue) return kStillPlaying;
    // Being prepared is not enough: a header prepared for another device has a different owner.
    if (!(f & kHeaderPrepared) || h->layer.owner != handleId_) return kUnprepared;
    h->layer.next = nullptr;
    h->layer.position = 0;
    // Numbers buffers in the order given, for the comparison with stallFrom_: at stallFrom_ 3,
    // buffers 1 and 2 are served and the third stays queued.
    h->layer.sequence = ++submitted_;
    if (direction_ == Direction::In) h->bytesRecorded = 0;
    {
        std::lock_guard g(lock_);
        h->flags.store((f & ~kHeaderDone) | kHeaderInQueue, std::memory_order_release);
        if (tail_)
            tail_->layer.next = h;
        else
            head_ = h;
        tail_ = h;
    }
    const int rc = Kick();
    if (rc != kOk) {
        // A buffer the device could not take is given back as it was handed over.
        std::lock_guard g(lock_);
        // Kick ran without the lock, so the header may have been finished meanwhile; then it
        // belongs to the caller and must not be touched.
        if (h->flags.load(std::memory_order_relaxed) & kHeaderInQueue) {
            Unlink(h);
            h->flags.store(f & ~kHeaderDone, std::memory_order_release);
        }
    }
    return rc;
}

int ZvWaveDevice::Start() {
    if (direction_ != Direction::In) return kNotSupported;
    if (const int rc = InjectedFault(Call::Start)) return rc;
    {
        std::lock_guard g(lock_);
        if (started_) return kOk;
        started_ = true;
    }
    const int rc = Kick();
    // A failed start leaves the buffers queued, and a later Start tries again instead of returning
    // early.
    if (rc != kOk) {
        std::lock_guard g(lock_);
        started_ = false;
    }
    return rc;
}

int ZvWaveDevice::Stop() {
    if (direction_ != Direction::In) return kNotSupported;
    if (const int rc = InjectedFault(Call::Stop)) return rc;
    Settle();
    bool returned = false;
    {
        std::lock_guard g(lock_);
        started_ = false;
        // Only the head can be partly filled, since GiveInput fills in queue order. An untouched
        // or stalled head stays queued.
        if (head_ && head_->layer.sequence < stallFrom_ && head_->layer.position > 0) {
            ZvWaveHeader* h = head_;
            Unlink(h);
            h->bytesRecorded = h->layer.position;
            MarkDone(h);
            returned = true;
        }
    }
    Halt(false);
    if (returned) SignalActivity();
    return kOk;
}

int ZvWaveDevice::Pause() {
    if (direction_ != Direction::Out) return kNotSupported;
    if (const int rc = InjectedFault(Call::Pause)) return rc;
    {
        std::lock_guard g(lock_);
        if (paused_) return kOk;
        paused_ = true;
    }
    Halt(true);
    return kOk;
}

int ZvWaveDevice::Restart() {
    if (direction_ != Direction::Out) return kNotSupported;
    if (const int rc = InjectedFault(Call::Restart)) return rc;
    {
        std::lock_guard g(lock_);
        if (!paused_) return kOk;
        paused_ = false;
    }
    return Kick();
}

int ZvWaveDevice::Reset() {
    if (const int rc = InjectedFault(Call::Reset)) return rc;
    bool any = false;
    {
        std::lock_guard g(lock_);
        started_ = false;
        paused_ = false;
        // Ignores stallFrom_, so stalled buffers come back too; an input buffer not yet reached
        // reports 0 bytes.
        while (head_) {
            ZvWaveHeader* h = head_;
            Unlink(h);
            if (direction_ == Direction::In) h->bytesRecorded = h->layer.position;
            MarkDone(h);
            any = true;
        }
    }
    Halt(false);
    if (any) SignalActivity();
    return kOk;
}

int ZvWaveDevice::Close() {
    if (const int rc = InjectedFault(Call::Close)) return rc;
    {
        std::lock_guard g(lock_);
        // Any queued buffer, stalled ones included, blocks closing; Reset empties the queue first.
        if (head_) return kStillPlaying;
        started_ = false;
    }
    CloseStream();
    closed_ = true;
    return kOk;
}

// Drops the queue without writing to the headers, which therefore never become done. A second
// call, or one after Close, does nothing.
void ZvWaveDevice::Abandon() {
    if (closed_) return;
    {
        std::lock_guard g(lock_);
        head_ = tail_ = nullptr;
        started_ = false;
        paused_ = true;
    }
    CloseStream();
    closed_ = true;
}

ZvWaveDropouts ZvWaveDevice::Dropouts() const {
    std::lock_guard g(lock_);
    return dropouts_;
}

// Consecutive losses extend one dropout: 64 then 32 frames add 1 to count and 96 to frames.
void ZvWaveDevice::Lost(std::uint64_t frames) {
    if (frames == 0) return;
    if (!inDropout_) ++dropouts_.count;
    inDropout_ = true;
    dropouts_.frames += frames;
}

void ZvWaveDevice::Fed() {
    // Silence is charged only now that samples follow it, and before Flowing, so it joins the
    // stretch it belongs to.
    if (starved_ > 0) Lost(starved_);
    starved_ = 0;
    Flowing();
}

// Copies across buffer borders: for 1000 bytes with 300 left in the head, it takes 300 there and
// 700 from the next. Used-up headers stay linked until CompleteFinished; a result below bytes
// means the queue ran short.
std::size_t ZvWaveDevice::TakeOutput(std::uint8_t* dst, std::size_t bytes) {
    std::size_t done = 0;
    for (ZvWaveHeader* h = head_; h && done < bytes; h = h->layer.next) {
        if (h->layer.sequence >= stallFrom_) break;
        const std::size_t left = h->bufferLength - h->layer.position;
        const std::size_t n = std::min(left, bytes - done);
        if (n == 0) continue;
        std::memcpy(dst + done, h->data + h->layer.position, n);
        h->layer.position += static_cast<std::uint32_t>(n);
        done += n;
    }
    return done;
}

std::size_t ZvWaveDevice::GiveInput(const std::uint8_t* src, std::size_t bytes) {
    std::size_t done = 0;
    for (ZvWaveHeader* h = head_; h && done < bytes; h = h->layer.next) {
        if (h->layer.sequence >= stallFrom_) break;
        const std::size_t left = h->bufferLength - h->layer.position;
        const std::size_t n = std::min(left, bytes - done);
        // Already full, or of length 0, but not yet completed: go on to the next.
        if (n == 0) continue;
        std::memcpy(h->data + h->layer.position, src + done, n);
        h->layer.position += static_cast<std::uint32_t>(n);
        done += n;
    }
    return done;
}

std::size_t ZvWaveDevice::QueuedBytes() const {
    std::size_t total = 0;
    for (const ZvWaveHeader* h = head_; h; h = h->layer.next) {
        if (h->layer.sequence >= stallFrom_) break;
        total += h->bufferLength - h->layer.position;
    }
    return total;
}

// Also true for a used-up head that CompleteFinished has not yet removed.
bool ZvWaveDevice::HasServable() const {
    return head_ && head_->layer.sequence < stallFrom_;
}

bool ZvWaveDevice::CompleteFinished() {
    bool any = false;
    while (head_ && head_->layer.sequence < stallFrom_ &&
           head_->layer.position >= head_->bufferLength) {
        ZvWaveHeader* h = head_;
        // Must precede MarkDone, after which the caller may reuse or free the header and its next
        // link.
        Unlink(h);
        if (direction_ == Direction::In) h->bytesRecorded = h->layer.position;
        MarkDone(h);
        any = true;
    }
    if (any) SignalActivity();
    return any;
}

// Keeps the prepared bit: 18 (prepared and queued) becomes 3 (prepared and done), so the header
// can be submitted again.
void ZvWaveDevice::MarkDone(ZvWaveHeader* h) {
    // The last write to the header: after it the caller owns it again.
    const std::uint32_t f = h->flags.load(std::memory_order_relaxed);
    h->flags.store((f & ~kHeaderInQueue) | kHeaderDone, std::memory_order_release);
}

void ZvWaveDevice::Unlink(ZvWaveHeader* h) {
    ZvWaveHeader* prev = nullptr;
    for (ZvWaveHeader* p = head_; p; prev = p, p = p->layer.next) {
        if (p != h) continue;
        if (prev)
            prev->layer.next = p->layer.next;
        else
            head_ = p->layer.next;
        // Removing the last header moves the tail back, to null when the queue is now empty.
        if (tail_ == p) tail_ = prev;
        p->layer.next = nullptr;
        return;
    }
}

} // namespace zvaudio::detail
