// The reference kernels: the arithmetic written the plainest way, so that the vector variants
// have something unarguable to be compared with.

#include "zvwave/ZvWaveKernels.h"

namespace zvwave {

namespace {

// Takes 64 bits so that a shifted sum is clamped before it is narrowed; narrowing first would wrap
// 40000 to -25536.
inline int16_t Saturate16(int64_t v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

// |sample| on the meters' scale: -32768 has no positive twin in 16 bits and counts as 32767.
inline int16_t PeakOf(int16_t s) {
    if (s >= 0) return s;
    return s == -32768 ? int16_t(32767) : static_cast<int16_t>(-s);
}

} // namespace

void ScalarCopyMono(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t track,
                    int32_t frameSize) {
    // The index is widened before multiplying: frame 40,000,000 of 64 tracks starts at sample
    // 2,560,000,000, beyond the range of int32_t.
    for (int32_t f = 0; f < nFrames; ++f)
        frames[static_cast<ptrdiff_t>(f) * frameSize + track] = input[f];
}

void ScalarCopyStereoOne(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t channel,
                         int32_t track, int32_t frameSize) {
    for (int32_t f = 0; f < nFrames; ++f)
        frames[static_cast<ptrdiff_t>(f) * frameSize + track] =
            input[2 * static_cast<ptrdiff_t>(f) + channel];
}

void ScalarCopyStereoTwo(const int16_t* input, int16_t* frames, int32_t nFrames, int32_t leftTrack,
                         int32_t rightTrack, int32_t frameSize) {
    for (int32_t f = 0; f < nFrames; ++f) {
        int16_t* frame = frames + static_cast<ptrdiff_t>(f) * frameSize;
        frame[leftTrack] = input[2 * static_cast<ptrdiff_t>(f)];
        frame[rightTrack] = input[2 * static_cast<ptrdiff_t>(f) + 1];
    }
}

void ScalarMergeMono(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                     const int16_t* adjust) {
    for (int32_t f = 0; f < nFrames; ++f) {
        const int16_t* frame = frames + static_cast<ptrdiff_t>(f) * frameSize;
        // One product can reach 2^30 and a frame has up to 64 of them, so a sum can reach 2^36 and
        // needs 64 bits.
        int64_t sum = 0;
        for (int32_t t = 0; t < frameSize; ++t) sum += int64_t(frame[t]) * adjust[t];
        // An adjust of 16384 halves a sample here: 1000 x 16384 >> 15 is 500. A sample of -1 gives
        // -1, not 0, because the shift rounds down.
        output[f] = Saturate16(sum >> 15);
    }
}

void ScalarMergeStereo(int16_t* output, const int16_t* frames, int32_t nFrames, int32_t frameSize,
                       const int16_t* left, const int16_t* right, int16_t* peaks) {
    for (int32_t f = 0; f < nFrames; ++f) {
        const int16_t* frame = frames + static_cast<ptrdiff_t>(f) * frameSize;
        int64_t sumLeft = 0;
        int64_t sumRight = 0;
        for (int32_t t = 0; t < frameSize; ++t) {
            sumLeft += int64_t(frame[t]) * left[t];
            sumRight += int64_t(frame[t]) * right[t];
        }
        // With 14 bits an adjust of 16384 leaves a lone track unchanged, and 32767 nearly doubles
        // it: 20000 becomes 39998, which is clamped to 32767.
        output[2 * static_cast<ptrdiff_t>(f)] = Saturate16(sumLeft >> 14);
        output[2 * static_cast<ptrdiff_t>(f) + 1] = Saturate16(sumRight >> 14);
    }
    // Peaks are taken from the input samples, so neither the gains nor the clamping affect them.
    if (peaks) ScalarPeaks(frames, nFrames, frameSize, peaks);
}

void ScalarPeaks(const int16_t* frames, int32_t nFrames, int32_t frameSize, int16_t* peaks) {
    for (int32_t f = 0; f < nFrames; ++f) {
        const int16_t* frame = frames + static_cast<ptrdiff_t>(f) * frameSize;
        for (int32_t t = 0; t < frameSize; ++t) {
            const int16_t p = PeakOf(frame[t]);
            if (p > peaks[t]) peaks[t] = p;
        }
    }
}

void ScalarCopyWords(const uint32_t* source, uint32_t* destination, int32_t count) {
    // Overlap allowed, so copy away from the side that is being overwritten.
    if (reinterpret_cast<uintptr_t>(destination) < reinterpret_cast<uintptr_t>(source)) {
        for (int32_t i = 0; i < count; ++i) destination[i] = source[i];
    } else if (destination != source) {
        // Copying upwards to a destination one word higher would overwrite word 1 before it was
        // read and repeat word 0 throughout. The test precedes the decrement, so i runs from count
        // - 1 down to 0.
        for (int32_t i = count; i-- > 0;) destination[i] = source[i];
    }
}

// The order must follow the fields of Kernels. The two stereo copies have the same signature, so
// swapping them would still compile.
const Kernels kScalarKernels = {
    "scalar",        ScalarCopyMono,    ScalarCopyStereoOne, ScalarCopyStereoTwo,
    ScalarMergeMono, ScalarMergeStereo, ScalarPeaks,         ScalarCopyWords,
};

} // namespace zvwave
