#include "engine/ZvPass.h"

#include <algorithm>

namespace {
// How many buffer durations a running device may go without finishing a buffer, and the least
// time that is: a machine busy with other work may hold a pass (or a device's thread) for a
// moment, and a device takes a moment to start.
constexpr double kStallBuffers = 4.0;
constexpr double kStallLeastSeconds = 2.0;
} // namespace

void ZvDeviceBuffers::Make(int count) {
    count_ = count > 0 ? count : 0;
    headers_ = std::make_unique<zvaudio::ZvWaveHeader[]>(static_cast<std::size_t>(count_));
    memory_.assign(static_cast<std::size_t>(count_), {});
    queued_.assign(static_cast<std::size_t>(count_), false);
    Queue.Setup(count_);
    watching_ = false;
}

int ZvDeviceBuffers::Finished() const {
    if (Queue.Count() == 0) return 0;
    const int o = Queue.Oldest();
    if (!Queued(o)) return 0;
    const std::uint32_t f =
        headers_[static_cast<std::size_t>(o - 1)].flags.load(std::memory_order_acquire);
    return (f & zvaudio::kHeaderDone) || f == zvaudio::kHeaderPrepared || f == 0 ? o : 0;
}

void ZvDeviceBuffers::Collect() {
    if (Queue.Count() == 0) return;
    setQueued(Queue.Oldest(), false);
    Queue.Retire();
    lastAlive_ = Clock::now();
}

int ZvDeviceBuffers::NextFree() const {
    if (count_ == 0) return 0;
    const int d = Queue.NextItem();
    return Queued(d) ? 0 : d;
}

int ZvDeviceBuffers::Issue() {
    const int d = Queue.NewItem();
    setQueued(d, true);
    return d;
}

void ZvDeviceBuffers::Watch(double bufferSeconds) {
    watching_ = true;
    stallSeconds_ = std::max(kStallLeastSeconds, kStallBuffers * bufferSeconds);
    lastAlive_ = Clock::now();
}

bool ZvDeviceBuffers::Stalled() const {
    if (!watching_ || Queue.Count() == 0 || Finished() != 0) return false;
    return std::chrono::duration<double>(Clock::now() - lastAlive_).count() > stallSeconds_;
}

void ZvDeviceBuffers::Allocate(int d, int bytes) {
    auto& mem = memory_[static_cast<std::size_t>(d - 1)];
    mem.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
    auto& h = Header(d);
    h.data = mem.data();
    h.bufferLength = static_cast<std::uint32_t>(mem.size());
    h.bytesRecorded = 0;
    h.flags.store(0, std::memory_order_relaxed);
}

void ZvDeviceBuffers::Free(int d) {
    auto& h = Header(d);
    h.data = nullptr;
    h.bufferLength = 0;
    std::vector<char>().swap(memory_[static_cast<std::size_t>(d - 1)]);
}

void ZvPass::CloseInput() {
    if (!In) return;
    zvaudio::WaveInReset(In);
    for (int d = 1; d <= InBuffers.Count(); ++d)
        zvaudio::WaveInUnprepareHeader(In, &InBuffers.Header(d));
    if (zvaudio::WaveInClose(In) == 0) In = {};
}

void ZvPass::CloseOutput() {
    if (!Out) return;
    zvaudio::WaveOutReset(Out);
    for (int d = 1; d <= OutBuffers.Count(); ++d)
        zvaudio::WaveOutUnprepareHeader(Out, &OutBuffers.Header(d));
    if (zvaudio::WaveOutClose(Out) == 0) Out = {};
}

ZvPass::~ZvPass() {
    // Normally the pass has closed its devices already; this is the way out for everything else.
    CloseInput();
    CloseOutput();
}
