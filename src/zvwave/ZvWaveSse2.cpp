// The SSE2 variant: the baseline every x86-64 processor has. Built with -msse2 only.

#include "zvwave/ZvWaveSimd.h"

namespace zvwave {

const Kernels kSse2Kernels = {
    "sse2", CopyMono, CopyStereoOne, CopyStereoTwo, MergeMono, MergeStereo, Peaks, CopyWords,
};

} // namespace zvwave
