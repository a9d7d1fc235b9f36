// play and overdub: the recording's playback tracks through the output device, each with its
// pan and fader; overdub records the input into the record tracks meanwhile.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"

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

// "track 2", "tracks 1,3" or "no track": the tracks of the recording that are recorded, or
// heard (an overdub does not play the tracks it records).
std::string Tracks(const ZvWaveMultitrack& e, bool recorded, bool overdub) {
    std::string list;
    int count = 0;
    for (int t = 1; t <= e.NoOfTracks(); ++t) {
        const bool chosen =
            recorded ? e.TrackRecordSetting(t)
                     : e.TrackPlaybackSetting(t) && !(overdub && e.TrackRecordSetting(t));
        if (chosen) list += (count++ ? "," : "") + std::to_string(t);
    }
    return count == 0 ? "no track" : (count == 1 ? "track " : "tracks ") + list;
}

int RunPlay(const PlayOptions& o, Context& ctx, bool overdub) {
    if (o.start && o.stop && *o.stop <= *o.start)
        throw UsageError("--stop (" + std::to_string(*o.stop) + ") must come after --start (" +
                         std::to_string(*o.start) + ")");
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
    OpenRecording(engine, path);
    if (overdub && engine.ProtectTab())
        throw Failure(
            path + " is write protected: nothing can be recorded on it (use set --protect=off).");
    if (overdub && engine.FirstRecordTrack() == 0)
        throw Failure("No tracks have been selected for recording! (use set --record=LIST)");
    SelectAudio(o.pass.devices);
    ApplyPassOptions(o.pass, engine);
    if (!ValidateSettings())
        host.ShowMessage(
            "An invalid registry entry was detected, and has been reset. Press OK to continue.");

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

    const long long frames =
        overdub ? engine.TotalBytesWritten / (2LL * engine.NoOfTracks()) : engine.FramesPlayed;
    char line[256];
    if (overdub)
        std::snprintf(line, sizeof line,
                      "Overdubbed %.2f s (%lld frames) into %s from frame %lld, playing %s.%s\n",
                      static_cast<double>(frames) / engine.SampleRate(), frames,
                      Tracks(engine, true, true).c_str(), start,
                      Tracks(engine, false, true).c_str(),
                      PassHost::Interrupted() ? " Stopped by the user." : "");
    else
        std::snprintf(line, sizeof line, "Played %.2f s (%lld frames) of %s from frame %lld.%s\n",
                      static_cast<double>(frames) / engine.SampleRate(), frames,
                      Tracks(engine, false, false).c_str(), start,
                      PassHost::Interrupted() ? " Stopped by the user." : "");
    std::cout << line;
    // Sound lost on the way is a failure too: what was heard or recorded is not what was asked.
    return ok && !engine.LastPassDevices().Lost() ? kDone : kFailed;
}

CommandRun Declare(CLI::App& cmd, bool overdub) {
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
    return Declare(cmd, false);
}

CommandRun DeclareOverdub(CLI::App& cmd) {
    return Declare(cmd, true);
}

} // namespace zvcli
