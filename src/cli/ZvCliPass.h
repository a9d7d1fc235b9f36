#pragma once

// What the commands that open a recording or a sound device share: loading a recording, the
// common pass options (declared in one place, applied to an engine in one place), and the
// hosts that carry the engine's messages to the terminal and end a pass after its seconds of
// sound or at Ctrl-C.

#include "cli/ZvCli.h"
#include "engine/ZvDisplays.h"
#include "engine/ZvHost.h"

#include <functional>
#include <optional>

class ZvWaveMultitrack;

namespace zvcli {

// Loads the recording's header into the engine, or says why the file is not a recording.
void OpenRecording(ZvWaveMultitrack& engine, const std::string& path);
// "track 2", "tracks 1,3" or "no track": the tracks a pass records (the record pair), or the
// ones it plays (an overdub does not play the tracks it records).
std::string TracksText(const ZvWaveMultitrack& e, bool recorded, bool overdub);
// "2.03 s (89570 frames)" at the recording's rate.
std::string SecondsAndFrames(long long frames, int sampleRate);
// Refuses (a usage error) a --stop that does not lie after --start, where both are given.
void CheckStartBeforeStop(const std::optional<int>& start, const std::optional<int>& stop);

// Holds the recording for a command that writes it, from before it reads the header until it
// ends, so that a second writer is refused at once and nothing changes between the reading and
// the writing. A refusal is a Failure that ends with what it means ("nothing was changed").
class WriterHold {
public:
    WriterHold(ZvWaveMultitrack& engine, const std::string& path, const std::string& meaning);
    ~WriterHold();
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;

private:
    ZvWaveMultitrack& engine_;
};

// A command that reads the settings store fails at once when something other than a regular
// file stands in its place.
void RequireSettingsStore();

// The devices a command uses: --audio, --in, --out.
struct DeviceOptions {
    std::optional<std::string> audio;
    std::optional<int> in;
    std::optional<int> out;
};

// Everything a pass takes from the command line besides its own options: the devices and the
// buffer settings --time-slice, --buffers, --block-size.
struct PassOptions {
    DeviceOptions devices;
    std::optional<float> timeSlice;
    std::optional<int> buffers;
    std::optional<int> blockSize;
};

inline constexpr const char* kPassOptionsUsage =
    "--audio=jack|portaudio|virtual --in=ID --out=ID (default: the stored devices)\n"
    "                --time-slice=S --buffers=N --block-size=N (default: the stored "
    "\"Performance\")";

void AddDeviceOptions(CLI::App& cmd, DeviceOptions& o);
// The common pass options: the devices and the buffer settings.
void AddPassOptions(CLI::App& cmd, PassOptions& o);

// Chooses the sound backend (--audio wins over TAVELOLITE_AUDIO) and finds its devices (and
// the stored device numbers, so the settings store must be one); a stored device number out of
// range is put back to -1 and told through the host.
void SelectAudio(const DeviceOptions& o, ZvHost& host);
// --in/--out, or the stored devices; checked against the devices SelectAudio found.
int InputDevice(const DeviceOptions& o);
int OutputDevice(const DeviceOptions& o);
// Sets up the engine for a pass: the devices, and the buffer settings from the options or
// else from the stored "Performance" settings, which are validated and repaired first (each
// repair told through the host). Call SelectAudio first.
void ApplyPassOptions(const PassOptions& o, ZvWaveMultitrack& engine, ZvHost& host);

// How far a pass has come, on one line of standard error when that is a terminal: what it
// does, the position it shows (mm:ss) and the part of the recording done, as a percentage once
// the pass has set a maximum. Redrawn only when what it shows changes.
class TerminalProgress : public ZvProgressDisplay, public ZvCaptionDisplay {
public:
    explicit TerminalProgress(std::string what);
    ~TerminalProgress() override;
    int Value() const override { return value_; }
    void setValue(int value) override;
    int Max() const override { return max_; }
    void setMax(int max) override { max_ = max; }
    void setCaption(const std::string& caption) override;
    // Leaves the line, so that what is written next starts on a line of its own.
    void EndLine();

private:
    void Draw();

    std::string what_;
    bool terminal_;
    bool drawn_ = false;
    std::string shown_;
    std::string caption_;
    int value_ = 0;
    int max_ = 0;
};

// The engine's messages on standard error, each naming the command it comes from.
class CommandHost : public ZvNullHost {
public:
    explicit CommandHost(std::string command) : command_(std::move(command)) {}
    void ShowMessage(const std::string& text) override;

private:
    std::string command_;
};

// A host for a pass on the command line. Between buffers the pass lets "events" run: here that
// is asking whether the pass should stop, and stopping it at Ctrl-C.
class PassHost : public CommandHost {
public:
    PassHost(std::string command, std::function<bool()> shouldStop);
    ~PassHost() override;
    void DoEvents() override;
    // Set by DoEvents once the pass was asked to stop (its seconds are over, or Ctrl-C).
    bool StopAsked() const { return stopAsked_; }
    void setOnStop(std::function<void()> onStop) { onStop_ = std::move(onStop); }
    // A progress line that a message must not be written into.
    void setProgressLine(TerminalProgress* line) { line_ = line; }
    void ShowMessage(const std::string& text) override;
    static bool Interrupted();

private:
    TerminalProgress* line_ = nullptr;
    std::function<bool()> shouldStop_;
    std::function<void()> onStop_;
    bool stopAsked_ = false;
};

} // namespace zvcli
