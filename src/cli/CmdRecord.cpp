// record: sound from the input device into the recording's record tracks.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace zvcli {

namespace {

// The position of a running pass, on standard error when that is a terminal.
class TerminalTime : public ZvCaptionDisplay {
public:
    void setCaption(const std::string& caption) override {
        if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\r%s ", caption.c_str());
    }
    ~TerminalTime() override {
        if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
    }
};

double ParseSeconds(const Args& a) {
    if (!a.Has("seconds")) throw UsageError("--seconds=S is needed: how long to record");
    const auto v = ParseSingle(a.Get("seconds"));
    if (!v || !(*v > 0.0f) || *v > 86400.0f)
        throw UsageError("--seconds is a number of seconds above 0, not \"" + a.Get("seconds") + "\"");
    return *v;
}

std::string TrackList(const ZvWaveMultitrack& e) {
    std::string out = std::to_string(e.FirstRecordTrack());
    if (e.RecordTrackCount() == 2 && e.SecondRecordTrack() != 0) out += "," + std::to_string(e.SecondRecordTrack());
    return out;
}

} // namespace

int RunRecord(const Args& a, Context&) {
    const std::string& path = FileArgument(a);
    const double seconds = ParseSeconds(a);
    const long long start = a.Has("start") ? ParseIntOption("start", a.Get("start"), 1, 2147483647) : 1;
    SelectAudio(a);

    ZvWaveMultitrack* running = nullptr;
    long long targetBytes = 0;
    PassHost host([&] { return running && running->TotalBytesWritten >= targetBytes; });
    host.setOnStop([&] {
        if (running) running->Recording = false;
    });
    ZvWaveMultitrack engine(&host);
    OpenRecording(engine, path);
    if (engine.ProtectTab()) throw Failure(path + " is write protected: nothing can be recorded on it (use set --protect=off).");
    if (engine.FirstRecordTrack() == 0)
        throw Failure("No tracks have been selected for recording! (use set --record=LIST)");
    ApplyPassOptions(a, engine);
    if (!ValidateSettings()) host.ShowMessage("An invalid registry entry was detected, and has been reset. Press OK to continue.");

    engine.setPositioningOn(a.Has("start"));
    engine.setPositionStartFrame(start);
    TerminalTime time;
    engine.oTimeProgress = &time;
    targetBytes = static_cast<long long>(std::ceil(seconds * engine.SampleRate())) * engine.NoOfTracks() * 2;
    engine.Recording = true;
    engine.Setup();
    running = &engine;
    const bool ok = engine.RecordWave();
    running = nullptr;
    engine.Recording = false;

    const long long frames = engine.TotalBytesWritten / (2LL * engine.NoOfTracks());
    char line[200];
    std::snprintf(line, sizeof line, "Recorded %.2f s (%lld frames) into track%s %s from frame %lld.%s\n",
                  static_cast<double>(frames) / engine.SampleRate(), frames, engine.RecordTrackCount() == 2 ? "s" : "",
                  TrackList(engine).c_str(), start, PassHost::Interrupted() ? " Stopped by the user." : "");
    std::cout << line;
    // Input lost on the way is a failure too: the recording is not what was played to it.
    return ok && !engine.LastPassDevices().Lost() ? kDone : kFailed;
}

} // namespace zvcli
