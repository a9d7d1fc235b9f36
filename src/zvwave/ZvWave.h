#pragma once

// libzvwave: the sample arithmetic of every pass, as plain C exports so that the engine can bind
// them by name at run time (see engine/ZvWaveLibrary.h). Nothing here depends on the rest of the
// program.
//
// Conventions shared by every export:
// - A frame is FrameSize signed 16-bit samples, one per track, track 1 first. Tracks count from 1.
// - Per-track arrays (adjusts, play flags, peaks) start at track 1. A play flag other than 0 means
//   the track is mixed (the engine passes -1).
// - FrameSize must lie in 1..64. Tracks beyond FrameSize have no samples and are ignored, so a
//   NoOfTracks larger than FrameSize never reads past a frame.
// - A call whose arguments cannot be honoured (a null address with a non-zero count, a negative
//   count, FrameSize or a track number out of range) changes nothing and returns -1. Otherwise the
//   result is the number of frames (CopyLongs: words) handled. The engine stores it, nothing more.
//
// Arithmetic, on which reference mixes elsewhere rely:
// - Stereo merges: each output sample is saturate16((sum over flagged tracks of sample x adjust)
//   >> 14); the sum is exact (never overflows) and >> is an arithmetic shift (rounds toward minus
//   infinity). The mono merge is the same with the mono adjust and >> 15.
// - Peaks: the largest |sample| of each flagged track over the frames, with -32768 counting as
//   32767; tracks not flagged get 0. MergeZvWaveTracksIntoStereoPeak measures every frame, so its
//   peaks equal those of PeakSamples over the same frames.
//
// Kernels: a scalar reference and, on x86-64, SSE2 and AVX2 variants that give the same bytes.
// The best variant the processor offers is chosen when the library loads. The environment
// variable TAVELOLITE_ZVWAVE_KERNEL=scalar|sse2|avx2 forces one; it is looked at on every call,
// so one process (a test, a benchmark) can compare the variants by changing it between calls. A
// variant the processor lacks, or an unknown name, falls back to the one chosen at load.

#include <stdint.h>

#if defined(_WIN32)
#define ZVWAVE_API __declspec(dllexport)
#else
#define ZVWAVE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Mono input: input sample i lands in track `track` of frame i. inputSamples frames are written.
ZVWAVE_API int32_t CopyFromMonoToZvWaveTrack(const int16_t* input, int16_t* frames,
                                             int32_t inputSamples, int32_t track,
                                             int32_t frameSize);

// Stereo input (left, right pairs): one channel lands in one track; channel 0 is the left one,
// 1 the right one. inputSamples / 2 frames are written (a trailing half pair is ignored).
ZVWAVE_API int32_t CopyFromStereoToZvWaveTrack(const int16_t* input, int16_t* frames,
                                               int32_t inputSamples, int32_t track,
                                               int32_t frameSize, int32_t channel);

// Stereo input: left lands in firstTrack, right in secondTrack. When both name the same track it
// ends up holding the right channel.
ZVWAVE_API int32_t CopyFromStereoToZvWaveTracks(const int16_t* input, int16_t* frames,
                                                int32_t inputSamples, int32_t firstTrack,
                                                int32_t secondTrack, int32_t frameSize);

// One output sample per frame; outputSamples frames are mixed.
ZVWAVE_API int32_t MergeZvWaveTracksIntoMono(int16_t* output, const int16_t* frames,
                                             int32_t outputSamples, int32_t frameSize,
                                             const int16_t* monoAdjust, const int32_t* playFlags,
                                             int32_t noOfTracks);

// A left, right pair per frame; outputSamples / 2 frames are mixed (an odd last output sample is
// left as it was).
ZVWAVE_API int32_t MergeZvWaveTracksIntoStereo2(int16_t* output, const int16_t* frames,
                                                int32_t outputSamples, int32_t frameSize,
                                                const int16_t* leftAdjust,
                                                const int16_t* rightAdjust,
                                                const int32_t* playFlags, int32_t noOfTracks);

// The stereo merge, and peaks[t] for every track t the frames hold (up to noOfTracks).
ZVWAVE_API int32_t MergeZvWaveTracksIntoStereoPeak(int16_t* output, const int16_t* frames,
                                                   int32_t outputSamples, int32_t frameSize,
                                                   const int16_t* leftAdjust,
                                                   const int16_t* rightAdjust,
                                                   const int32_t* playFlags, int32_t noOfTracks,
                                                   int32_t* peaks);

// peaks[t] over frameCount frames. `resolution` is the resolution in bits the caller asks for;
// the engine passes 16 (every frame at full resolution), which is also what every other value
// gets: measuring every frame is already cheap.
ZVWAVE_API int32_t PeakSamples(int32_t* peaks, const int16_t* frames, int32_t frameCount,
                               int32_t frameSize, const int32_t* playFlags, int32_t noOfTracks,
                               int32_t resolution);

// count 32-bit words from source to destination (overlap is allowed).
ZVWAVE_API int32_t CopyLongs(const void* source, void* destination, int32_t count);

// The name of the variant the next call will use: "scalar", "sse2" or "avx2". For tests and
// benchmarks; the engine does not need it.
ZVWAVE_API const char* ZvWaveKernelName(void);

#ifdef __cplusplus
}
#endif
