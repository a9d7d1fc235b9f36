// The mixing step every pass that plays or mixes down shares: a logical buffer's frames into the
// pass's mix buffer, through the mixing library, with the engine's per-track arrays handed over
// as they stand.

#include "engine/ZvPass.h"
#include "engine/ZvWaveLibrary.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <string>

bool ZvWaveMultitrack::MergeTracks(int n, const std::int32_t* playFlags, int channels,
                                   bool meters) {
    if (!pass_ || n < 1 || n > static_cast<int>(pass_->Logical.size())) return false;
    ZvPass& p = *pass_;
    LogicalBuffer& lb = p.Logical[n - 1];
    if (lb.Block < 1 || lb.Block > static_cast<int>(p.Physical.size())) return false;
    const std::vector<std::int16_t>& samples = p.Physical[lb.Block - 1].Samples;
    const auto count = static_cast<std::int32_t>(p.MixBuffer.size());
    // The library reads a frame for every sample (mono) or pair (stereo) of the mix buffer.
    const std::int64_t framesMixed = channels == 2 ? count / 2 : count;
    const std::int64_t firstWord = static_cast<std::int64_t>(lb.Start) - 1;
    if ((channels != 1 && channels != 2) || firstWord < 0 ||
        firstWord + framesMixed * frameSize_ > static_cast<std::int64_t>(samples.size())) {
        libraryError_ = "a mix of " + std::to_string(framesMixed) +
                        " frames does not fit the buffer it would be read from";
        return false;
    }
    const std::int16_t* frames = samples.data() + firstWord;
    std::int16_t* out = p.MixBuffer.data();
    const bool peaks = meters && channels == 2 &&
                       static_cast<int>(lb.Peaks.size()) >= std::min(noOfTracks_, frameSize_);

    ZvWaveLibrary& lib = ZvWaveLibrary::Shared();
    auto ran = [&](bool called, const char* name) {
        if (!called) {
            libraryError_ = lib.LastError();
            return false;
        }
        if (lib.LastResult() < 0) {
            libraryError_ = std::string("the mixing library refused the arguments of ") + name;
            return false;
        }
        return true;
    };
    if (channels == 1)
        return ran(lib.MergeZvWaveTracksIntoMono(out, frames, count, frameSize_, monoAdjust_.data(),
                                                 playFlags, noOfTracks_),
                   "MergeZvWaveTracksIntoMono");
    if (peaks && fastMeters_)
        return ran(lib.MergeZvWaveTracksIntoStereoPeak(out, frames, count, frameSize_,
                                                       leftAdjust_.data(), rightAdjust_.data(),
                                                       playFlags, noOfTracks_, lb.Peaks.data()),
                   "MergeZvWaveTracksIntoStereoPeak");
    if (!ran(lib.MergeZvWaveTracksIntoStereo2(out, frames, count, frameSize_, leftAdjust_.data(),
                                              rightAdjust_.data(), playFlags, noOfTracks_),
             "MergeZvWaveTracksIntoStereo2"))
        return false;
    if (!peaks) return true;
    // The meters show the tracks selected for playback, whatever the flags of the mix were.
    return ran(lib.PeakSamples(lb.Peaks.data(), frames, static_cast<std::int32_t>(framesMixed),
                               frameSize_, trackPlayback_.data(), noOfTracks_, 16),
               "PeakSamples");
}
