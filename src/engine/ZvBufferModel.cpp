#include "engine/ZvBufferModel.h"

#include <algorithm>
#include <cmath>

int BuffersPerBlockFor(int noOfBuffers, int blockSize) {
    if (noOfBuffers < 1) return 1;
    for (int d = std::clamp(blockSize, 1, noOfBuffers); d > 1; --d)
        if (noOfBuffers % d == 0) return d;
    return 1;
}

ZvBufferQuantities ComputeBufferQuantities(int noOfBuffers, int blockSize, float timeSlice,
                                           int sampleRate, int frameSize, int deviceChannels) {
    ZvBufferQuantities q;
    const int buffers = std::max(noOfBuffers, 1);
    q.BuffersPerBlock = BuffersPerBlockFor(buffers, blockSize);
    q.PhysicalBufferCount = buffers / q.BuffersPerBlock;
    // Rounded to nearest with halves to even, then divided truncating.
    const auto frames = static_cast<long long>(std::nearbyint(static_cast<double>(timeSlice) * sampleRate));
    q.FramesPerBuffer = static_cast<int>(std::max(frames / buffers, 1LL));
    q.FramesPerBlock = q.FramesPerBuffer * q.BuffersPerBlock;
    q.BufferWords = q.FramesPerBuffer * frameSize;
    q.DeviceBufferBytes = q.FramesPerBuffer * (deviceChannels == 1 ? 2 : 4);
    q.MixBufferLength = q.DeviceBufferBytes / 2;
    return q;
}
