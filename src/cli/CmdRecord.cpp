// record: sound from the input device into the recording's record tracks.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace zvcli {

namespace {

struct RecordOptions {
    std::string file;
    double seconds = 0;
    std::optional<int> start;
    PassOptions pass;
};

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
            path + " is write protected: nothing can be recorded on it (use set --protect=off).");
    if (engine.FirstRecordTrack() == 0)
        throw Failure("No tracks have been selected for recording! (use set --record=LIST)");
    SelectAudio(o.pass.devices);
    ApplyPassOptions(o.pass, engine, host);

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
    AddPassOptions(cmd, o->pass);
    return [o](Context& ctx) { return RunRecord(*o, ctx); };
}

} // namespace zvcli
