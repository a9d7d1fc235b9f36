// record: sound from the input device into the recording's record tracks.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvBufferModel.h"
#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"
#include "storage/ZvFileChecks.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

namespace zvcli {

namespace {

struct RecordOptions {
    std::string file;
    double seconds = 0;
    std::optional<int> start;
    bool replace = false;
    PassOptions pass;
};

// Refuses a take that would silence tracks it does not record where they hold sound: a
// recording writes whole frames, zeros in every track but its own.
void RefuseSilencing(ZvWaveMultitrack& engine, const std::string& path, long long start,
                     double seconds) {
    // The pass writes whole blocks until the seconds are on disk, and may store one block more
    // that was complete by then.
    const ZvBufferQuantities q =
        ComputeBufferQuantities(engine.NoOfBuffers(), engine.BlockSize(), engine.TimeSlice(),
                                engine.SampleRate(), engine.NoOfTracks(), engine.RecordMode());
    if (!q.ok()) return; // the pass itself says why it cannot run
    const long long frames = static_cast<long long>(std::ceil(seconds * engine.SampleRate()));
    const long long blocks = (frames + q.FramesPerBlock - 1) / q.FramesPerBlock + 1;
    const std::vector<int> silenced =
        engine.TracksARecordingWouldSilence(start, blocks * q.FramesPerBlock);
    if (silenced.empty()) return;
    std::string list;
    for (int t : silenced) list += (list.empty() ? "" : ",") + std::to_string(t);
    throw Failure(std::string(silenced.size() == 1 ? "track " : "tracks ") + list + " of " +
                  ShownText(path) + (silenced.size() == 1 ? " holds" : " hold") +
                  " sound where this take would go, and record would silence " +
                  (silenced.size() == 1 ? "it" : "them") + ": use overdub to record " +
                  TracksText(engine, true, false) + " while " +
                  (silenced.size() == 1 ? "it plays" : "they play") +
                  ", or add --replace to record over " + (silenced.size() == 1 ? "it" : "them") +
                  " anyway. Nothing was recorded.");
}

int RunRecord(const RecordOptions& o, Context& ctx) {
    const std::string& path = o.file;
    const long long start = o.start.value_or(1);

    ZvWaveMultitrack* running = nullptr;
    long long targetBytes = 0;
    PassHost host(ctx.command,
                  [&] { return running && running->TotalBytesWritten >= targetBytes; });
    host.setOnStop([&] {
        if (running) running->Recording = false;
    });
    ZvWaveMultitrack engine(&host);
    const WriterHold hold(engine, path, "nothing was recorded");
    OpenRecording(engine, path);
    if (engine.ProtectTab())
        throw Failure(
            ShownText(path) +
            " is write protected: nothing can be recorded on it (use set --protect=off).");
    if (engine.FirstRecordTrack() == 0)
        throw Failure("No tracks have been selected for recording! (use set --record=LIST)");
    SelectAudio(o.pass.devices, host);
    ApplyPassOptions(o.pass, engine, host);
    if (!o.replace) RefuseSilencing(engine, path, start, o.seconds);

    engine.setPositioningOn(o.start.has_value());
    engine.setPositionStartFrame(start);
    TerminalProgress time("Recording " + path);
    host.setProgressLine(&time);
    engine.oTimeProgress = &time;
    targetBytes = static_cast<long long>(std::ceil(o.seconds * engine.SampleRate())) *
                  engine.NoOfTracks() * 2;
    engine.Recording = true;
    engine.Setup();
    running = &engine;
    const bool ok = engine.RecordWave();
    running = nullptr;
    engine.Recording = false;
    engine.oTimeProgress = nullptr;
    time.EndLine();

    // What is in the file, not what was taken from the input. Input lost on the way is a
    // failure too: the recording is not what was played to it.
    const bool failed = !ok || engine.LastPassDevices().Lost();
    const long long frames = engine.FramesKept;
    const std::string what = SecondsAndFrames(frames, engine.SampleRate()) +
                             (failed ? " in " : " into ") + TracksText(engine, true, false) +
                             " from frame " + std::to_string(start);
    if (failed) {
        // The reason is already on standard error.
        std::cerr << "tavelolite record: " << (frames > 0 ? "kept " + what : "nothing was recorded")
                  << ".\n";
        return kFailed;
    }
    std::cout << "Recorded " << what << "."
              << (PassHost::Interrupted() ? " Stopped by the user." : "") << "\n";
    return kDone;
}

} // namespace

CommandRun DeclareRecord(CLI::App& cmd) {
    auto o = std::make_shared<RecordOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("--seconds", o->seconds, "seconds of sound to record")
        ->required()
        ->check(NumberIn(0, 86400, true));
    cmd.add_option("--start", o->start, "the frame to record from (default: 1)")
        ->check(WholeNumberIn(1, 2147483647));
    cmd.add_flag("--replace", o->replace,
                 "record even where tracks not recorded hold sound (they become silent there)");
    AddPassOptions(cmd, o->pass);
    return [o](Context& ctx) { return RunRecord(*o, ctx); };
}

} // namespace zvcli
