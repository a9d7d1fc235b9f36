// The AVX2 variant. Built with -mavx2; ZvWave.cpp only hands it out when the processor has AVX2.

#define ZVWAVE_SIMD_AVX2 1
#include "zvwave/ZvWaveSimd.h"

namespace zvwave {

const Kernels kAvx2Kernels = {
    "avx2", CopyMono, CopyStereoOne, CopyStereoTwo, MergeMono, MergeStereo, Peaks, CopyWords,
};

} // namespace zvwave
