// The edit pass (an overdub): new input into the record tracks while the other selected tracks
// play. Each block is read from the file, played, given its input buffer by buffer and written
// back where it was read.

#include "engine/ZvPass.h"
#include "engine/ZvWaveMultitrack.h"

#include <algorithm>
#include <cstdio>

using namespace zvaudio;

namespace {
std::string Milliseconds(std::int64_t frames, int rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", 1000.0 * static_cast<double>(frames) / rate);
    return text;
}
} // namespace

bool ZvWaveMultitrack::EditWave() {
    ResetPassState();
    FramesPlayed = 0;

    // Both devices take the format of the input; the mix follows it (see MixPlaybackBuffer).
    const int channels = recordMode_ == 1 ? 1 : 2;
    BeginPass(channels, ZvRawFile::ModeReadWrite);
    ZvPass& p = *pass_;
    auto cannot = [&](const std::string& why) { return RefusePass("Cannot overdub: ", why); };
    if (!p.RawFile.IsOpen()) return cannot(PassStartProblem());
    if (const std::string why = DeviceRateProblem(true, true); !why.empty()) return cannot(why);
    // Input with nowhere to go would be copied into no track at all.
    if (firstRecordTrack_ < 1 || firstRecordTrack_ > noOfTracks_)
        return cannot("no track of the recording is selected for recording.");
    // With nothing to play along to an overdub would record nothing at all.
    if (const std::string none = NoSoundToPlay(); !none.empty())
        return cannot(none + " to play along to; use record.");
    // The other tracks are written back as they were read: the journal keeps the record tracks.
    p.ChangedTracks = RecordTrackMask();
    const int n = p.Q.PhysicalBufferCount * p.Q.BuffersPerBlock;
    // The input of a logical buffer comes that many buffers later: all of them must fit in the
    // buffers the pass holds besides a block being read anew, or it would wait for ever.
    const int frames = p.Q.FramesPerBuffer;
    if ((static_cast<std::int64_t>(roundTripFrames_) + frames - 1) / frames > n - p.Q.BuffersPerBlock)
        return cannot("the round trip of these devices (" + Milliseconds(roundTripFrames_, sampleRate_) +
                      ") is longer than the buffers can wait for (" +
                      Milliseconds(static_cast<std::int64_t>(n - p.Q.BuffersPerBlock) * frames, sampleRate_) +
                      "). Choose a longer time slice or more buffers (Options).");
    p.InputSkip = roundTripFrames_;
    p.InputCarry.assign(static_cast<std::size_t>(frames) * channels, 0);
    p.OutBuffers.Make(n);
    p.InBuffers.Make(n);

    StartProgress();
    TotalBytesRead = 0;

    const ZvWaveFormat format = Pcm16Format(channels, sampleRate_);
    if (!AudioErrorHandler(WaveOutOpen(p.Out, waveOutDeviceId_, format), "waveOutOpen")) {
        EndPass();
        Stopped = true;
        return false;
    }
    PlayDeviceFree = false;

    auto errorEnd = [&] {
        Stopped = true;
        p.RawFile.CloseFile();
        ReadDropouts();
        p.CloseOutput();
        for (int d = 1; d <= n; ++d) p.OutBuffers.Free(d);
        if (p.In) WaveInStop(p.In);
        p.CloseInput();
        for (int d = 1; d <= n; ++d) p.InBuffers.Free(d);
        Interrupted = true;
        return FinishDevicePass("Overdub", true, false);
    };

    if (!PrepareOutputBuffers()) return errorEnd();
    // An input that cannot be opened lets the output go again, so a later pass can open it.
    if (!AudioErrorHandler(WaveInOpen(p.In, waveInDeviceId_, format), "WaveInOpen"))
        return errorEnd();
    // Every input buffer is with the device before it starts.
    if (!QueueInputBuffers()) return errorEnd();

    bool drained = false;
    const StepResult first = ReadAhead(false);
    if (first == StepResult::Idle) {
        // Nothing to play over: the recording is empty, or the start lies at or beyond the stop.
        Interrupted = false;
        Playing = false;
    } else if (first == StepResult::Worked) {
        if (!StartDuplex([&] { return FeedOutput(libraryPlayFlags_.data()); })) return errorEnd();

        // Once everything read is with the output, the input of the last buffers is still a
        // round trip away: the output plays that long a silence (not a dropout), so that it
        // comes back.
        int silentBuffers = (roundTripFrames_ + frames - 1) / frames;
        const auto feedSilence = [&] {
            if (silentBuffers == 0 || !p.ReadingEnded) return StepResult::Idle;
            for (int k = 1; k <= p.LogicalQueue.Count(); ++k) {
                const LogicalBuffer& lb = p.Logical[p.LogicalQueue.ItemNumber(k) - 1];
                if (lb.Filled && !lb.Queued) return StepResult::Idle;
            }
            const int d = p.OutBuffers.NextFree();
            if (d == 0) return StepResult::Idle;
            p.OutBuffers.Issue();
            ZvWaveHeader& h = p.OutBuffers.Header(d);
            h.user = 0; // no logical buffer
            std::fill_n(h.data, p.Q.DeviceBufferBytes, char{0});
            h.bufferLength = static_cast<std::uint32_t>(p.Q.DeviceBufferBytes);
            --silentBuffers;
            if (!AudioErrorHandler(WaveOutWrite(p.Out, &h), "waveOutWrite" + std::to_string(d)))
                return StepResult::DeviceError;
            return StepResult::Worked;
        };

        PassSteps steps;
        steps.Ahead = [&] { return ReadAhead(false); };
        // A track selected both for recording and for playback is recorded, not heard.
        bool inputDone = false;
        steps.Feed = [&] {
            const StepResult fed = FeedOutput(libraryPlayFlags_.data());
            return fed != StepResult::Idle || inputDone ? fed : feedSilence();
        };
        steps.CollectOutput = [&] { return CollectFinishedOutput(false); };
        steps.Display = [&] {
            ShowProgress();
            ShowTime(positionSeconds_);
        };
        // Once every buffer read has its input (at the recording's end or the stop position)
        // the block the pass ended in is written and the input stops; what was read plays out.
        steps.CollectInput = [&] {
            if (inputDone) return StepResult::Idle;
            const StepResult stored = StoreInput();
            if (stored != StepResult::Idle && stored != StepResult::Worked) return stored;
            if (!p.ReadingEnded || p.LogicalQueue.Count() > 0) return stored;
            inputDone = true;
            WaveInStop(p.In);
            p.InBuffers.Unwatch();
            if (p.LastRead > 0 && p.Logical[p.LastRead - 1].Filled && !WriteBlockOf(p.LastRead))
                return StepResult::End;
            return StepResult::Worked;
        };
        steps.Running = [&] { return Playing; };
        steps.Finished = [&] { return inputDone && OutputDrained(); };
        switch (RunPassLoop(steps)) {
        case LoopEnd::DeviceError:
            return errorEnd();
        case LoopEnd::Finished:
            Interrupted = false;
            Playing = false;
            drained = true;
            break;
        default:
            break;
        }
    }

    // Normal end: what the devices still hold is given back; blocks without all their input are
    // not written.
    Stopped = true;
    p.RawFile.CloseFile();
    ReadDropouts();
    const bool problem = PassProblem();
    if (!CloseOutputAtEnd(drained)) {
        ShowPassProblem("Overdub", true);
        EndPass();
        return false;
    }
    bool unpreparedAll = false;
    if (!CloseInputAtEnd(unpreparedAll)) {
        if (!unpreparedAll) return errorEnd();
        ShowPassProblem("Overdub", true);
        EndPass();
        return false;
    }
    Interrupted = Interrupted || problem;
    return FinishDevicePass("Overdub", true, !problem);
}
