// The mixdown: the tracks selected for playback, mixed block by block into a new file as fast as
// the disk allows. No sound device takes part, so the pass never waits: between blocks it only
// lets pending window events run, so that the progress bar moves and STOP is seen.

#include "engine/ZvLoudness.h"
#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <span>

namespace {

// One block of the mixdown, whatever the buffer settings say.
constexpr int kMixdownBlockFrames = 40000;

std::string Reason(int err) {
    return std::strerror(err != 0 ? err : EIO);
}

} // namespace

bool ZvWaveMultitrack::MixWave(const std::string& pMixfileName) {
    return Mixdown(pMixfileName, MixdownFormat::Raw);
}

bool ZvWaveMultitrack::MixWaveToRIFF(const std::string& pMixfileName) {
    const bool flac = MixdownFormatForName(pMixfileName) == MixdownFormat::Flac;
    return Mixdown(pMixfileName, flac ? MixdownFormat::Flac : MixdownFormat::Wav);
}

std::string ZvWaveMultitrack::MixdownRefusal() const {
    bool anyPlayed = false;
    for (int t = 1; t <= std::min(noOfTracks_, kMaxTracks); ++t)
        anyPlayed = anyPlayed || trackPlayback_[t - 1] != 0;
    // Otherwise a file of silence would be written and called a mix.
    if (!anyPlayed) return "No tracks have been selected for playback!";
    if (positioningOn_ && positionStopFrame_ <= positionStartFrame_)
        return "The stop position (frame " + std::to_string(positionStopFrame_) +
               ") is not after the start position (frame " + std::to_string(positionStartFrame_) +
               "): there is nothing to mix.";
    return {};
}

bool ZvWaveMultitrack::MixMixdownBuffer(int n, const std::int32_t* playFlags) {
    if (playbackMode_ != 1 && playbackMode_ != 2) {
        libraryError_ =
            "the playback mode " + std::to_string(playbackMode_) + " is neither mono nor stereo";
        return false;
    }
    return MergeTracks(n, playFlags, playbackMode_, false);
}

bool ZvWaveMultitrack::Mixdown(const std::string& outName, MixdownFormat format) {
    Interrupted = false;
    Stopped = false;
    libraryError_.clear();
    MixdownLoudness = {};
    auto refuse = [&](const std::string& why) { return RefusePass("Mixing failed: ", why); };
    if (const std::string nothing = MixdownRefusal(); !nothing.empty())
        return RefusePass("", nothing);
    // A mode or frame the library cannot mix would give silence, or read past a block.
    if (playbackMode_ != 1 && playbackMode_ != 2)
        return refuse("the recording's playback mode (" + std::to_string(playbackMode_) +
                      ") is neither mono nor stereo.");
    if (frameSize_ < 1 || frameSize_ > kMaxTracks)
        return refuse("the recording's frame size (" + std::to_string(frameSize_) +
                      ") is not a track count.");
    const int channels = playbackMode_;

    ZvBufferQuantities q;
    q.PhysicalBufferCount = 1;
    q.BuffersPerBlock = 1;
    q.FramesPerBuffer = kMixdownBlockFrames;
    q.FramesPerBlock = kMixdownBlockFrames;
    q.BufferWords = frameSize_ * kMixdownBlockFrames;
    q.MixBufferLength = channels * kMixdownBlockFrames;
    bufferWords_ = q.BufferWords;
    BeginPass(q, ZvRawFile::ModeRead);
    ZvPass& p = *pass_;
    if (!p.RawFile.IsOpen()) return refuse(PassStartProblem());

    // Checked before anything is created: never the recording itself, nor any other.
    std::string why;
    const int fd = OpenMixdownOutput(outName, recordingFileName_, why);
    if (fd < 0) return refuse("cannot write the mixdown file " + outName + ": " + why + ".");
    const std::int64_t frameBytes = 2LL * frameSize_;
    if (format == MixdownFormat::Raw) {
        p.MixFile.AdoptFile(ZvRawFile::ModeWrite, outName, fd);
        // Room for the whole mixdown at once: cheaper than finding it block by block.
        const std::int64_t first = nextFrame_;
        std::int64_t last = (p.RawFile.LengthOfFile() - waveFileHeaderLength_) / frameBytes;
        if (positioningOn_) last = std::min<std::int64_t>(last, positionStopFrame_ - 1LL);
        if (last >= first) p.MixFile.Reserve((last - first + 1) * channels * 2);
    } else if (!p.MixSoundFile.Open(fd, format, channels, sampleRate_)) {
        return refuse("cannot write the mixdown file " + outName + ": " + p.MixSoundFile.Error() +
                      ".");
    }

    StartProgress();
    TotalBytesRead = 0;
    TotalBytesWritten = 0;
    PlayDeviceFree = false;
    ZvLoudnessMeter loudness;
    loudness.Start(channels, sampleRate_);

    std::string problem;
    for (;;) {
        if (!Playing) {
            Interrupted = true;
            break;
        }
        const int n = p.LogicalQueue.NewItem();
        if (!ReadBlock(n)) {
            Interrupted = false;
            Playing = false;
            break;
        }
        if (p.FileError != 0) {
            problem = "the recording file (" + recordingFileName_ +
                      ") could not be read: " + Reason(p.FileError) + ".";
            break;
        }
        // The output ends at the recording's last whole frame, or just before the stop position.
        const std::int64_t frames = p.Physical[0].ValidFrames;
        if (!MixMixdownBuffer(n, trackPlayback_.data())) {
            problem = libraryError_ + ".";
            problem[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(problem[0])));
            break;
        }
        const std::span<const std::int16_t> mixed(p.MixBuffer.data(),
                                                  static_cast<std::size_t>(frames * channels));
        bool written = true;
        if (format == MixdownFormat::Raw) {
            const std::int64_t before = p.MixFile.Position();
            written = p.MixFile.WriteFile(mixed);
            // A block only partly written is taken back: the output holds whole blocks.
            if (!written) p.MixFile.TruncateTo(before);
        } else {
            written = p.MixSoundFile.WriteFrames(mixed.data(), frames);
        }
        if (!written) {
            problem = "the mixdown file (" + outName + ") could not be written: " +
                      (format == MixdownFormat::Raw ? Reason(p.MixFile.LastError())
                                                    : p.MixSoundFile.Error()) +
                      ". It holds what was mixed before that point.";
            break;
        }
        TotalBytesWritten += static_cast<std::int64_t>(mixed.size_bytes());
        loudness.Add(mixed.data(), frames);
        ShowProgress();
        PassYield(true); // there is always a next block: never a wait
    }

    Stopped = true;
    p.RawFile.CloseFile();
    // A mixdown that ended early gives back the room reserved for the rest.
    if (format == MixdownFormat::Raw) p.MixFile.TruncateTo(TotalBytesWritten);
    // The last chance to hear of a write that did not reach the disk.
    const bool closed =
        format == MixdownFormat::Raw ? p.MixFile.CloseFile() : p.MixSoundFile.Close();
    if (!closed && problem.empty())
        problem = "the mixdown file (" + outName + ") could not be completed: " +
                  (format == MixdownFormat::Raw ? Reason(p.MixFile.LastError())
                                                : p.MixSoundFile.Error()) +
                  ".";
    PlayDeviceFree = true;
    // The loudness of what the file holds, however the mixdown ended.
    if (TotalBytesWritten > 0) MixdownLoudness = loudness.Result();
    EndPass();
    // A header change asked for while the mixdown ran was postponed until now.
    FinishPendingHeaderUpdate();
    if (!problem.empty()) host_->ShowMessage("Mixing failed: " + problem);
    return problem.empty();
}
