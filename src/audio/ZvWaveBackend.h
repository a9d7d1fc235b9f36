#pragma once

// A source of devices: how many there are in each direction, what each can do, and opening one.
// Device ids reaching a backend are already resolved: 0 .. count - 1, never the default (-1).
// The default is resolved through DefaultPart, so that a backend made of others hands it to the
// part that serves it: opening the default then never starts the sound systems of the others.

#include "audio/ZvWaveDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace zvaudio::detail {

// Capabilities of either direction (input leaves `support` at 0).
using DeviceCaps = ZvWaveOutCaps;

class ZvWaveBackend {
public:
    virtual ~ZvWaveBackend() = default;
    virtual const char* Name() const = 0;
    virtual int DeviceCount(Direction d) = 0;
    // The listed device the default stands for, or -1 when there is none.
    virtual int DefaultDevice(Direction d) = 0;
    // The backend serving the default device and the device's id there (-1: there is none).
    struct Part {
        ZvWaveBackend* backend = nullptr;
        int id = -1;
    };
    virtual Part DefaultPart(Direction d) { return {this, DefaultDevice(d)}; }
    virtual int Caps(Direction d, int id, DeviceCaps& caps) = 0;
    // The fixed rate (DeviceCaps::fixedRate) of the device the default stands for, or 0.
    virtual int DefaultFixedRate(Direction d) {
        DeviceCaps caps;
        const int id = DefaultDevice(d);
        return id >= 0 && Caps(d, id, caps) == kOk ? static_cast<int>(caps.fixedRate) : 0;
    }
    // The format is already known to be one the layer supports.
    virtual int Open(Direction d, int id, const ZvWaveFormat& format,
                     std::unique_ptr<ZvWaveDevice>& device) = 0;
    // See ReportedRoundTripFrames; ids resolved as above.
    virtual std::optional<int> RoundTripFrames(int /*inId*/, int /*outId*/) { return {}; }
};

// withJack: PortAudio's JACK host API too (the default backend leaves it to our own client).
std::unique_ptr<ZvWaveBackend> MakePortAudioBackend(bool withJack = true);
std::unique_ptr<ZvWaveBackend> MakeVirtualBackend();
// Null when no JACK server answers (or libjack cannot be loaded); `why` then says which.
std::unique_ptr<ZvWaveBackend> MakeJackBackend(std::string* why = nullptr);
// The JACK server's devices when one runs, then PortAudio's.
std::unique_ptr<ZvWaveBackend> MakeDefaultBackend();

// The connection memory the program set (SetConnectionMemory); nothing when it set none.
std::optional<std::string> LoadConnections();
void SaveConnections(const std::string& text);

// Cuts a UTF-8 name to kDeviceNameLength characters without splitting a character.
std::string CutDeviceName(const std::string& name);

} // namespace zvaudio::detail
