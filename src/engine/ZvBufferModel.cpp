/*
 * Turns a pass's settings into the sizes of its logical, physical, device and mix buffers. The
 * inputs are checked in turn, and the first one out of bounds ends the work with a reason and zero
 * quantities. Sizes are derived only once the total bytes are bounded, which is what lets them be
 * narrowed to int.
 */
#include "engine/ZvBufferModel.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

ZvBufferQuantities Refused(const std::string& why) {
    ZvBufferQuantities q;
    q.Refusal = why;
    return q;
}

std::string Text(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

} // namespace

// Walks down from the block size to the first divisor of the count: 8 buffers with a block size of
// 3 try 3, then settle on 2. A block size of 20 is clamped to 8, giving one block; 0 gives 1.
int BuffersPerBlockFor(int noOfBuffers, int blockSize) {
    if (noOfBuffers < 1) return 1;
    for (int d = std::clamp(blockSize, 1, noOfBuffers); d > 1; --d)
        if (noOfBuffers % d == 0) return d;
    return 1;
}

ZvBufferQuantities ComputeBufferQuantities(int noOfBuffers, int blockSize, float timeSlice,
                                           int sampleRate, int frameSize, int deviceChannels) {
    if (noOfBuffers < 2 || noOfBuffers > 32)
        return Refused("the number of buffers, " + std::to_string(noOfBuffers) +
                       ", is not one from 2 to 32.");
    if (frameSize < 1 || frameSize > 64)
        return Refused("a frame of " + std::to_string(frameSize) +
                       " samples is not one of 1 to 64 tracks.");
    if (deviceChannels != 1 && deviceChannels != 2)
        return Refused("a sound device of " + std::to_string(deviceChannels) +
                       " channels is neither mono nor stereo.");
    const double slice = timeSlice;
    if (!std::isfinite(slice) || !(slice > 0) || sampleRate < 1)
        return Refused("a time slice of " + Text(slice) + " s is not a length of time.");

    // Rounded to nearest with halves to even, then divided truncating. Every quantity below
    // grows with the frames of the slice, so bounding the bytes first bounds them all.
    const double sliceFrames = std::nearbyint(slice * sampleRate);
    const double bytesPerFrame = 2.0 * frameSize + 2.0 * 2 * deviceChannels; // file, device, mix
    const double bytes = sliceFrames * bytesPerFrame;
    // Bounded while still a double, so that the conversion to a 64-bit integer below cannot
    // overflow.
    if (!(bytes <= static_cast<double>(kMaxPassBufferBytes)))
        return Refused("the buffers of a time slice of " + Text(slice) + " s would take " +
                       Text(std::round(bytes / (1 << 20))) + " MB, more than a pass may hold (" +
                       std::to_string(kMaxPassBufferBytes >> 20) + " MB).");
    // The division drops the remainder: 0.5 s at 44100 Hz is 22050 frames, so 8 buffers get 2756
    // each and 2 frames go unused.
    const std::int64_t framesPerBuffer = static_cast<std::int64_t>(sliceFrames) / noOfBuffers;
    if (framesPerBuffer < 1)
        return Refused("a time slice of " + Text(slice) + " s is too short to give each of " +
                       std::to_string(noOfBuffers) + " buffers a frame.");

    ZvBufferQuantities q;
    q.BuffersPerBlock = BuffersPerBlockFor(noOfBuffers, blockSize);
    q.PhysicalBufferCount = noOfBuffers / q.BuffersPerBlock;
    q.FramesPerBuffer = static_cast<int>(framesPerBuffer);
    q.FramesPerBlock = q.FramesPerBuffer * q.BuffersPerBlock;
    q.BufferWords = q.FramesPerBuffer * frameSize;
    q.DeviceBufferBytes = q.FramesPerBuffer * 2 * deviceChannels;
    q.MixBufferLength = q.DeviceBufferBytes / 2;
    return q;
}
