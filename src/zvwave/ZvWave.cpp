// The exports: argument checks, the per-track flags folded into the gains, and the choice of
// kernel variant. The kernels themselves are in ZvWaveScalar.cpp and ZvWaveSimd.h.

#include "zvwave/ZvWave.h"
#include "zvwave/ZvWaveKernels.h"

#include <cstdlib>
#include <cstring>

using namespace zvwave;

namespace {

const Kernels* DetectBest() {
#if defined(ZVWAVE_X86)
    // This runs while the library's static objects are being initialised, so the processor data is
    // set up explicitly before it is queried.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &kAvx2Kernels;
    return &kSse2Kernels;
#else
    return &kScalarKernels;
#endif
}

// Chosen once, when the library is loaded.
const Kernels* const gBest = DetectBest();

const Kernels* Active() {
    const char* forced = std::getenv("TAVELOLITE_ZVWAVE_KERNEL");
    // An empty value counts the same as an unset variable.
    if (forced == nullptr || forced[0] == '\0') return gBest;
    if (std::strcmp(forced, "scalar") == 0) return &kScalarKernels;
#if defined(ZVWAVE_X86)
    if (std::strcmp(forced, "sse2") == 0) return &kSse2Kernels;
    // gBest points at the AVX2 table only if the processor reported AVX2, so this comparison
    // doubles as the processor check. Without it, forcing the name on an older processor would run
    // instructions it does not have.
    if (std::strcmp(forced, "avx2") == 0 && gBest == &kAvx2Kernels) return &kAvx2Kernels;
#endif
    return gBest;
}

bool ValidFrameSize(int32_t frameSize) {
    return frameSize >= 1 && frameSize <= kMaxFrameSize;
}

// Tracks a merge or peak measurement looks at: those named by the caller that the frames hold.
int32_t TracksInFrame(int32_t noOfTracks, int32_t frameSize) {
    // With 8 named tracks and frames of 4 this gives 4; with 2 named tracks and frames of 4 it
    // gives 2.
    return noOfTracks < frameSize ? noOfTracks : frameSize;
}

// An unflagged track, or one beyond noOfTracks, is given the gain 0: it then adds nothing to any
// sum, which is exactly leaving it out.
void FlaggedGains(const int16_t* adjust, const int32_t* playFlags, int32_t tracks, int16_t* gains) {
    // All 64 entries are filled because a kernel reads frameSize gains, which can be more than
    // tracks. The t < tracks test comes first so that the caller's arrays are not read beyond the
    // tracks they name; with no tracks they may even be null.
    for (int32_t t = 0; t < kMaxFrameSize; ++t)
        gains[t] = (t < tracks && playFlags[t] != 0) ? adjust[t] : int16_t(0);
}

// Kernels measure every track of the frame, flagged or not, so the flags are applied here. Entries
// of peaks from tracks onwards are left untouched.
void StorePeaks(const int16_t* measured, const int32_t* playFlags, int32_t tracks, int32_t* peaks) {
    for (int32_t t = 0; t < tracks; ++t) peaks[t] = playFlags[t] != 0 ? measured[t] : 0;
}

bool MergeArgsValid(const int16_t* output, const int16_t* frames, int32_t outputSamples,
                    int32_t frameSize, const int32_t* playFlags, int32_t noOfTracks) {
    if (!ValidFrameSize(frameSize) || outputSamples < 0 || noOfTracks < 0) return false;
    // Null buffers are accepted when there are no samples. The test uses the sample count, not the
    // frame count, so a stereo merge of 1 sample still needs both addresses although it mixes 0
    // frames.
    if (outputSamples > 0 && (output == nullptr || frames == nullptr)) return false;
    if (noOfTracks > 0 && playFlags == nullptr) return false;
    return true;
}

} // namespace

extern "C" {

int32_t CopyFromMonoToZvWaveTrack(const int16_t* input, int16_t* frames, int32_t inputSamples,
                                  int32_t track, int32_t frameSize) {
    if (!ValidFrameSize(frameSize) || track < 1 || track > frameSize || inputSamples < 0) return -1;
    // The zero count is answered before the null check, so an empty copy with null addresses
    // returns 0 rather than -1.
    if (inputSamples == 0) return 0;
    if (input == nullptr || frames == nullptr) return -1;
    // Callers count tracks from 1 and kernels from 0.
    Active()->copyMono(input, frames, inputSamples, track - 1, frameSize);
    return inputSamples;
}

int32_t CopyFromStereoToZvWaveTrack(const int16_t* input, int16_t* frames, int32_t inputSamples,
                                    int32_t track, int32_t frameSize, int32_t channel) {
    if (!ValidFrameSize(frameSize) || track < 1 || track > frameSize || inputSamples < 0 ||
        (channel != 0 && channel != 1))
        return -1;
    // 7 input samples give 3 frames. A lone sample gives 0 and returns before the addresses are
    // looked at.
    const int32_t nFrames = inputSamples / 2;
    if (nFrames == 0) return 0;
    if (input == nullptr || frames == nullptr) return -1;
    Active()->copyStereoOne(input, frames, nFrames, channel, track - 1, frameSize);
    return nFrames;
}

int32_t CopyFromStereoToZvWaveTracks(const int16_t* input, int16_t* frames, int32_t inputSamples,
                                     int32_t firstTrack, int32_t secondTrack, int32_t frameSize) {
    if (!ValidFrameSize(frameSize) || firstTrack < 1 || firstTrack > frameSize || secondTrack < 1 ||
        secondTrack > frameSize || inputSamples < 0)
        return -1;
    const int32_t nFrames = inputSamples / 2;
    if (nFrames == 0) return 0;
    if (input == nullptr || frames == nullptr) return -1;
    const Kernels* k = Active();
    // The pair kernel requires two different tracks: its four-track vector form ORs both shifted
    // samples into the frame, so equal tracks would end up with a bitwise mix of left and right.
    if (firstTrack == secondTrack) // the right channel is written last and stays
        k->copyStereoOne(input, frames, nFrames, 1, secondTrack - 1, frameSize);
    else
        k->copyStereoTwo(input, frames, nFrames, firstTrack - 1, secondTrack - 1, frameSize);
    return nFrames;
}

int32_t MergeZvWaveTracksIntoMono(int16_t* output, const int16_t* frames, int32_t outputSamples,
                                  int32_t frameSize, const int16_t* monoAdjust,
                                  const int32_t* playFlags, int32_t noOfTracks) {
    if (!MergeArgsValid(output, frames, outputSamples, frameSize, playFlags, noOfTracks) ||
        (noOfTracks > 0 && monoAdjust == nullptr))
        return -1;
    if (outputSamples == 0) return 0;
    int16_t gains[kMaxFrameSize];
    // The gains array holds kMaxFrameSize entries, and frameSize has already been checked against
    // that limit, so the kernel stays inside it.
    FlaggedGains(monoAdjust, playFlags, TracksInFrame(noOfTracks, frameSize), gains);
    Active()->mergeMono(output, frames, outputSamples, frameSize, gains);
    return outputSamples;
}

// Shared body of both stereo exports. A null peaks means that no measurement is wanted, and the
// kernel then skips that work.
static int32_t MergeStereo(int16_t* output, const int16_t* frames, int32_t outputSamples,
                           int32_t frameSize, const int16_t* leftAdjust, const int16_t* rightAdjust,
                           const int32_t* playFlags, int32_t noOfTracks, int32_t* peaks) {
    if (!MergeArgsValid(output, frames, outputSamples, frameSize, playFlags, noOfTracks) ||
        (noOfTracks > 0 && (leftAdjust == nullptr || rightAdjust == nullptr)))
        return -1;
    const int32_t tracks = TracksInFrame(noOfTracks, frameSize);
    const int32_t nFrames = outputSamples / 2;
    int16_t left[kMaxFrameSize];
    int16_t right[kMaxFrameSize];
    FlaggedGains(leftAdjust, playFlags, tracks, left);
    FlaggedGains(rightAdjust, playFlags, tracks, right);
    // Kernels only ever raise peaks, so the measurement must start from zero. It also makes a
    // merge of no frames report 0 for each track.
    int16_t measured[kMaxFrameSize] = {};
    if (nFrames > 0)
        Active()->mergeStereo(output, frames, nFrames, frameSize, left, right,
                              peaks ? measured : nullptr);
    // The kernel writes frameSize peaks, but the caller's array need only hold noOfTracks entries,
    // hence the local array and this copy.
    if (peaks) StorePeaks(measured, playFlags, tracks, peaks);
    return nFrames;
}

int32_t MergeZvWaveTracksIntoStereo2(int16_t* output, const int16_t* frames, int32_t outputSamples,
                                     int32_t frameSize, const int16_t* leftAdjust,
                                     const int16_t* rightAdjust, const int32_t* playFlags,
                                     int32_t noOfTracks) {
    return MergeStereo(output, frames, outputSamples, frameSize, leftAdjust, rightAdjust, playFlags,
                       noOfTracks, nullptr);
}

int32_t MergeZvWaveTracksIntoStereoPeak(int16_t* output, const int16_t* frames,
                                        int32_t outputSamples, int32_t frameSize,
                                        const int16_t* leftAdjust, const int16_t* rightAdjust,
                                        const int32_t* playFlags, int32_t noOfTracks,
                                        int32_t* peaks) {
    // This has to be refused here, since MergeStereo takes a null peaks as a merge without
    // measurement and would report success. With noOfTracks 0 there is nothing to store, so null
    // is let through.
    if (peaks == nullptr && noOfTracks > 0) return -1;
    return MergeStereo(output, frames, outputSamples, frameSize, leftAdjust, rightAdjust, playFlags,
                       noOfTracks, peaks);
}

int32_t PeakSamples(int32_t* peaks, const int16_t* frames, int32_t frameCount, int32_t frameSize,
                    const int32_t* playFlags, int32_t noOfTracks, int32_t /*resolution*/) {
    if (!ValidFrameSize(frameSize) || frameCount < 0 || noOfTracks < 0) return -1;
    if (noOfTracks > 0 && (peaks == nullptr || playFlags == nullptr)) return -1;
    if (frameCount > 0 && frames == nullptr) return -1;
    int16_t measured[kMaxFrameSize] = {};
    if (frameCount > 0) Active()->peaks(frames, frameCount, frameSize, measured);
    // Runs even when there were no frames, so the caller's peaks become 0 instead of keeping old
    // values. With no tracks it stores nothing, which is why peaks may then be null.
    StorePeaks(measured, playFlags, TracksInFrame(noOfTracks, frameSize), peaks);
    return frameCount;
}

int32_t CopyLongs(const void* source, void* destination, int32_t count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    if (source == nullptr || destination == nullptr) return -1;
    // The count is in 32-bit words, not bytes: a count of 3 moves 12 bytes.
    Active()->copyWords(static_cast<const uint32_t*>(source), static_cast<uint32_t*>(destination),
                        count);
    return count;
}

const char* ZvWaveKernelName(void) {
    // Goes through the same choice as the other exports, so a changed environment variable shows
    // up here at once.
    return Active()->name;
}

} // extern "C"
