// mixdown: the tracks selected for playback, mixed with their pans and faders into one file,
// mono or stereo by the recording's playback mode. No sound device takes part.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "storage/ZvFileChecks.h"
#include "storage/ZvMixdownFile.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>

namespace zvcli {

namespace {

struct MixdownOptions {
    std::string file;
    std::string out;
    std::optional<int> start;
    std::optional<int> stop;
};

const char* FormatName(MixdownFormat f) {
    switch (f) {
    case MixdownFormat::Wav:
        return "WAV";
    case MixdownFormat::Flac:
        return "FLAC";
    default:
        return "raw 16-bit";
    }
}

// What a musician checks before sharing a mix: its loudness, and a warning when it clips.
void PrintLoudness(const ZvWaveMultitrack& engine, std::ostream& report) {
    const std::string line = LoudnessText(engine.MixdownLoudness);
    if (line.empty()) return;
    report << line << "\n";
    if (const std::string clips = ClippingText(engine.MixdownLoudness); !clips.empty())
        report << clips << "\n";
}

int RunMixdown(const MixdownOptions& o, Context& ctx) {
    CheckStartBeforeStop(o.start, o.stop);
    // A mix sent to standard output keeps it for the mix alone: every word goes to standard
    // error, the line of success too.
    const bool toStdout = NamesStandardOutput(o.out);
    const std::string out = MixdownOutputName(o.out);
    const bool stream = out == kStandardOutputName;
    std::ostream& report = toStdout ? std::cerr : std::cout;
    // A reader gone from the other end of a pipe is a write that failed, not a silent death.
    if (stream) std::signal(SIGPIPE, SIG_IGN);

    TerminalProgress progress("Mixing " + ShownText(o.file));
    ZvWaveMultitrack* running = nullptr;
    PassHost host(ctx.command, nullptr);
    host.setProgressLine(&progress);
    host.setOnStop([&] {
        if (running) running->Playing = false;
    });
    ZvWaveMultitrack engine(&host);
    OpenRecording(engine, o.file);

    engine.setPositioningOn(o.start || o.stop);
    engine.setPositionStartFrame(o.start.value_or(1));
    engine.setPositionStopFrame(o.stop.value_or(std::numeric_limits<std::int32_t>::max()));
    engine.oProgress = &progress;
    engine.Setup();
    engine.Playing = true;
    running = &engine;
    const MixdownFormat format = stream ? MixdownFormat::Raw : MixdownFormatForName(out);
    const bool ok = format == MixdownFormat::Raw ? engine.MixWave(out) : engine.MixWaveToRIFF(out);
    running = nullptr;
    engine.Playing = false;
    engine.oProgress = nullptr;
    progress.EndLine();

    // After a failure or a stop, what the output holds, so nobody takes it for the whole mix.
    const std::string mixed = SecondsAndFrames(engine.FramesMixed, engine.SampleRate());
    const std::string holds = stream ? mixed + " of the mix went to standard output"
                                     : ShownText(o.out) + " holds " + mixed + " of the mix";
    if (!ok) {
        if (engine.MixdownTargetMade) host.ShowMessage(holds + ".");
        return kFailed;
    }
    if (engine.Interrupted) {
        host.ShowMessage("stopped before the end: " + holds + ".");
        return kFailed;
    }
    const int channels = engine.PlaybackMode();
    report << "Mixed " << mixed << " of " << TracksText(engine, false, false) << " into "
           << (stream ? std::string("standard output") : ShownText(o.out)) << " ("
           << (channels == 1 ? "mono" : "stereo") << " " << FormatName(format) << ").\n";
    PrintLoudness(engine, report);
    return kDone;
}

} // namespace

CommandRun DeclareMixdown(CLI::App& cmd) {
    auto o = std::make_shared<MixdownOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("OUT", o->out,
                   "the file to mix into: headerless 16-bit samples, or a WAV or FLAC file when "
                   "its name ends in .wav or .flac; - for standard output (headerless samples)")
        ->required();
    cmd.add_option("--start", o->start, "the first frame to mix (default: 1)")
        ->check(WholeNumberIn(1, 2147483647));
    cmd.add_option("--stop", o->stop,
                   "the frame the mixdown ends at, not mixed (default: the recording's end)")
        ->check(WholeNumberIn(2, 2147483647));
    return [o](Context& ctx) { return RunMixdown(*o, ctx); };
}

} // namespace zvcli
