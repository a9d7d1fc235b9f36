#pragma once

// The two-level buffer model of a pass: logical buffers are exchanged with a sound device,
// physical buffers (blocks of consecutive logical buffers, in file layout) with the file.

#include <cstdint>
#include <string>
#include <vector>

// The most a pass may hold in buffers. The settings a user can choose need a few megabytes at
// most (16 s of four tracks at 44.1 kHz); this refuses a caller's absurd values before anything
// is allocated.
inline constexpr std::int64_t kMaxPassBufferBytes = std::int64_t{256} << 20;

struct ZvBufferQuantities {
    int PhysicalBufferCount = 0;
    int BuffersPerBlock = 0;
    int FramesPerBuffer = 0;
    int FramesPerBlock = 0;
    int BufferWords = 0;       // 16-bit words of one logical buffer in file layout
    int DeviceBufferBytes = 0; // bytes of one device buffer
    int MixBufferLength = 0;   // 16-bit samples of the mix buffer
    // Why no pass can be made of the settings given, as a sentence (every quantity is then 0);
    // empty when one can.
    std::string Refusal;
    bool ok() const { return Refusal.empty(); }
};

// Logical buffers per block: the block size when it divides the buffer count, otherwise the
// largest divisor of the count below it, so every block fills and none is left half-made.
int BuffersPerBlockFor(int noOfBuffers, int blockSize);

// Works the quantities out for a pass, in 64-bit arithmetic, whatever the values given: a
// buffer count outside 2..32, a frame size outside 1..64, a device that is not mono or stereo,
// a time slice that is not a positive length, one too short to give every buffer a frame, or
// one whose buffers would pass kMaxPassBufferBytes is refused.
ZvBufferQuantities ComputeBufferQuantities(int noOfBuffers, int blockSize, float timeSlice,
                                           int sampleRate, int frameSize, int deviceChannels);

struct LogicalBuffer {
    std::int32_t Start = 1;      // first word (from 1) in its physical buffer's samples
    std::int32_t Block = 0;      // its physical buffer, from 1
    std::int64_t FirstFrame = 0; // frame at which its physical buffer starts
    bool AtEnd = false;
    bool Filled = false;
    bool Queued = false;
    std::vector<std::int32_t> Peaks; // per track, 1..NoOfTracks at index 0..
    // Frames of the buffer that hold the recording (the rest lies past its end or stop).
    std::int32_t SoundFrames = 0;
};

struct PhysicalBuffer {
    std::int32_t Words = 0;
    std::int64_t FilePos = 0;
    std::int64_t FirstFrame = 0;
    // Frames from the block's start that belong in the file: those read from it before the
    // recording's end and the stop position, or the whole block of a recording. The write step
    // writes these and no more, so a pass never grows a recording with what it did not read.
    std::int32_t ValidFrames = 0;
    std::vector<std::int16_t> Samples; // the block's frames in file layout
};
