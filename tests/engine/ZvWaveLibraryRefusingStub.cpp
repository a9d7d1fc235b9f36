// A stand-in mixing library that refuses every call (answers -1 and does nothing), to see a
// refusal end a pass as a failure.

#include "zvwave/ZvWave.h"

extern "C" {
// The parameters have no names because none is looked at: the buffers keep what the caller put in
// them, and even arguments that could be carried out get -1.
int32_t CopyFromMonoToZvWaveTrack(const int16_t*, int16_t*, int32_t, int32_t, int32_t) {
    return -1;
}
int32_t CopyFromStereoToZvWaveTrack(const int16_t*, int16_t*, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
int32_t CopyFromStereoToZvWaveTracks(const int16_t*, int16_t*, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
int32_t MergeZvWaveTracksIntoMono(int16_t*, const int16_t*, int32_t, int32_t, const int16_t*,
                                  const int32_t*, int32_t) {
    return -1;
}
int32_t MergeZvWaveTracksIntoStereo2(int16_t*, const int16_t*, int32_t, int32_t, const int16_t*,
                                     const int16_t*, const int32_t*, int32_t) {
    return -1;
}
// The peak array at the end is left unwritten too, so the caller finds its own earlier values
// there.
int32_t MergeZvWaveTracksIntoStereoPeak(int16_t*, const int16_t*, int32_t, int32_t, const int16_t*,
                                        const int16_t*, const int32_t*, int32_t, int32_t*) {
    return -1;
}
int32_t PeakSamples(int32_t*, const int16_t*, int32_t, int32_t, const int32_t*, int32_t, int32_t) {
    return -1;
}
int32_t CopyLongs(const void*, void*, int32_t) {
    return -1;
}
// The one export with no -1 to give, as it returns text. The pointer is to a string literal: the
// caller must not free it.
const char* ZvWaveKernelName(void) {
    return "refusing";
}
}
