/*
 * Forwards each mixing call to a function in a shared library that is opened while the program
 * runs. A public method hands its arguments to Call, which gets the address from Bind; Bind opens
 * the library through Load when none is open, and Load tries the paths from Candidates in turn.
 * The open handle, the addresses found and the last error and result stay in the object, and no
 * lock guards them, so calls on one binder must not overlap.
 */
#include "engine/ZvWaveLibrary.h"

// Only for the exports' types: nothing here links against the library.
#include "zvwave/ZvWave.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

// The install's library folder: relative to the install's root (so a copy of the whole install
// moved elsewhere still finds it), and as configured.
#ifndef TAVELO_INSTALL_LIBDIR
#define TAVELO_INSTALL_LIBDIR "lib"
#endif
#ifndef TAVELO_INSTALL_FULL_LIBDIR
#define TAVELO_INSTALL_FULL_LIBDIR "/usr/local/lib"
#endif

namespace {

constexpr const char* kLibraryFile = "libzvwave.so";

// Names as the library exports them, in the order of ZvWaveLibrary::Export.
constexpr const char* kExportNames[] = {
    "CopyFromMonoToZvWaveTrack",
    "CopyFromStereoToZvWaveTrack",
    "CopyFromStereoToZvWaveTracks",
    "MergeZvWaveTracksIntoMono",
    "MergeZvWaveTracksIntoStereo2",
    "MergeZvWaveTracksIntoStereoPeak",
    "PeakSamples",
    "CopyLongs",
};

} // namespace

ZvWaveLibrary& ZvWaveLibrary::Shared() {
    // Built at the first call and shared by every caller, so they use one handle and one set of
    // addresses, and also one LastError().
    static ZvWaveLibrary shared;
    return shared;
}

ZvWaveLibrary::ZvWaveLibrary() = default;

// Nothing is opened here, so a wrong path shows only at the first export call. An empty path acts
// like the default constructor, because Candidates takes it to mean a search.
ZvWaveLibrary::ZvWaveLibrary(std::string path) : path_(std::move(path)) {}

ZvWaveLibrary::~ZvWaveLibrary() {
    // Closing can unmap the library, so no address from exports_ may be used afterwards. Copying
    // is deleted, which keeps two binders from closing the same handle.
    if (handle_) dlclose(handle_);
}

std::vector<std::string> ZvWaveLibrary::Candidates() const {
    // A path given to the constructor wins even over the environment variable.
    if (!path_.empty()) return {path_};
    const char* forced = std::getenv("TAVELOLITE_ZVWAVE_LIBRARY");
    if (forced && forced[0] != '\0') return {forced};
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code this call does not throw when the link cannot be read; only the
    // configured folder is then searched.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        paths.push_back((exe.parent_path() / kLibraryFile).string());
        // An executable /opt/x/bin/app with the library folder "lib" gives
        // /opt/x/lib/libzvwave.so.
        paths.push_back(
            (exe.parent_path().parent_path() / TAVELO_INSTALL_LIBDIR / kLibraryFile).string());
    }
    const std::string configured =
        (std::filesystem::path(TAVELO_INSTALL_FULL_LIBDIR) / kLibraryFile).string();
    // An executable in /usr/local/bin already yields /usr/local/lib/libzvwave.so. Adding it again
    // would try the same file twice and repeat its reason in the error.
    if (std::find(paths.begin(), paths.end(), configured) == paths.end())
        paths.push_back(configured);
    return paths;
}

bool ZvWaveLibrary::Load() {
    if (handle_) return true;
    std::string reasons;
    for (const std::string& path : Candidates()) {
        // RTLD_LOCAL: the exports are reached through dlsym only, never by symbol lookup of
        // something loaded later.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            handle_ = handle;
            // The first file that opens is kept for the binder's lifetime. Its exports are not
            // checked here, so one that lacks an export does not send the search on to the next
            // path.
            loadedPath_ = path;
            return true;
        }
        // Reading dlerror also clears it, and a later dl call may overwrite its text, so it is
        // read once per failed file and copied into reasons at once.
        const char* why = dlerror();
        reasons += reasons.empty() ? "" : "; ";
        reasons += why ? why : path;
    }
    lastError_ = "The mixing library could not be loaded (" + reasons + ")";
    return false;
}

// The same index picks the cached address and the name, so Export and kExportNames must change
// together; a shifted entry would call a function through another one's signature.
void* ZvWaveLibrary::Bind(Export which) {
    if (exports_[which]) return exports_[which];
    if (!Load()) return nullptr;
    dlerror();
    void* address = dlsym(handle_, kExportNames[which]);
    if (!address) {
        lastError_ = "The mixing library " + loadedPath_ + " has no export " + kExportNames[which];
        return nullptr;
    }
    // Only an address that was found is cached; a missing export is looked up again at each call.
    exports_[which] = address;
    return address;
}

namespace {

// An argument as a refusal shows it: numbers as they are, addresses only as set or not.
std::string ArgumentText(std::int32_t v) {
    return std::to_string(v);
}
std::string ArgumentText(const void* p) {
    return p ? "address" : "null";
}

} // namespace

// Fn is the export's declared type, so the compiler checks the arguments against it. It cannot
// check that `which` names that same function: each caller must pair them correctly.
template <class Fn, class... Args> bool ZvWaveLibrary::Call(Export which, Args... args) {
    void* address = Bind(which);
    // Bind has already set lastError_; lastResult_ still holds the value of an earlier call.
    if (!address) return false;
    lastError_.clear();
    // Stored before the test, so LastResult() is -1 after a refusal. Any other value, 0 included,
    // counts as success.
    lastResult_ = reinterpret_cast<Fn*>(address)(args...);
    // -1 is the library's refusal of its arguments: nothing was done, so nothing counts as done.
    if (lastResult_ == -1) {
        std::string list;
        ((list += (list.empty() ? "" : ", ") + ArgumentText(args)), ...);
        // A refused CopyLongs with a null destination and a count of 4 would read
        // "CopyLongs(address, null, 4)".
        lastError_ =
            std::string("The mixing library refused ") + kExportNames[which] + "(" + list + ")";
        return false;
    }
    return true;
}

bool ZvWaveLibrary::CopyFromMonoToZvWaveTrack(const std::int16_t* input, std::int16_t* frames,
                                              std::int32_t inputSamples, std::int32_t track,
                                              std::int32_t frameSize) {
    // The leading :: is needed because the plain name would find this method instead of the
    // export. decltype only takes the type, so no link to the function arises.
    return Call<decltype(::CopyFromMonoToZvWaveTrack)>(kCopyMono, input, frames, inputSamples,
                                                       track, frameSize);
}

bool ZvWaveLibrary::CopyFromStereoToZvWaveTrack(const std::int16_t* input, std::int16_t* frames,
                                                std::int32_t inputSamples, std::int32_t track,
                                                std::int32_t frameSize, std::int32_t channel) {
    return Call<decltype(::CopyFromStereoToZvWaveTrack)>(kCopyStereoOne, input, frames,
                                                         inputSamples, track, frameSize, channel);
}

bool ZvWaveLibrary::CopyFromStereoToZvWaveTracks(const std::int16_t* input, std::int16_t* frames,
                                                 std::int32_t inputSamples, std::int32_t firstTrack,
                                                 std::int32_t secondTrack, std::int32_t frameSize) {
    return Call<decltype(::CopyFromStereoToZvWaveTracks)>(
        kCopyStereoTwo, input, frames, inputSamples, firstTrack, secondTrack, frameSize);
}

bool ZvWaveLibrary::MergeZvWaveTracksIntoMono(std::int16_t* output, const std::int16_t* frames,
                                              std::int32_t outputSamples, std::int32_t frameSize,
                                              const std::int16_t* monoAdjust,
                                              const std::int32_t* playFlags,
                                              std::int32_t noOfTracks) {
    return Call<decltype(::MergeZvWaveTracksIntoMono)>(
        kMergeMono, output, frames, outputSamples, frameSize, monoAdjust, playFlags, noOfTracks);
}

bool ZvWaveLibrary::MergeZvWaveTracksIntoStereo2(std::int16_t* output, const std::int16_t* frames,
                                                 std::int32_t outputSamples, std::int32_t frameSize,
                                                 const std::int16_t* leftAdjust,
                                                 const std::int16_t* rightAdjust,
                                                 const std::int32_t* playFlags,
                                                 std::int32_t noOfTracks) {
    // Both adjust arrays have the same type, so swapping them would compile and exchange the sides
    // unnoticed.
    return Call<decltype(::MergeZvWaveTracksIntoStereo2)>(kMergeStereo2, output, frames,
                                                          outputSamples, frameSize, leftAdjust,
                                                          rightAdjust, playFlags, noOfTracks);
}

bool ZvWaveLibrary::MergeZvWaveTracksIntoStereoPeak(
    std::int16_t* output, const std::int16_t* frames, std::int32_t outputSamples,
    std::int32_t frameSize, const std::int16_t* leftAdjust, const std::int16_t* rightAdjust,
    const std::int32_t* playFlags, std::int32_t noOfTracks, std::int32_t* peaks) {
    return Call<decltype(::MergeZvWaveTracksIntoStereoPeak)>(
        kMergeStereoPeak, output, frames, outputSamples, frameSize, leftAdjust, rightAdjust,
        playFlags, noOfTracks, peaks);
}

bool ZvWaveLibrary::PeakSamples(std::int32_t* peaks, const std::int16_t* frames,
                                std::int32_t frameCount, std::int32_t frameSize,
                                const std::int32_t* playFlags, std::int32_t noOfTracks,
                                std::int32_t resolution) {
    // Here peaks comes first, whereas MergeZvWaveTracksIntoStereoPeak takes it last.
    return Call<decltype(::PeakSamples)>(kPeakSamples, peaks, frames, frameCount, frameSize,
                                         playFlags, noOfTracks, resolution);
}

bool ZvWaveLibrary::CopyLongs(const void* source, void* destination, std::int32_t count) {
    // The source comes before the destination, the reverse of memcpy, and untyped pointers let
    // swapped writable buffers compile.
    return Call<decltype(::CopyLongs)>(kCopyLongs, source, destination, count);
}
