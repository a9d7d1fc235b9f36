// play and overdub: the recording's playback tracks through the output device, each with its
// pan and fader; overdub records the input into the record tracks meanwhile.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvRoundTripStore.h"
#include "storage/ZvFileChecks.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>

namespace zvcli {

namespace {

struct PlayOptions {
    std::string file;
    std::optional<double> seconds;
    std::optional<int> start;
    std::optional<int> stop;
    PassOptions pass;
};

int RunPlay(const PlayOptions& o, Context& ctx, bool overdub) {
    CheckStartBeforeStop(o.start, o.stop);
    const std::string& path = o.file;
    const long long start = o.start.value_or(1);

    TerminalProgress progress((overdub ? "Overdubbing " : "Playing ") + path);
    ZvWaveMultitrack* running = nullptr;
    PassHost host(ctx.command, nullptr);
    host.setProgressLine(&progress);
    host.setOnStop([&] {
        if (running) running->Playing = false;
    });
    ZvWaveMultitrack engine(&host);
    // An overdub writes: it holds the recording from before it reads the header to its end.
    std::optional<WriterHold> hold;
    if (overdub) hold.emplace(engine, path, "nothing was recorded");
    OpenRecording(engine, path);
    if (overdub && engine.ProtectTab())
        throw Failure(
            ShownText(path) +
            " is write protected: nothing can be recorded on it (use set --protect=off).");
    if (overdub && engine.FirstRecordTrack() == 0)
        throw Failure("No tracks have been selected for recording! (use set --record=LIST)");
    SelectAudio(o.pass.devices, host);
    ApplyPassOptions(o.pass, engine, host);
    if (overdub) {
        // What the devices' round trip measured at this rate, so the take lands in time.
        const ZvRoundTripSetting trip =
            RoundTripFor(engine.WaveInDeviceId(), engine.WaveOutDeviceId(), engine.SampleRate(),
                         MaxRoundTripFrames(engine.SampleRate()));
        if (!trip.Problem.empty()) host.ShowMessage(trip.Problem);
        engine.setRoundTripFrames(trip.Frames);
    }

    // The seconds are a stop position: the pass plays exactly that much and lets it play out.
    long long stop = o.stop.value_or(std::numeric_limits<std::int32_t>::max());
    if (o.seconds)
        stop = std::min(
            stop, start + static_cast<long long>(std::ceil(*o.seconds * engine.SampleRate())));
    engine.setPositioningOn(o.start || o.stop || o.seconds);
    engine.setPositionStartFrame(start);
    engine.setPositionStopFrame(stop);
    engine.oProgress = &progress;
    engine.oTimeProgress = &progress;
    engine.Playing = true;
    engine.Recording = overdub;
    engine.Setup();
    running = &engine;
    const bool ok = overdub ? engine.EditWave() : engine.PlayWave();
    running = nullptr;
    engine.Playing = false;
    engine.Recording = false;
    engine.oProgress = nullptr;
    engine.oTimeProgress = nullptr;
    progress.EndLine();

    // What is in the file, or what was heard. Sound lost on the way is a failure too: what was
    // heard or recorded is not what was asked for.
    const bool failed = !ok || engine.LastPassDevices().Lost();
    const long long frames = overdub ? engine.FramesKept : engine.FramesPlayed;
    const std::string what = SecondsAndFrames(frames, engine.SampleRate()) + " " +
                             (overdub ? (failed ? "in " : "into ") : "of ") +
                             TracksText(engine, overdub, overdub) + " from frame " +
                             std::to_string(start);
    if (failed) {
        // The reason is already on standard error.
        std::cerr << "tavelolite " << ctx.command << ": "
                  << (frames == 0 ? (overdub ? "nothing was recorded" : "nothing was played")
                      : overdub   ? "kept " + what
                                  : "played " + what)
                  << ".\n";
        return kFailed;
    }
    std::cout << (overdub ? "Overdubbed " : "Played ") << what
              << (overdub ? ", playing " + TracksText(engine, false, true) : "")
              << (overdub && engine.RoundTripFrames() > 0
                      ? ", put " + std::to_string(engine.RoundTripFrames()) +
                            " frames earlier for the devices' round trip"
                      : "")
              << "."
              << (PassHost::Interrupted() ? " Stopped by the user." : "") << "\n";
    return kDone;
}

CommandRun DeclarePlayOrOverdub(CLI::App& cmd, bool overdub) {
    auto o = std::make_shared<PlayOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("--seconds", o->seconds,
                   overdub ? "seconds of sound to overdub (default: to the recording's end)"
                           : "seconds of sound to play (default: to the recording's end)")
        ->check(NumberIn(0, 86400, true));
    cmd.add_option("--start", o->start, "the first frame to play (default: 1)")
        ->check(WholeNumberIn(1, 2147483647));
    cmd.add_option("--stop", o->stop,
                   "the frame the pass ends at, not played (default: the recording's end)")
        ->check(WholeNumberIn(2, 2147483647));
    AddPassOptions(cmd, o->pass);
    return [o, overdub](Context& ctx) { return RunPlay(*o, ctx, overdub); };
}

} // namespace

CommandRun DeclarePlay(CLI::App& cmd) {
    return DeclarePlayOrOverdub(cmd, false);
}

CommandRun DeclareOverdub(CLI::App& cmd) {
    return DeclarePlayOrOverdub(cmd, true);
}

} // namespace zvcli
