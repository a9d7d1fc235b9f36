#pragma once

// What the commands that open a recording or a sound device share: the file argument, loading
// a recording, choosing the backend and devices, the buffer options, and a host that ends a
// pass after its seconds of sound or at Ctrl-C.

#include "cli/ZvCli.h"
#include "engine/ZvHost.h"

#include <functional>

class ZvWaveMultitrack;

namespace zvcli {

const std::string& FileArgument(const Args& a);
// Loads the recording's header into the engine, or says why the file is not a recording.
void OpenRecording(ZvWaveMultitrack& engine, const std::string& path);

// Chooses the sound backend (--audio wins over TAVELOLITE_AUDIO) and finds its devices.
void SelectAudio(const Args& a);
// The devices and buffer settings of a pass: --in/--out or the stored devices, --time-slice,
// --buffers, --block-size or the stored "Performance" settings.
void ApplyPassOptions(const Args& a, ZvWaveMultitrack& engine);
int InputDevice(const Args& a);
int OutputDevice(const Args& a);

// A host for a pass on the command line. Between buffers the pass lets "events" run: here that
// is asking whether the pass should stop, and stopping it at Ctrl-C.
class PassHost : public ZvNullHost {
public:
    explicit PassHost(std::function<bool()> shouldStop);
    ~PassHost() override;
    void DoEvents() override;
    // Set by DoEvents once the pass was asked to stop (its seconds are over, or Ctrl-C).
    bool StopAsked() const { return stopAsked_; }
    void setOnStop(std::function<void()> onStop) { onStop_ = std::move(onStop); }
    static bool Interrupted();

private:
    std::function<bool()> shouldStop_;
    std::function<void()> onStop_;
    bool stopAsked_ = false;
};

} // namespace zvcli
