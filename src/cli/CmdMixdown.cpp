// mixdown: the tracks selected for playback, mixed with their pans and faders into one file,
// mono or stereo by the recording's playback mode. No sound device takes part.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>

namespace zvcli {

namespace {

// Opens the recording, sets the range to mix, lets the engine write the output file and then
// reports length, tracks, format and loudness. A stop request reaches the engine through the
// host's callback, which clears Playing by way of the running pointer; that pointer is set only
// while the mix runs. A mix cut short still gets its report but ends as failed.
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
void PrintLoudness(const ZvWaveMultitrack& engine) {
    const std::string line = LoudnessText(engine.MixdownLoudness);
    if (line.empty()) return;
    std::cout << line << "\n";
    if (const std::string clips = ClippingText(engine.MixdownLoudness); !clips.empty())
        std::cout << clips << "\n";
}

int RunMixdown(const MixdownOptions& o, Context& ctx) {
    CheckStartBeforeStop(o.start, o.stop);
    TerminalProgress progress("Mixing " + o.file);
    // The callback needs the engine, but the engine is built from the host, so the callback goes
    // through this pointer and does nothing while it is null.
    ZvWaveMultitrack* running = nullptr;
    PassHost host(ctx.command, nullptr);
    host.setProgressLine(&progress);
    host.setOnStop([&] {
        if (running) running->Playing = false;
    });
    ZvWaveMultitrack engine(&host);
    OpenRecording(engine, o.file);

    // Either option alone turns positioning on; the missing end falls back to frame 1 or to the
    // largest 32-bit frame number.
    engine.setPositioningOn(o.start || o.stop);
    engine.setPositionStartFrame(o.start.value_or(1));
    engine.setPositionStopFrame(o.stop.value_or(std::numeric_limits<std::int32_t>::max()));
    engine.oProgress = &progress;
    engine.Setup();
    // Set before running points at the engine, so that this assignment cannot undo a stop coming
    // through the callback.
    engine.Playing = true;
    running = &engine;
    const MixdownFormat format = MixdownFormatForName(o.out);
    // WAV and FLAC share one call; only headerless output takes the other.
    const bool ok =
        format == MixdownFormat::Raw ? engine.MixWave(o.out) : engine.MixWaveToRIFF(o.out);
    running = nullptr;
    engine.Playing = false;
    engine.oProgress = nullptr;
    progress.EndLine();
    if (!ok) return kFailed;

    const int channels = engine.PlaybackMode();
    // A frame is one 16-bit sample per channel: 1764000 bytes in stereo are 1764000 / 4 = 441000
    // frames.
    const long long frames = engine.TotalBytesWritten / (2LL * channels);
    std::cout << "Mixed " << SecondsAndFrames(frames, engine.SampleRate()) << " of "
              << TracksText(engine, false, false) << " into " << o.out << " ("
              << (channels == 1 ? "mono" : "stereo") << " " << FormatName(format) << ").\n";
    PrintLoudness(engine);
    if (engine.Interrupted) {
        host.ShowMessage("stopped before the end: " + o.out + " holds what was mixed so far.");
        return kFailed;
    }
    return kDone;
}

} // namespace

CommandRun DeclareMixdown(CLI::App& cmd) {
    auto o = std::make_shared<MixdownOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("OUT", o->out,
                   "the file to mix into: headerless 16-bit samples, or a WAV or FLAC file when "
                   "its name ends in .wav or .flac")
        ->required();
    cmd.add_option("--start", o->start, "the first frame to mix (default: 1)")
        ->check(WholeNumberIn(1, 2147483647));
    // The stop frame itself is left out, so 2 is the smallest useful value: start 1 and stop 2 mix
    // one frame.
    cmd.add_option("--stop", o->stop,
                   "the frame the mixdown ends at, not mixed (default: the recording's end)")
        ->check(WholeNumberIn(2, 2147483647));
    return [o](Context& ctx) { return RunMixdown(*o, ctx); };
}

} // namespace zvcli
