#pragma once

// The engine's binder of the mixing library libzvwave.so (src/zvwave). It is the only code that
// calls the library: the buffer steps call the methods below, one per export, with the export's
// arguments in the export's order.
//
// The library is loaded (dlopen) at the first call of any export, and each export is bound
// (dlsym) by name at its own first call. A method returns true when the export ran and did its
// work, and false when the library or that export is missing or the export refused its
// arguments (it returns -1 and changes nothing); LastError() then says which, and the calling
// buffer step turns it into failure. A failed load is tried again at the next call.
//
// Where the library is looked for, in this order:
//   1. TAVELOLITE_ZVWAVE_LIBRARY=FILE, when set and not empty: that file, and no other.
//   2. libzvwave.so beside the running executable (the folder of /proc/self/exe).
//   3. libzvwave.so where it is installed: the install's library folder beside the executable's
//      bin folder (<prefix>/lib...), then the library folder the build was configured with.
// The library itself reads TAVELOLITE_ZVWAVE_KERNEL=scalar|sse2|avx2, which forces one of its
// kernel variants (see zvwave/ZvWave.h).

#include <cstdint>
#include <string>
#include <vector>

class ZvWaveLibrary {
public:
    // The binder the engine's passes use; it searches the places above.
    static ZvWaveLibrary& Shared();

    // A binder that searches the places above.
    ZvWaveLibrary();
    // A binder of one given file only.
    explicit ZvWaveLibrary(std::string path);
    ~ZvWaveLibrary();
    ZvWaveLibrary(const ZvWaveLibrary&) = delete;
    ZvWaveLibrary& operator=(const ZvWaveLibrary&) = delete;

    bool CopyFromMonoToZvWaveTrack(const std::int16_t* input, std::int16_t* frames,
                                   std::int32_t inputSamples, std::int32_t track,
                                   std::int32_t frameSize);
    bool CopyFromStereoToZvWaveTrack(const std::int16_t* input, std::int16_t* frames,
                                     std::int32_t inputSamples, std::int32_t track,
                                     std::int32_t frameSize, std::int32_t channel);
    bool CopyFromStereoToZvWaveTracks(const std::int16_t* input, std::int16_t* frames,
                                      std::int32_t inputSamples, std::int32_t firstTrack,
                                      std::int32_t secondTrack, std::int32_t frameSize);
    bool MergeZvWaveTracksIntoMono(std::int16_t* output, const std::int16_t* frames,
                                   std::int32_t outputSamples, std::int32_t frameSize,
                                   const std::int16_t* monoAdjust, const std::int32_t* playFlags,
                                   std::int32_t noOfTracks);
    bool MergeZvWaveTracksIntoStereo2(std::int16_t* output, const std::int16_t* frames,
                                      std::int32_t outputSamples, std::int32_t frameSize,
                                      const std::int16_t* leftAdjust,
                                      const std::int16_t* rightAdjust,
                                      const std::int32_t* playFlags, std::int32_t noOfTracks);
    bool MergeZvWaveTracksIntoStereoPeak(std::int16_t* output, const std::int16_t* frames,
                                         std::int32_t outputSamples, std::int32_t frameSize,
                                         const std::int16_t* leftAdjust,
                                         const std::int16_t* rightAdjust,
                                         const std::int32_t* playFlags, std::int32_t noOfTracks,
                                         std::int32_t* peaks);
    bool PeakSamples(std::int32_t* peaks, const std::int16_t* frames, std::int32_t frameCount,
                     std::int32_t frameSize, const std::int32_t* playFlags, std::int32_t noOfTracks,
                     std::int32_t resolution);
    bool CopyLongs(const void* source, void* destination, std::int32_t count);

    // Why the last call failed; empty after a call that ran.
    const std::string& LastError() const { return lastError_; }
    // What the export returned at the last call that ran (the engine keeps it, nothing more).
    std::int32_t LastResult() const { return lastResult_; }
    // The file loaded; empty until a call has loaded it.
    const std::string& LoadedPath() const { return loadedPath_; }

private:
    enum Export {
        kCopyMono,
        kCopyStereoOne,
        kCopyStereoTwo,
        kMergeMono,
        kMergeStereo2,
        kMergeStereoPeak,
        kPeakSamples,
        kCopyLongs,
        kExportCount
    };

    // The export's address, loading the library first if need be; null (and LastError set) when
    // the library or the export is missing.
    void* Bind(Export which);
    bool Load();
    std::vector<std::string> Candidates() const;
    template <class Fn, class... Args> bool Call(Export which, Args... args);

    std::string path_; // empty: search
    void* handle_ = nullptr;
    void* exports_[kExportCount] = {};
    std::string loadedPath_;
    std::string lastError_;
    std::int32_t lastResult_ = 0;
};
