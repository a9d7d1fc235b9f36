#include "cli/ZvCliPass.h"

#include "audio/ZvWaveAudio.h"
#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"

#include <atomic>
#include <csignal>

namespace zvcli {

namespace {
std::atomic<bool> g_interrupted{false};
void OnInterrupt(int) { g_interrupted = true; }
} // namespace

const std::string& FileArgument(const Args& a) {
    if (a.positional.empty()) throw UsageError("no recording file given");
    if (a.positional.size() > 1) throw UsageError("one recording file at a time, not \"" + a.positional[1] + "\" too");
    return a.positional[0];
}

// Loads the recording's header into the engine, or says why the file is not a recording.
void OpenRecording(ZvWaveMultitrack& engine, const std::string& path) {
    engine.setRecordingFileName(path);
    int tracks = 0;
    if (!engine.ValidateHeader(tracks)) {
        const HeaderCheck& check = engine.LastHeaderCheck();
        if (check.problem == HeaderProblem::Unreadable)
            throw Failure("cannot read " + path + ": " + check.detail + ".");
        throw Failure(path + " is not a recording: " + DescribeHeaderProblem(check) + ".");
    }
    engine.LoadWaveFileHeader();
}

void SelectAudio(const Args& a) {
    const std::string choice = a.Has("audio") ? a.Get("audio") : "";
    if (a.Has("audio") && !zvaudio::IsBackendName(choice))
        throw UsageError("--audio is portaudio or virtual, not \"" + choice + "\"");
    std::string why;
    if (!zvaudio::SelectBackend(zvaudio::ChooseBackendName(choice), &why)) throw Failure("TAVELOLITE_AUDIO: " + why);
    EnumerateWaveDevices();
}

int InputDevice(const Args& a) {
    const ZvProgram& p = Program();
    if (!a.Has("in")) return p.WaveInDeviceId;
    return static_cast<int>(ParseIntOption("in", a.Get("in"), -1, std::max(p.WaveInDeviceCount - 1, -1)));
}

int OutputDevice(const Args& a) {
    const ZvProgram& p = Program();
    if (!a.Has("out")) return p.WaveOutDeviceId;
    return static_cast<int>(ParseIntOption("out", a.Get("out"), -1, std::max(p.WaveOutDeviceCount - 1, -1)));
}

void ApplyPassOptions(const Args& a, ZvWaveMultitrack& engine) {
    ZvPassSettings s = ReadPassSettings();
    if (a.Has("time-slice")) {
        const auto v = ParseSingle(a.Get("time-slice"));
        if (!v || *v < 0.1f || *v > 16.0f)
            throw UsageError("--time-slice is a number of seconds from 0.1 to 16, not \"" + a.Get("time-slice") + "\"");
        s.TimeSlice = *v;
    }
    if (a.Has("buffers")) {
        s.NoOfBuffers = static_cast<int>(ParseIntOption("buffers", a.Get("buffers"), 2, 32));
        if (s.NoOfBuffers % 2 != 0) throw UsageError("--buffers must be an even number");
    }
    if (a.Has("block-size")) s.BlockSize = static_cast<int>(ParseIntOption("block-size", a.Get("block-size"), 1, 8));
    engine.setTimeSlice(s.TimeSlice);
    engine.setNoOfBuffers(s.NoOfBuffers);
    engine.setBlockSize(s.BlockSize);
    engine.setWindowsFileBuffering(s.WindowsFileBuffering);
    engine.setWaveInDeviceId(InputDevice(a));
    engine.setWaveOutDeviceId(OutputDevice(a));
}

PassHost::PassHost(std::function<bool()> shouldStop) : ZvNullHost(true), shouldStop_(std::move(shouldStop)) {
    g_interrupted = false;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

PassHost::~PassHost() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool PassHost::Interrupted() { return g_interrupted; }

void PassHost::DoEvents() {
    if (stopAsked_) return;
    if (g_interrupted || (shouldStop_ && shouldStop_())) {
        stopAsked_ = true;
        if (onStop_) onStop_();
    }
}

} // namespace zvcli
