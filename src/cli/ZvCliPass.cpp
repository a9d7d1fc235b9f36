/*
 * Holds the steps that commands share when they open a recording or run a pass: reading the
 * header, holding the file for writing, choosing the sound system and devices, and reporting on
 * standard error. SelectAudio belongs before ApplyPassOptions, because it picks the sound system
 * and lists the devices when one is given by number, and ApplyPassOptions then checks that number
 * against the device count. ApplyPassOptions lays the given options over the stored settings and
 * hands the result to the engine. During a pass, a signal only sets a flag, which
 * PassHost::DoEvents later turns into a request to stop.
 */
#include "cli/ZvCliPass.h"

#include "audio/ZvWaveAudio.h"
#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "storage/ZvFileChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace zvcli {

namespace {
// One flag for the whole process, not one per PassHost, because a signal handler has no object to
// reach.
std::atomic<bool> g_interrupted{false};
void OnInterrupt(int) {
    g_interrupted = true;
}

int CheckedDevice(const char* option, const std::optional<int>& chosen, int stored, int count) {
    // The stored device is returned without a check here; a chosen one must lie below count. With
    // count 2 the numbers -1, 0 and 1 pass, with count 0 only -1.
    if (!chosen) return stored;
    if (*chosen < -1 || *chosen > count - 1)
        throw UsageError(std::string(option) + " must lie between -1 and " +
                         std::to_string(std::max(count - 1, -1)) + " (the devices found), not " +
                         std::to_string(*chosen));
    return *chosen;
}
} // namespace

// Loads the recording's header into the engine, or says why the file is not a recording.
std::string TracksText(const ZvWaveMultitrack& e, bool recorded, bool overdub) {
    std::string list;
    int count = 0;
    const auto add = [&](int t) { list += (count++ ? "," : "") + std::to_string(t); };
    if (recorded) {
        if (e.FirstRecordTrack() != 0) add(e.FirstRecordTrack());
        if (e.RecordTrackCount() == 2 && e.SecondRecordTrack() != 0) add(e.SecondRecordTrack());
    } else {
        // An overdub records into its record tracks while the others play, so a track selected for
        // both is left out of the playing list.
        for (int t = 1; t <= e.NoOfTracks(); ++t)
            if (e.TrackPlaybackSetting(t) && !(overdub && e.TrackRecordSetting(t))) add(t);
    }
    return count == 0 ? "no track" : (count == 1 ? "track " : "tracks ") + list;
}

std::string SecondsAndFrames(long long frames, int sampleRate) {
    char text[64];
    // The cast keeps the division from dropping the fraction: 48000 frames at 32000 give "1.50 s
    // (48000 frames)".
    std::snprintf(text, sizeof text, "%.2f s (%lld frames)",
                  static_cast<double>(frames) / sampleRate, frames);
    return text;
}

// With only one of the two given there is nothing to compare here. Equal frames are refused as
// well, since nothing would lie between them.
void CheckStartBeforeStop(const std::optional<int>& start, const std::optional<int>& stop) {
    if (start && stop && *stop <= *start)
        throw UsageError("--stop (" + std::to_string(*stop) + ") must come after --start (" +
                         std::to_string(*start) + ")");
}

void OpenRecording(ZvWaveMultitrack& engine, const std::string& path) {
    engine.setRecordingFileName(path);
    int tracks = 0;
    // Validation comes before loading, so a file that fails it is not loaded. A file that cannot
    // be read and one with a wrong header get different messages.
    if (!engine.ValidateHeader(tracks)) {
        const HeaderCheck& check = engine.LastHeaderCheck();
        if (check.problem == HeaderProblem::Unreadable)
            throw Failure("cannot read " + ShownText(path) + ": " + check.detail + ".");
        throw Failure(ShownText(path) + " is not a recording: " + DescribeHeaderProblem(check) +
                      ".");
    }
    engine.LoadWaveFileHeader();
}

WriterHold::WriterHold(ZvWaveMultitrack& engine, const std::string& path,
                       const std::string& meaning)
    : engine_(engine) {
    engine.setRecordingFileName(path);
    // When the hold is refused the constructor throws, and C++ then does not run the destructor,
    // so ReleaseWriting is called only for a hold that was obtained. The engine must outlive this
    // object.
    if (!engine.HoldForWriting())
        throw Failure(ShownText(path) + " " + engine.WritingRefusal() + "; " + meaning + ".");
}

WriterHold::~WriterHold() {
    engine_.ReleaseWriting();
}

void RequireSettingsStore() {
    if (const std::string problem = SettingsStoreProblem(); !problem.empty())
        throw Failure(problem + " Remove what is there, or put a settings file in its place.");
}

void AddDeviceOptions(CLI::App& cmd, DeviceOptions& o) {
    cmd.add_option("--audio", o.audio,
                   "the sound devices: jack, portaudio or virtual (default: a JACK server's "
                   "when one runs, and PortAudio's)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                return zvaudio::IsBackendName(v)
                           ? ""
                           : "\"" + v + "\" is not jack, portaudio or virtual";
            },
            "jack|portaudio|virtual"));
    // 1023 is only a loose limit, as parsing comes before the devices are listed; CheckedDevice
    // applies the real count later.
    cmd.add_option("--in", o.in,
                   "the input device (-1 the system's preferred one; default: the stored one)")
        ->check(WholeNumberIn(-1, 1023));
    cmd.add_option("--out", o.out,
                   "the output device (-1 the system's preferred one; default: the stored one)")
        ->check(WholeNumberIn(-1, 1023));
}

void AddPassOptions(CLI::App& cmd, PassOptions& o) {
    AddDeviceOptions(cmd, o.devices);
    cmd.add_option("--time-slice", o.timeSlice,
                   "seconds of sound held in the buffers (default: the stored one)")
        ->check(NumberIn(0.1, 16));
    const CLI::Validator range = WholeNumberIn(2, 32);
    cmd.add_option("--buffers", o.buffers, "number of buffers, even (default: the stored one)")
        ->check(CLI::Validator(
            [range](std::string& v) -> std::string {
                // The range check runs first, so stoi sees only text already accepted as a whole
                // number from 2 to 32 and cannot throw.
                std::string why = range(v);
                if (why.empty() && std::stoi(v) % 2 != 0)
                    why = "\"" + v + "\" is not an even number";
                return why;
            },
            "2, 4 ... 32"));
    cmd.add_option("--block-size", o.blockSize,
                   "buffers per file transfer (default: the stored one)")
        ->check(WholeNumberIn(1, 8));
}

namespace {
// Each repair of the stored settings, in the words of the store.
void TellRepairs(const ZvSettingsCheck& check, ZvHost& host) {
    for (const ZvSettingRepair& r : check.repaired) {
        const std::string what = "the stored setting " + r.section + "/" + r.key + " was \"" +
                                 r.stored + "\", which is not valid; ";
        if (check.saved)
            host.ShowMessage(what + "it has been reset to " + r.repair + ".");
        else
            host.ShowMessage(what + r.repair + " is used instead, but the settings file (" +
                             ShownText(SettingsFilePath()) + ") cannot be written to keep that.");
    }
}
} // namespace

void SelectAudio(const DeviceOptions& o, ZvHost& host) {
    RequireSettingsStore();
    std::string why;
    // Without --audio an empty name is passed, which leaves the choice to ChooseBackendName.
    if (!zvaudio::SelectBackend(zvaudio::ChooseBackendName(o.audio.value_or("")), &why))
        throw Failure("TAVELOLITE_AUDIO: " + why);
    // A device named by its number is checked against the list; the preferred ones need none.
    const bool numbered = o.in.value_or(-1) >= 0 || o.out.value_or(-1) >= 0;
    TellRepairs(numbered ? EnumerateWaveDevices() : TakeStoredDevices(), host);
}

int InputDevice(const DeviceOptions& o) {
    const ZvProgram& p = Program();
    return CheckedDevice("--in", o.in, p.WaveInDeviceId, p.WaveInDeviceCount);
}

int OutputDevice(const DeviceOptions& o) {
    const ZvProgram& p = Program();
    return CheckedDevice("--out", o.out, p.WaveOutDeviceId, p.WaveOutDeviceCount);
}

void ApplyPassOptions(const PassOptions& o, ZvWaveMultitrack& engine, ZvHost& host) {
    // A pass never reads a stored setting that has not been validated.
    TellRepairs(CheckAndRepairSettings(), host);
    // The stored values come first and an option replaces its own field; the options are not
    // written back to the store here. File buffering has no option, so its stored value stands.
    ZvPassSettings s = ReadPassSettings();
    if (o.timeSlice) s.TimeSlice = *o.timeSlice;
    if (o.buffers) s.NoOfBuffers = *o.buffers;
    if (o.blockSize) s.BlockSize = *o.blockSize;
    engine.setTimeSlice(s.TimeSlice);
    engine.setNoOfBuffers(s.NoOfBuffers);
    engine.setBlockSize(s.BlockSize);
    engine.setWindowsFileBuffering(s.WindowsFileBuffering);
    engine.setWaveInDeviceId(InputDevice(o.devices));
    engine.setWaveOutDeviceId(OutputDevice(o.devices));
}

// A redirected standard error is no terminal, and Draw then writes nothing, so a log file gets no
// progress lines.
TerminalProgress::TerminalProgress(std::string what)
    : what_(std::move(what)), terminal_(isatty(STDERR_FILENO) != 0) {}

TerminalProgress::~TerminalProgress() {
    EndLine();
}

void TerminalProgress::setValue(int value) {
    value_ = value;
    Draw();
}

void TerminalProgress::setCaption(const std::string& caption) {
    caption_ = caption;
    Draw();
}

void TerminalProgress::EndLine() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
    // Forgetting the text lets the next Draw print the same line again below a message; its
    // comparison would otherwise skip it.
    shown_.clear();
}

void TerminalProgress::Draw() {
    if (!terminal_) return;
    std::string line = what_ + ":";
    if (!caption_.empty()) line += " " + caption_;
    if (max_ > 0) {
        char percent[16];
        // 100LL makes the product a long long: 30000000 times 100 would overflow an int. The clamp
        // holds values past max_ at 100, and 50 of 200 gives 25. The test of max_ above also
        // prevents a division by zero.
        std::snprintf(percent, sizeof percent, " %3lld%%",
                      std::clamp<long long>(100LL * value_ / max_, 0, 100));
        line += percent;
    }
    if (line == shown_) return;
    shown_ = line;
    drawn_ = true;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
}

void CommandHost::ShowMessage(const std::string& text) {
    ZvNullHost::ShowMessage(text);
    // Device messages end in a line break meant for a message box.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::cerr << "tavelolite " << command_ << ": " << ShownLines(line) << std::endl;
}

PassHost::PassHost(std::string command, std::function<bool()> shouldStop)
    : CommandHost(std::move(command)), shouldStop_(std::move(shouldStop)) {
    // Cleared before the handlers are installed: an interrupt left from an earlier pass is
    // dropped, and one that arrives once they stand is kept.
    g_interrupted = false;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

PassHost::~PassHost() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void PassHost::ShowMessage(const std::string& text) {
    // A progress line may stand unfinished on the terminal; ending it gives the message a line of
    // its own.
    if (line_) line_->EndLine();
    CommandHost::ShowMessage(text);
}

bool PassHost::Interrupted() {
    return g_interrupted;
}

void PassHost::DoEvents() {
    if (stopAsked_) return;
    if (g_interrupted || (shouldStop_ && shouldStop_())) {
        // Set before the call, so that a DoEvents reached from within onStop_ returns at once and
        // does not ask to stop again.
        stopAsked_ = true;
        if (onStop_) onStop_();
    }
}

} // namespace zvcli
