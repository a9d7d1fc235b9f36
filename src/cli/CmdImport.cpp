// import: an audio file into one or two tracks of a recording.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvImport.h"
#include "engine/ZvWaveMultitrack.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>

namespace zvcli {

namespace {

// Checks the track list, takes hold of the recording, opens it and hands a request to
// ImportAudioFile, which calls back with its progress and learns from the answer whether to go on.
// The hold comes before the opening, so the recording is already held when it is read. Failures
// leave by exception; only a finished import returns kDone.
struct ImportOptions {
    std::string file;
    std::string audio;
    std::string tracks;
    std::optional<int> start;
};

int RunImport(const ImportOptions& o, Context& ctx) {
    const std::vector<int> tracks = ParseTrackList(o.tracks);
    if (tracks.empty() || tracks.size() > 2)
        throw UsageError("--track names one track, or two for the two channels of a stereo file");
    // The import stops at Ctrl-C; what it wrote stays.
    PassHost host(ctx.command, nullptr);
    ZvWaveMultitrack engine(&host);
    WriterHold hold(engine, o.file, "nothing was imported");
    OpenRecording(engine, o.file);
    TerminalProgress progress("Importing " + o.audio);
    host.setProgressLine(&progress);
    ZvImportRequest request;
    request.AudioPath = o.audio;
    request.FirstTrack = tracks[0];
    // 0 stands for no second track: "3" gives 3 and 0, "3,4" gives 3 and 4.
    request.SecondTrack = tracks.size() == 2 ? tracks[1] : 0;
    request.StartFrame = o.start.value_or(1);
    const ZvImportResult r =
        ImportAudioFile(engine, request, [&](std::int64_t done, std::int64_t total) {
            // The progress line counts in int, so larger 64-bit counts are capped: 3000000000
            // becomes 2147483647.
            progress.setMax(static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));
            progress.setValue(static_cast<int>(std::min<std::int64_t>(done, INT32_MAX)));
            // False, once Ctrl-C was pressed, asks the import to stop.
            return !PassHost::Interrupted();
        });
    // Ends the progress line before either outcome prints its message.
    progress.EndLine();
    if (!r.Ok) throw Failure(r.Message);
    std::cout << r.Message << "\n";
    return kDone;
}

} // namespace

CommandRun DeclareImport(CLI::App& cmd) {
    // The parser fills these fields after this function has returned, so the returned function
    // shares their ownership.
    auto o = std::make_shared<ImportOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("AUDIO", o->audio, "the audio file (WAV, FLAC, Ogg, AIFF...)")->required();
    cmd.add_option("--track", o->tracks,
                   "the track to import into, or two (N,M) for the channels of a stereo file")
        ->required()
        ->check(TrackListText());
    cmd.add_option("--start", o->start, "the frame the audio starts at (default: 1)")
        ->check(WholeNumberIn(1, 2147483647));
    return [o](Context& ctx) { return RunImport(*o, ctx); };
}

} // namespace zvcli
