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
#include <utility>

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
    MixdownTargetMade = false;
    FramesMixed = 0;
    MixdownLoudness = {};
    // The user's answer holds for this mixdown alone.
    const bool mayReplaceLookalike = std::exchange(MixdownMayReplaceLookalike, false);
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
    // A take under way would be mixed part old, part new.
    if (p.WriterAtStart != 0)
        return refuse(ShownText(recordingFileName_) + " is being recorded by process " +
                      std::to_string(p.WriterAtStart) + "; mix it down when the take has ended.");
    // Nothing to mix is not a mixdown: no empty file is made, none is emptied.
    if (const std::string none = NoSoundToPlay(); !none.empty()) return refuse(none + " to mix.");

    const std::string target = MixdownTargetText(outName);
    // Checked before anything is created: never the recording itself, nor any other.
    if (std::string why; !OpenMixdownTarget(outName, format, mayReplaceLookalike, why))
        return refuse("cannot write " + target + ": " + why + ".");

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
            if (p.FileError != 0)
                problem = RecordingFileText() + " could not be read: " + Reason(p.FileError) + ".";
            else if (p.FileChanged())
                problem = FileChangeText("being mixed down");
            Interrupted = false;
            Playing = false;
            break;
        }
        if (p.WriterSeen != 0) {
            problem = RecordingFileText() + " began to be written by " + WriterText(p.WriterSeen) +
                      " while it was being mixed down.";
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
        if (std::string why; !WriteMixdownBlock(mixed, format, why)) {
            problem = target + " could not be written: " + why +
                      ". It holds what was mixed before that point.";
            break;
        }
        loudness.Add(mixed.data(), frames);
        ShowProgress();
        PassYield(true); // there is always a next block: never a wait
    }

    Stopped = true;
    p.RawFile.CloseFile();
    if (std::string why; !CloseMixdownTarget(format, why) && problem.empty())
        problem = target + " could not be completed: " + why + ".";
    PlayDeviceFree = true;
    // The loudness of what the output holds, however the mixdown ended.
    if (FramesMixed > 0) MixdownLoudness = loudness.Result();
    EndPass();
    // A header change asked for while the mixdown ran was postponed until now.
    FinishPendingHeaderUpdate();
    if (!problem.empty()) host_->ShowMessage("Mixing failed: " + problem);
    return problem.empty();
}

std::string ZvWaveMultitrack::MixdownTargetText(const std::string& outName) {
    return outName == kStandardOutputName ? "the mixdown to standard output"
                                          : "the mixdown file (" + ShownText(outName) + ")";
}

bool ZvWaveMultitrack::OpenMixdownTarget(const std::string& outName, MixdownFormat format,
                                         bool mayReplaceLookalike, std::string& why) {
    ZvPass& p = *pass_;
    if (outName == kStandardOutputName) {
        // A stream takes samples as they come: no header to go back to, so raw ones.
        if (format != MixdownFormat::Raw) {
            why = "a WAV or FLAC file cannot be written to a stream";
            return false;
        }
        const int fd = OpenMixdownStream(recordingFileName_, why);
        if (fd < 0 || !p.MixFile.AdoptStream(outName, fd)) return false;
        MixdownTargetMade = true;
        return true;
    }
    const int fd = OpenMixdownOutput(outName, recordingFileName_, why, mayReplaceLookalike);
    if (fd < 0) return false;
    MixdownTargetMade = true;
    if (format != MixdownFormat::Raw) {
        if (p.MixSoundFile.Open(fd, format, pass_->Q.MixBufferLength / kMixdownBlockFrames,
                                sampleRate_))
            return true;
        why = p.MixSoundFile.Error();
        return false;
    }
    p.MixFile.AdoptFile(ZvRawFile::ModeWrite, outName, fd);
    // Room for the whole mixdown at once: cheaper than finding it block by block.
    const std::int64_t channels = p.Q.MixBufferLength / kMixdownBlockFrames;
    const std::int64_t first = nextFrame_;
    std::int64_t last = (p.RawFile.LengthOfFile() - waveFileHeaderLength_) / (2LL * frameSize_);
    if (positioningOn_) last = std::min(last, positionStopFrame_ - 1);
    if (last >= first) p.MixFile.Reserve((last - first + 1) * channels * 2);
    return true;
}

bool ZvWaveMultitrack::WriteMixdownBlock(std::span<const std::int16_t> mixed, MixdownFormat format,
                                         std::string& why) {
    ZvPass& p = *pass_;
    const std::int64_t channels = p.Q.MixBufferLength / kMixdownBlockFrames;
    const auto frames = static_cast<std::int64_t>(mixed.size()) / channels;
    if (format != MixdownFormat::Raw) {
        const bool written = p.MixSoundFile.WriteFrames(mixed.data(), frames);
        FramesMixed = p.MixSoundFile.FramesWritten();
        TotalBytesWritten = FramesMixed * channels * 2;
        if (!written) why = p.MixSoundFile.Error();
        return written;
    }
    const std::int64_t before = p.MixFile.Position();
    const bool written = p.MixFile.WriteFile(mixed);
    TotalBytesWritten += p.MixFile.NoOfBytesWritten();
    if (written) {
        FramesMixed += frames;
        return true;
    }
    why = Reason(p.MixFile.LastError());
    // A block only partly written is taken back: a file holds whole blocks. A stream keeps
    // what went into it; only its whole frames count.
    if (p.MixFile.TruncateTo(before))
        TotalBytesWritten = before;
    else
        FramesMixed += p.MixFile.NoOfBytesWritten() / (2 * channels);
    return false;
}

bool ZvWaveMultitrack::CloseMixdownTarget(MixdownFormat format, std::string& why) {
    ZvPass& p = *pass_;
    if (format != MixdownFormat::Raw) {
        if (!p.MixSoundFile.IsOpen() || p.MixSoundFile.Close()) return true;
        why = p.MixSoundFile.Error();
        return false;
    }
    if (!p.MixFile.IsOpen()) return true;
    // A mixdown that ended early gives back the room reserved for the rest.
    if (!p.MixFile.IsStream())
        p.MixFile.TruncateTo(FramesMixed * 2 * (p.Q.MixBufferLength / kMixdownBlockFrames));
    // The last chance to hear of a write that did not reach the disk.
    if (p.MixFile.CloseFile()) return true;
    why = Reason(p.MixFile.LastError());
    return false;
}
