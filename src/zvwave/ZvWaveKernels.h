#pragma once

// The kernel table behind the exports. ZvWave.cpp checks and normalises the arguments (track
// numbers from 0, unflagged tracks given adjust 0, frame counts instead of sample counts), so a
// kernel only ever sees a valid call. Every variant must give the same bytes as the scalar one.

#include <stddef.h>
#include <stdint.h>

namespace zvwave {

constexpr int32_t kMaxFrameSize = 64;

struct Kernels {
    const char* name;
    // input[f] -> frames[f * frameSize + track].
    void (*copyMono)(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t track,
                     int32_t frameSize);
    // input[2f + channel] -> frames[f * frameSize + track].
    void (*copyStereoOne)(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t channel,
                          int32_t track, int32_t frameSize);
    // Left -> leftTrack, right -> rightTrack; the two tracks differ.
    void (*copyStereoTwo)(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t leftTrack,
                          int32_t rightTrack, int32_t frameSize);
    // adjust has frameSize entries.
    void (*mergeMono)(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                      const int16_t* adjust);
    // left and right have frameSize entries. peaks, when given, has frameSize entries and is raised
    // to the peak of each track (it is never lowered), so a caller may measure in pieces.
    void (*mergeStereo)(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                        const int16_t* left, const int16_t* right, int16_t* peaks);
    // Raises peaks[t] (frameSize entries) to the peak of track t over the frames.
    void (*peaks)(const int16_t* frames, int32_t nFrames, int32_t frameSize, int16_t* peaks);
    void (*copyWords)(const uint32_t* source, uint32_t* destination, int32_t count);
};

extern const Kernels kScalarKernels;
#if defined(ZVWAVE_X86)
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels;
#endif

// The scalar kernels, also used by the vector variants for the frames left over after their
// last whole step and for frame sizes they have no vector form of.
void ScalarCopyMono(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t track,
                    int32_t frameSize);
void ScalarCopyStereoOne(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t channel,
                         int32_t track, int32_t frameSize);
void ScalarCopyStereoTwo(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t leftTrack,
                         int32_t rightTrack, int32_t frameSize);
void ScalarMergeMono(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                     const int16_t* adjust);
void ScalarMergeStereo(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                       const int16_t* left, const int16_t* right, int16_t* peaks);
void ScalarPeaks(const int16_t* frames, int32_t nFrames, int32_t frameSize, int16_t* peaks);
void ScalarCopyWords(const uint32_t* source, uint32_t* destination, int32_t count);

} // namespace zvwave
