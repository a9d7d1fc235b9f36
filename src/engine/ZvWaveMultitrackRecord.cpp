// The recording pass: input from the wave device into the record tracks, written to the file
// block by block from the start position on. It never reads the file.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

using namespace zvaudio;

bool ZvWaveMultitrack::RecordWave() {
    ResetPassState();

    const int channels = recordMode_ == 2 ? 2 : 1;
    BeginPass(channels, ZvRawFile::ModeReadWrite);
    ZvPass& p = *pass_;
    // Nothing is taken from the input into a file that cannot hold it.
    if (!p.RawFile.IsOpen()) return RefusePass("Cannot record: ", PassStartProblem());
    if (const std::string why = DeviceRateProblem(true, false); !why.empty())
        return RefusePass("Cannot record: ", why);
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    p.InBuffers.Make(n);

    StartProgress();
    TotalBytesRead = 0;
    PlayDeviceFree = false;

    if (!AudioErrorHandler(WaveInOpen(p.In, waveInDeviceId_, Pcm16Format(channels, sampleRate_)),
                           "WaveInOpen")) {
        EndPass();
        Stopped = true;
        return false;
    }

    auto errorEnd = [&] {
        Stopped = true;
        p.RawFile.CloseFile();
        ReadDropouts();
        WaveInStop(p.In);
        p.CloseInput();
        for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
        Interrupted = true;
        return FinishDevicePass("Recording", true, false);
    };

    if (!QueueInputBuffers()) return errorEnd();

    bool looping = true;
    {
        const int first = p.LogicalQueue.NewItem();
        if (!ClaimRecordBuffer(first)) {
            Interrupted = false;
            Playing = false;
            looping = false;
        } else {
            p.Logical[first - 1].Filled = true;
        }
    }
    if (looping) {
        if (!AudioErrorHandler(WaveInStart(p.In), "waveInStart")) return errorEnd();
        p.InBuffers.Watch(static_cast<double>(p.Q.FramesPerBuffer) / sampleRate_);
        YieldToWindowSystem();

        PassSteps steps;
        // Claim ahead, so the next device buffer has a logical buffer to land in.
        // When the file can take no further block, the buffers already claimed still fit: the
        // pass waits for their input and writes them before it ends.
        bool claimsEnded = false;
        steps.Ahead = [&] {
            if (claimsEnded) return StepResult::Idle;
            const int next = p.LogicalQueue.NextItem();
            if (p.Logical[next - 1].Filled) return StepResult::Idle;
            if (!ClaimRecordBuffer(next)) {
                Interrupted = false;
                Playing = false;
                claimsEnded = true;
                p.ReadingEnded = true; // input past the claimed buffers is not wanted
                return StepResult::Idle;
            }
            p.LogicalQueue.NewItem();
            p.Logical[next - 1].Filled = true;
            p.Logical[next - 1].Queued = false;
            return StepResult::Worked;
        };
        steps.Finished = [&] { return claimsEnded && p.LogicalQueue.Oldest() == 0; };
        steps.Display = [&] {
            ShowProgress();
            ShowTime(positionSeconds_);
        };
        // A finished buffer goes into its tracks, and its block to the file when complete.
        steps.CollectInput = [&] { return StoreInput(); };
        steps.Running = [&] { return Recording; };
        switch (RunPassLoop(steps)) {
        case LoopEnd::DeviceError:
            return errorEnd();
        case LoopEnd::Stalled:
            Interrupted = true;
            break;
        default:
            break;
        }
    }

    // Normal end: the device gives back what it holds; incomplete blocks are dropped.
    Stopped = true;
    p.RawFile.CloseFile();
    ReadDropouts();
    const bool problem = PassProblem();
    bool unpreparedAll = false;
    if (!CloseInputAtEnd(unpreparedAll)) {
        if (!unpreparedAll) return errorEnd();
        ShowPassProblem("Recording", true);
        EndPass();
        return false;
    }
    Interrupted = problem;
    return FinishDevicePass("Recording", true, !problem);
}

std::vector<int> ZvWaveMultitrack::TracksARecordingWouldSilence(std::int64_t firstFrame,
                                                                std::int64_t frames) {
    std::vector<int> found;
    const int tracks = std::min(noOfTracks_, frameSize_);
    if (tracks < 1 || frameSize_ > kMaxTracks || frames <= 0) return found;
    // The tracks the pass writes zeros into: all but the record pair.
    std::array<bool, kMaxTracks> watched{};
    int left = 0;
    for (int t = 1; t <= tracks; ++t) {
        const bool recorded =
            t == firstRecordTrack_ || (recordTrackCount_ == 2 && t == secondRecordTrack_);
        watched[static_cast<std::size_t>(t - 1)] = !recorded;
        left += recorded ? 0 : 1;
    }
    const int fd = OpenRegularFile(recordingFileName_, O_RDONLY);
    if (fd < 0) throw std::system_error(errno, FileErrorCategory(), ShownText(recordingFileName_));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::int64_t frameBytes = 2LL * frameSize_;
    std::int64_t at =
        waveFileHeaderLength_ + (std::max<std::int64_t>(firstFrame, 1) - 1) * frameBytes;
    std::int64_t remaining = frames;
    // Whole frames at a time, a few hundred kilobytes, until every watched track spoke or the
    // stretch (or the file) ends.
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(frameSize_) * 32768);
    while (left > 0 && remaining > 0) {
        const std::int64_t want =
            std::min<std::int64_t>(remaining,
                                   static_cast<std::int64_t>(chunk.size()) / frameSize_) *
            frameBytes;
        const ssize_t n = ::pread(fd, chunk.data(), static_cast<std::size_t>(want), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::system_error(errno, FileErrorCategory(), ShownText(recordingFileName_));
        const std::int64_t got = n / frameBytes;
        if (got == 0) break;
        for (std::int64_t f = 0; f < got && left > 0; ++f)
            for (int t = 1; t <= tracks; ++t)
                if (watched[static_cast<std::size_t>(t - 1)] &&
                    chunk[static_cast<std::size_t>(f * frameSize_ + t - 1)] != 0) {
                    watched[static_cast<std::size_t>(t - 1)] = false;
                    found.push_back(t);
                    --left;
                }
        at += got * frameBytes;
        remaining -= got;
    }
    std::sort(found.begin(), found.end());
    return found;
}
