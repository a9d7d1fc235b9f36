// info, create and set: the commands that read and write a recording's header.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zvcli {

namespace {

std::string ModeName(int mode) {
    return mode == 1 ? "mono" : mode == 2 ? "stereo" : std::to_string(mode);
}

template <typename F> std::string TrackValues(int tracks, F value) {
    std::string out;
    for (int t = 1; t <= tracks; ++t) out += (t > 1 ? "," : "") + value(t);
    return out;
}

std::string SelectedTracks(int tracks, bool (ZvWaveMultitrack::*setting)(int) const,
                           const ZvWaveMultitrack& e) {
    std::string out;
    for (int t = 1; t <= tracks; ++t)
        if ((e.*setting)(t)) out += (out.empty() ? "" : ",") + std::to_string(t);
    return out;
}

int ParseMode(const std::string& name, const std::string& text) {
    if (text == "mono") return 1;
    if (text == "stereo") return 2;
    throw UsageError("--" + name + " is mono or stereo, not \"" + text + "\"");
}

struct TrackValue {
    int track;
    int value;
};

std::vector<TrackValue> ParseTrackValues(const std::string& name, const std::string& text, int lo, int hi) {
    std::vector<TrackValue> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos)
            throw UsageError("--" + name + " takes TRACK:VALUE pairs, not \"" + item + "\"");
        out.push_back({static_cast<int>(ParseIntOption(name, item.substr(0, colon), 1, 4)),
                       static_cast<int>(ParseIntOption(name, item.substr(colon + 1), lo, hi))});
    }
    if (out.empty()) throw UsageError("--" + name + " needs at least one TRACK:VALUE pair");
    return out;
}

void RequireTrack(const std::string& path, int track, int tracks) {
    if (track > tracks)
        throw Failure(path + " has " + std::to_string(tracks) + " track" + (tracks == 1 ? "" : "s") +
                      "; there is no track " + std::to_string(track) + ".");
}

} // namespace

int RunInfo(const Args& a, Context& ctx) {
    const std::string& path = FileArgument(a);
    ZvWaveMultitrack engine(&ctx.host);
    OpenRecording(engine, path);
    const int tracks = engine.NoOfTracks();
    const double frames = engine.FileSizeInSamples();
    std::cout << "Tracks: " << tracks << "\n"
              << "SampleRate: " << engine.SampleRate() << "\n"
              << "Frames: " << (frames > 0 ? static_cast<long long>(std::floor(frames)) : 0) << "\n"
              << "Title: " << engine.Title() << "\n"
              << "Author: " << engine.Author() << "\n"
              << "Created: " << FormatAutomationDate(engine.DateCreated()) << "\n"
              << "RecordMode: " << ModeName(engine.RecordMode()) << "\n"
              << "PlaybackMode: " << ModeName(engine.PlaybackMode()) << "\n"
              << "Protected: " << (engine.ProtectTab() ? "yes" : "no") << "\n"
              << "RecordTracks: " << SelectedTracks(tracks, &ZvWaveMultitrack::TrackRecordSetting, engine) << "\n"
              << "PlaybackTracks: " << SelectedTracks(tracks, &ZvWaveMultitrack::TrackPlaybackSetting, engine)
              << "\n"
              << "Volume: "
              << TrackValues(tracks, [&](int t) { return std::to_string(engine.TrackPlaybackVolume(t)); }) << "\n"
              << "Pan: " << TrackValues(tracks, [&](int t) { return std::to_string(engine.TrackPlaybackPan(t)); })
              << "\n";
    return kDone;
}

int RunCreate(const Args& a, Context& ctx) {
    const std::string& path = FileArgument(a);
    // Unset choices come from the stored defaults for new recordings.
    int tracks = 4, rate = 32000;
    if (auto v = ParseWholeNumber(GetSetting("Defaults", "NoOfTracks", "4")); v && *v >= 1 && *v <= 4)
        tracks = static_cast<int>(*v);
    if (auto v = ParseWholeNumber(GetSetting("Defaults", "SampleRate", "32000")); v && IsAllowedSampleRate(*v))
        rate = static_cast<int>(*v);
    if (a.Has("tracks")) tracks = static_cast<int>(ParseIntOption("tracks", a.Get("tracks"), 1, 4));
    if (a.Has("rate")) {
        const long long r = ParseIntOption("rate", a.Get("rate"), 1, 1000000);
        if (!IsAllowedSampleRate(r))
            throw UsageError("--rate is 11025, 22050, 32000 or 44100, not " + a.Get("rate"));
        rate = static_cast<int>(r);
    }
    // Creating over an existing file would erase whatever it holds.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        throw Failure(path + " already exists; choose another name or remove it first.");

    ZvWaveMultitrack engine(&ctx.host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(tracks);
    engine.setSampleRate(rate);
    engine.setPlaybackMode(2);
    engine.setRecordMode(2);
    if (a.Has("title")) engine.setTitle(a.Get("title"));
    if (a.Has("author")) engine.setAuthor(a.Get("author"));
    if (!engine.CreateFile())
        throw Failure("cannot create " + path + ": " + std::generic_category().message(errno) + ".");
    return kDone;
}

int RunSet(const Args& a, Context& ctx) {
    const std::string& path = FileArgument(a);
    // Read every option before touching the file, so bad usage changes nothing.
    std::vector<int> record, play;
    std::vector<TrackValue> pans, volumes;
    if (a.Has("record")) {
        record = ParseTrackList("record", a.Get("record"));
        if (record.size() > 2) throw UsageError("no more than two tracks can be set to record at a time");
    }
    if (a.Has("play")) play = ParseTrackList("play", a.Get("play"));
    if (a.Has("pan")) pans = ParseTrackValues("pan", a.Get("pan"), -32, 32);
    if (a.Has("volume")) volumes = ParseTrackValues("volume", a.Get("volume"), 0, 256);
    const int recordMode = a.Has("record-mode") ? ParseMode("record-mode", a.Get("record-mode")) : 0;
    const int playbackMode = a.Has("playback-mode") ? ParseMode("playback-mode", a.Get("playback-mode")) : 0;
    int protect = -1;
    if (a.Has("protect")) {
        if (a.Get("protect") == "on") protect = 1;
        else if (a.Get("protect") == "off") protect = 0;
        else throw UsageError("--protect is on or off, not \"" + a.Get("protect") + "\"");
    }

    ZvWaveMultitrack engine(&ctx.host);
    OpenRecording(engine, path);
    const int tracks = engine.NoOfTracks();
    for (int t : record) RequireTrack(path, t, tracks);
    for (int t : play) RequireTrack(path, t, tracks);
    for (const auto& p : pans) RequireTrack(path, p.track, tracks);
    for (const auto& v : volumes) RequireTrack(path, v.track, tracks);
    // The protect tab guards what recording would overwrite, as on a cassette.
    const bool protectedAfter = protect == -1 ? engine.ProtectTab() : protect == 1;
    if (a.Has("record") && protectedAfter)
        throw Failure(path + " is write protected: its record tracks cannot be changed (use --protect=off).");

    if (protect != -1) engine.setProtectTab(protect == 1);
    if (a.Has("record"))
        for (int t = 1; t <= tracks; ++t)
            engine.setTrackRecordSetting(t, std::find(record.begin(), record.end(), t) != record.end());
    if (a.Has("play"))
        for (int t = 1; t <= tracks; ++t)
            engine.setTrackPlaybackSetting(t, std::find(play.begin(), play.end(), t) != play.end());
    for (const auto& p : pans) engine.setTrackPlaybackPan(p.track, p.value);
    for (const auto& v : volumes) engine.setTrackPlaybackVolume(v.track, v.value);
    if (recordMode) engine.setRecordMode(recordMode);
    if (playbackMode) engine.setPlaybackMode(playbackMode);
    // The engine has already said why on standard error.
    if (!engine.UpdateWaveFileHeader()) return kFailed;
    return kDone;
}

} // namespace zvcli
