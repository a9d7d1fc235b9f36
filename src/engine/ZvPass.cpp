#include "engine/ZvPass.h"

void ZvDeviceBuffers::Make(int count) {
    count_ = count > 0 ? count : 0;
    headers_ = std::make_unique<zvaudio::ZvWaveHeader[]>(static_cast<std::size_t>(count_));
    memory_.assign(static_cast<std::size_t>(count_), {});
    queued_.assign(static_cast<std::size_t>(count_), false);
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
    for (int d = 1; d <= InBuffers.Count(); ++d) zvaudio::WaveInUnprepareHeader(In, &InBuffers.Header(d));
    if (zvaudio::WaveInClose(In) == 0) In = {};
}

void ZvPass::CloseOutput() {
    if (!Out) return;
    zvaudio::WaveOutReset(Out);
    for (int d = 1; d <= OutBuffers.Count(); ++d) zvaudio::WaveOutUnprepareHeader(Out, &OutBuffers.Header(d));
    if (zvaudio::WaveOutClose(Out) == 0) Out = {};
}

ZvPass::~ZvPass() {
    // Normally the pass has closed its devices already; this is the way out for everything else.
    CloseInput();
    CloseOutput();
}
