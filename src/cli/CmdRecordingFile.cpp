// info, create and set: the commands that read and write a recording's header.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "audio/ZvWaveAudio.h"
#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"
#include "storage/ZvFileChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zvcli {

namespace {

std::string ModeName(int mode) {
    return mode == 1 ? "mono" : mode == 2 ? "stereo" : std::to_string(mode);
}

// The value callback turns a track number into text. No track is left out, so the place in the
// list tells the track: "0,-32,32" means -32 for track 2.
template <typename F> std::string JoinTracks(int tracks, F value) {
    std::string out;
    for (int t = 1; t <= tracks; ++t) out += (t > 1 ? "," : "") + value(t);
    return out;
}

// The setting is a member function pointer, so one loop serves both the record and the playback
// selection. The comma depends on out and not on t, since track 1 may be unselected: tracks 2 and
// 4 give "2,4".
std::string SelectedTracks(int tracks, bool (ZvWaveMultitrack::*setting)(int) const,
                           const ZvWaveMultitrack& e) {
    std::string out;
    for (int t = 1; t <= tracks; ++t)
        if ((e.*setting)(t)) out += (out.empty() ? "" : ",") + std::to_string(t);
    return out;
}

struct TrackValue {
    int track;
    int value;
};

std::optional<std::vector<TrackValue>> ParseTrackValues(const std::string& text, int lo, int hi) {
    std::vector<TrackValue> out;
    // getline reports no empty item after a final comma, so "1:5," would pass as "1:5". The added
    // comma makes it "1:5,,", whose second item is empty and has no colon, and the whole list is
    // refused. Empty text is refused the same way.
    std::stringstream in(text + ",");
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) return std::nullopt;
        const auto t = ParseWholeNumber(item.substr(0, colon));
        const auto v = ParseWholeNumber(item.substr(colon + 1));
        // One bad pair rejects the whole list. The bounds are tested before the casts to int, so
        // the casts cannot change a value.
        if (!t || !v || *t < 1 || *t > 4 || *v < lo || *v > hi) return std::nullopt;
        out.push_back({static_cast<int>(*t), static_cast<int>(*v)});
    }
    return out;
}

// TRACK:VALUE pairs, tracks 1 to 4 and values lo to hi.
CLI::Validator TrackValuesText(int lo, int hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            if (ParseTrackValues(text, lo, hi)) return {};
            return "\"" + text +
                   "\" is not a list of TRACK:VALUE pairs, tracks 1 to 4 and values " + range;
        },
        "T:V,...");
}

// Builds the wording and the check from one list: two words read "mono or stereo", three or more
// get commas before the last "or". The match is exact, so "Mono" is refused.
CLI::Validator OneOf(std::vector<std::string> words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return CLI::Validator(
        [words, list](std::string& text) -> std::string {
            return std::find(words.begin(), words.end(), text) != words.end()
                       ? ""
                       : "\"" + text + "\" is not " + list;
        },
        list);
}

// 0 stands for an option that was not given, and RunSet then leaves the mode alone. Anything but
// mono counts as stereo, which holds because OneOf lets only these two words through.
int ModeNumber(const std::optional<std::string>& mode) {
    return !mode ? 0 : *mode == "mono" ? 1 : 2;
}

// Checks the upper end only: the option parsers have already refused tracks outside 1 to 4, but a
// recording may have fewer than four.
void RequireTrack(const std::string& path, int track, int tracks) {
    if (track > tracks)
        throw Failure(ShownText(path) + " has " + std::to_string(tracks) + " track" +
                      (tracks == 1 ? "" : "s") + "; there is no track " + std::to_string(track) +
                      ".");
}

} // namespace

namespace {

// Only reads, so it takes no WriterHold and does not refuse a file that another program is
// writing. Notices go through the host to standard error, which keeps standard output to the "Key:
// value" lines.
int RunInfo(const std::string& path, Context& ctx) {
    ZvWaveMultitrack engine(&ctx.host);
    OpenRecording(engine, path);
    // What a take under way holds changes while it is looked at.
    if (const int writer = FindLockHolder(FileIdOf(path)); writer > 0)
        ctx.host.ShowMessage(ShownText(path) + " is being written by another program (process " +
                             std::to_string(writer) + "); what it holds may change meanwhile.");
    const int tracks = engine.NoOfTracks();
    const double frames = engine.FileSizeInSamples();
    std::cout << "Tracks: " << tracks << "\n"
              << "SampleRate: " << engine.SampleRate() << "\n"
              << "Frames: " << (frames > 0 ? static_cast<long long>(std::floor(frames)) : 0) << "\n"
              << "Title: " << ShownText(engine.Title()) << "\n"
              << "Author: " << ShownText(engine.Author()) << "\n"
              << "Created: " << FormatAutomationDate(engine.DateCreated()) << "\n"
              << "RecordMode: " << ModeName(engine.RecordMode()) << "\n"
              << "PlaybackMode: " << ModeName(engine.PlaybackMode()) << "\n"
              << "Protected: " << (engine.ProtectTab() ? "yes" : "no") << "\n"
              << "RecordTracks: "
              << SelectedTracks(tracks, &ZvWaveMultitrack::TrackRecordSetting, engine) << "\n"
              << "PlaybackTracks: "
              << SelectedTracks(tracks, &ZvWaveMultitrack::TrackPlaybackSetting, engine) << "\n"
              << "Volume: "
              << JoinTracks(tracks,
                            [&](int t) { return std::to_string(engine.TrackPlaybackVolume(t)); })
              << "\n"
              << "Pan: "
              << JoinTracks(tracks,
                            [&](int t) { return std::to_string(engine.TrackPlaybackPan(t)); })
              << "\n";
    // Whether the last take can be undone or redone, only when a journal is there.
    const ZvLastTake last = engine.LastTake();
    // The order matters: an interrupted undo or redo comes before the plain states, and a problem
    // is told only when neither undo nor redo is possible. With none of these, no line is printed.
    if (last.Interrupted)
        std::cout << "Undo: interrupted half way; undo or redo finishes it (" << last.Take << ")\n";
    else if (last.CanUndo)
        std::cout << "Undo: " << last.Take << "\n";
    else if (last.CanRedo)
        std::cout << "Redo: " << last.Take << "\n";
    else if (!last.Problem.empty())
        std::cout << "Undo: not possible. " << ShownText(last.Problem) << "\n";
    return kDone;
}

struct CreateOptions {
    std::string file;
    std::optional<int> tracks;
    std::optional<int> rate;
    std::optional<std::string> title;
    std::optional<std::string> author;
};

// The track count and rate are settled in layers, each replacing the one before: built-in value,
// stored default if it is valid, then the option. Without --rate, a sound server's rate takes the
// option's place.
int RunCreate(const CreateOptions& o, Context& ctx) {
    const std::string& path = o.file;
    RequireSettingsStore();
    // Unset choices come from the stored defaults for new recordings.
    int tracks = 4, rate = 32000;
    if (auto v = ParseWholeNumber(GetSetting("Defaults", "NoOfTracks", "4"));
        v && *v >= 1 && *v <= 4)
        tracks = static_cast<int>(*v);
    if (auto v = ParseWholeNumber(GetSetting("Defaults", "SampleRate", "32000"));
        v && IsAllowedSampleRate(*v))
        rate = static_cast<int>(*v);
    if (o.tracks) tracks = *o.tracks;
    if (o.rate) rate = *o.rate;
    // A sound server records and plays at its own rate only: that is the rate to offer.
    if (!o.rate) {
        // The server's rate depends on the stored input device. A number that is unreadable or out
        // of range falls back to -1, the system's preferred device.
        const auto stored = ParseWholeNumber(GetSetting("SoundCard", "WaveInDeviceId", "-1"));
        const int in = stored && *stored >= -1 && *stored <= 1023 ? static_cast<int>(*stored) : -1;
        if (const int server = zvaudio::WaveInFixedRate(in); IsAllowedSampleRate(server))
            rate = server;
    }
    // Creating over an existing file would erase whatever it holds.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        throw Failure(ShownText(path) + " already exists; choose another name or remove it first.");

    ZvWaveMultitrack engine(&ctx.host);
    // CreateFile takes no arguments, so the name, the format and the texts must all be set on the
    // engine first.
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(tracks);
    engine.setSampleRate(rate);
    engine.setPlaybackMode(2);
    engine.setRecordMode(2);
    if (o.title) engine.setTitle(*o.title);
    if (o.author) engine.setAuthor(*o.author);
    if (!engine.CreateFile())
        throw Failure("cannot create " + ShownText(path) + ": " +
                      std::generic_category().message(errno) + ".");
    return kDone;
}

struct SetOptions {
    std::string file;
    std::optional<std::string> record, play, pan, volume, recordMode, playbackMode, protect;
};

// Works in three stages: parse the options, check them against the recording, then change the
// engine and write the header once. The refusals come before the first setter, so a command with
// one bad track does not apply its good ones.
int RunSet(const SetOptions& o, Context& ctx) {
    const std::string& path = o.file;
    const std::vector<int> record = o.record ? ParseTrackList(*o.record) : std::vector<int>{};
    const std::vector<int> play = o.play ? ParseTrackList(*o.play) : std::vector<int>{};
    // Counts list items, not different tracks: "1,1" passes and selects track 1 alone, while
    // "1,1,2" is refused.
    if (record.size() > 2)
        throw UsageError("no more than two tracks can be set to record at a time");
    // The optional can be dereferenced without a test because the validators in DeclareSet have
    // run the same parser with the same ranges. A range changed in one place must change in the
    // other, or an accepted text could give an empty optional.
    const auto pans = o.pan ? *ParseTrackValues(*o.pan, -32, 32) : std::vector<TrackValue>{};
    const auto volumes =
        o.volume ? *ParseTrackValues(*o.volume, 0, 256) : std::vector<TrackValue>{};
    const int recordMode = ModeNumber(o.recordMode);
    const int playbackMode = ModeNumber(o.playbackMode);
    const int protect = !o.protect ? -1 : *o.protect == "on" ? 1 : 0;

    ZvWaveMultitrack engine(&ctx.host);
    // The hold comes before the header is read, so that the changes below do not start from a
    // header another writer then replaces. Declared after the engine, it is released before the
    // engine goes, also when a check below throws.
    const WriterHold hold(engine, path, "nothing was changed");
    OpenRecording(engine, path);
    const int tracks = engine.NoOfTracks();
    for (int t : record) RequireTrack(path, t, tracks);
    for (int t : play) RequireTrack(path, t, tracks);
    for (const auto& p : pans) RequireTrack(path, p.track, tracks);
    for (const auto& v : volumes) RequireTrack(path, v.track, tracks);
    // The protect tab guards what recording would overwrite, as on a cassette.
    const bool protectedAfter = protect == -1 ? engine.ProtectTab() : protect == 1;
    // Protection is judged as it will be after this command: --protect=off with --record works on
    // a protected recording, and --protect=on with --record is refused. The other options are not
    // held back.
    if (o.record && protectedAfter)
        throw Failure(
            ShownText(path) +
            " is write protected: its record tracks cannot be changed (use --protect=off).");

    if (protect != -1) engine.setProtectTab(protect == 1);
    // The list replaces the whole selection: "2" on a four-track recording turns track 2 on and 1,
    // 3 and 4 off.
    if (o.record)
        for (int t = 1; t <= tracks; ++t)
            engine.setTrackRecordSetting(t, std::find(record.begin(), record.end(), t) !=
                                                record.end());
    if (o.play)
        for (int t = 1; t <= tracks; ++t)
            engine.setTrackPlaybackSetting(t, std::find(play.begin(), play.end(), t) != play.end());
    // Unlike the selections, pans and volumes touch only the tracks named. For "1:5,1:9" both
    // calls are made in order, the one with 9 last.
    for (const auto& p : pans) engine.setTrackPlaybackPan(p.track, p.value);
    for (const auto& v : volumes) engine.setTrackPlaybackVolume(v.track, v.value);
    if (recordMode) engine.setRecordMode(recordMode);
    if (playbackMode) engine.setPlaybackMode(playbackMode);
    // The engine has already said why on standard error.
    if (!engine.UpdateWaveFileHeader()) return kFailed;
    return kDone;
}

} // namespace

CommandRun DeclareInfo(CLI::App& cmd) {
    // The parser writes into this string after DeclareInfo has returned, and the returned function
    // reads it later still. Shared ownership with that function keeps the string alive for both.
    auto file = std::make_shared<std::string>();
    AddFileArgument(cmd, *file);
    return [file](Context& ctx) { return RunInfo(*file, ctx); };
}

CommandRun DeclareCreate(CLI::App& cmd) {
    auto o = std::make_shared<CreateOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("--tracks", o->tracks, "number of tracks (default: the stored default)")
        ->check(WholeNumberIn(1, 4));
    cmd.add_option("--rate", o->rate,
                   "samples per second (default: the sound server's rate when the chosen input "
                   "device is a sound server's, else the stored default)")
        ->check(OneOf({"11025", "22050", "32000", "44100", "48000"}));
    cmd.add_option("--title", o->title, "the recording's title");
    cmd.add_option("--author", o->author, "the recording's author");
    return [o](Context& ctx) { return RunCreate(*o, ctx); };
}

CommandRun DeclareSet(CLI::App& cmd) {
    auto o = std::make_shared<SetOptions>();
    AddFileArgument(cmd, o->file);
    cmd.add_option("--record", o->record, "the tracks to record into, one or two (empty for none)")
        ->check(TrackListText());
    cmd.add_option("--play", o->play, "the tracks to play (empty for none)")
        ->check(TrackListText());
    cmd.add_option("--pan", o->pan, "pans, TRACK:PAN with PAN from -32 (left) to 32 (right)")
        ->check(TrackValuesText(-32, 32));
    cmd.add_option("--volume", o->volume, "volumes, TRACK:VOLUME with VOLUME from 0 to 256")
        ->check(TrackValuesText(0, 256));
    cmd.add_option("--record-mode", o->recordMode, "the input's channels while recording")
        ->check(OneOf({"mono", "stereo"}));
    cmd.add_option("--playback-mode", o->playbackMode, "the output's channels while playing")
        ->check(OneOf({"mono", "stereo"}));
    cmd.add_option("--protect", o->protect, "write protection of the record tracks")
        ->check(OneOf({"on", "off"}));
    return [o](Context& ctx) { return RunSet(*o, ctx); };
}

} // namespace zvcli
