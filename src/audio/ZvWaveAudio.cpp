/*
 * Offers sound devices through plain functions that take numeric handles and return result codes,
 * whichever backend does the work. The backend is built at first use or by SelectBackend; opening
 * resolves a device number to a backend and its own id, then enters the device in a table under a
 * new handle. Later calls look the handle up under the lock and run on the device without it. A
 * second lock guards the callbacks that load and save connections. Shutdown, run at exit, first
 * cuts off those callbacks, then abandons the devices and drops the backend.
 */
#include "audio/ZvWaveAudio.h"

#include "audio/ZvWaveBackend.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace zvaudio {

using detail::Direction;
using detail::ZvWaveBackend;
using detail::ZvWaveDevice;

namespace {

// Global objects rather than function statics: they must outlive the Shutdown that atexit runs,
// and atexit handlers run before the destructors of objects built before main.
std::mutex g_mutex; // guards everything below; device calls themselves run outside it
// Null until BackendLocked or SelectBackend builds it, and again after Shutdown.
std::unique_ptr<ZvWaveBackend> g_backend;
// Shared ownership lets a call that is still running on one thread keep its device alive while
// another thread closes it and erases the entry.
std::map<std::uint32_t, std::shared_ptr<ZvWaveDevice>> g_devices;
// Raised before use, so the first handle is 1 and 0 can mean that nothing is open.
std::uint32_t g_lastHandle = 0;
bool g_exitHookSet = false;

// The connection memory, apart: it is used while g_mutex is held (opening) and while it is not
// (closing).
std::mutex g_memoryMutex;
ZvConnectionMemory g_memory;
bool g_exiting = false; // under g_memoryMutex: the settings store may be gone

// A JACK backend without a server has no devices at all.
class NoDevices final : public ZvWaveBackend {
public:
    // Keeps the reason the JACK client could not be made, so that Open can report it later.
    explicit NoDevices(std::string why) : why_(std::move(why)) {}
    const char* Name() const override { return "jack"; }
    int DeviceCount(Direction) override { return 0; }
    // A negative number says that there is no default device.
    int DefaultDevice(Direction) override { return -1; }
    int Caps(Direction, int, detail::DeviceCaps&) override { return kBadDeviceId; }
    int Open(Direction, int, const ZvWaveFormat&, std::unique_ptr<ZvWaveDevice>&) override {
        detail::SetLastError(0, "JACK: " + why_);
        return kNoDriver;
    }

private:
    std::string why_;
};

// Gives null for a name it does not know. Its names must match those of IsBackendName, because
// SelectBackend stores the result without checking it.
std::unique_ptr<ZvWaveBackend> MakeBackend(const std::string& name) {
    if (name == "virtual") return detail::MakeVirtualBackend();
    if (name == "portaudio") return detail::MakePortAudioBackend();
    if (name == "default") return detail::MakeDefaultBackend();
    if (name == "jack") {
        std::string why;
        // Without a server the choice of JACK still stands: the caller gets a backend with no
        // devices instead of a silent switch to another.
        if (auto b = detail::MakeJackBackend(&why)) return b;
        return std::make_unique<NoDevices>(why);
    }
    return nullptr;
}

// With g_mutex held.
ZvWaveBackend& BackendLocked() {
    // Built at the first need, so a SelectBackend made earlier decides the backend and the
    // environment is not asked.
    if (!g_backend) {
        g_backend = MakeBackend(ChooseBackendName(""));
        // An unknown name in the environment must not leave the program without devices.
        if (!g_backend) g_backend = MakeBackend("default");
        // The flag is shared with SelectBackend, so Shutdown is registered once however often a
        // backend is built.
        if (!g_exitHookSet) {
            std::atexit(Shutdown);
            g_exitHookSet = true;
        }
    }
    return *g_backend;
}

// A handle of the other direction counts as unknown, so an input handle passed to an output call
// ends as kInvalidHandle. The pointer is copied under the lock and stays valid after it is
// released.
std::shared_ptr<ZvWaveDevice> Find(std::uint32_t id, Direction d) {
    std::lock_guard g(g_mutex);
    const auto it = g_devices.find(id);
    if (it == g_devices.end() || it->second->direction() != d) return nullptr;
    return it->second;
}

// The backend that serves a device, and the device's id there.
int ResolveDevice(ZvWaveBackend& b, Direction d, int deviceId, ZvWaveBackend::Part& part) {
    // The default is resolved without counting devices: in the default backend a count would start
    // PortAudio, which a JACK default does not need.
    if (deviceId == kDefaultDevice) {
        part = b.DefaultPart(d);
        return part.id < 0 ? kBadDeviceId : kOk;
    }
    // Listed numbers run from 0 to the count less one: with 3 devices, 2 is accepted and 3 is
    // refused.
    if (deviceId < 0 || deviceId >= b.DeviceCount(d)) return kBadDeviceId;
    part = {&b, deviceId};
    return kOk;
}

int GetCaps(Direction d, int deviceId, detail::DeviceCaps& caps) {
    detail::ClearLastError();
    std::lock_guard g(g_mutex);
    ZvWaveBackend::Part part;
    // Any nonzero code is returned as the failure, which relies on kOk being zero; Open does the
    // same.
    if (const int rc = ResolveDevice(BackendLocked(), d, deviceId, part)) return rc;
    return part.backend->Caps(d, part.id, caps);
}

// Gives 0 where there is no fixed rate to report, which includes a device whose capabilities
// cannot be read.
int FixedRate(Direction d, int deviceId) {
    if (deviceId == kDefaultDevice) {
        std::lock_guard g(g_mutex);
        return BackendLocked().DefaultFixedRate(d);
    }
    detail::DeviceCaps caps;
    // GetCaps takes g_mutex itself, and the mutex is not recursive, so it must not be held at this
    // point.
    return GetCaps(d, deviceId, caps) == kOk ? static_cast<int>(caps.fixedRate) : 0;
}

// Holds g_mutex for the whole opening, so the backend cannot be replaced between resolving the
// device and entering it in the table.
int Open(Direction d, std::uint32_t& handleId, int deviceId, const ZvWaveFormat& format) {
    detail::ClearLastError();
    // Cleared first, so that every failure below leaves the caller with 0 and not an old handle.
    handleId = 0;
    std::lock_guard g(g_mutex);
    ZvWaveBackend::Part part;
    if (const int rc = ResolveDevice(BackendLocked(), d, deviceId, part)) return rc;
    // Checked after the device number, so a call with both wrong reports kBadDeviceId.
    if (!IsSupportedFormat(format)) return kBadFormat;
    std::unique_ptr<ZvWaveDevice> device;
    if (const int rc = part.backend->Open(d, part.id, format, device)) return rc;
    handleId = ++g_lastHandle;
    // Set before the device enters the table, so whoever finds it there sees its handle.
    device->setHandleId(handleId);
    g_devices.emplace(handleId, std::move(device));
    return kOk;
}

// Runs one call on an open device.
template <typename F> int OnDevice(std::uint32_t id, Direction d, F call) {
    // The lock is held in Find alone, so a device call that takes long does not hold up calls on
    // other devices. The local pointer keeps the device alive until the call returns.
    detail::ClearLastError();
    const auto device = Find(id, d);
    if (!device) return kInvalidHandle;
    return call(*device);
}

int CloseDevice(std::uint32_t id, Direction d) {
    detail::ClearLastError();
    const auto device = Find(id, d);
    if (!device) return kInvalidHandle;
    const int rc = device->Close();
    // A device that refuses to close stays in the table under the same handle, so the caller can
    // reset it and try again.
    if (rc == kOk) {
        std::lock_guard g(g_mutex);
        g_devices.erase(id);
    }
    return rc;
}

} // namespace

// The texts are literals, so the pointer stays valid and must not be freed. Success gives an empty
// text.
const char* ResultText(int rc) {
    switch (rc) {
    case kOk:
        return "";
    case kError:
        return "Unspecified Error.";
    case kBadDeviceId:
        return "device ID out of range";
    case kNotEnabled:
        return "driver failed enable";
    case kAllocated:
        return "device already allocated";
    case kInvalidHandle:
        return "device handle is invalid";
    case kNoDriver:
        return "no device driver present";
    case kNoMemory:
        return "memory allocation error";
    case kNotSupported:
        return "function isn't supported";
    case kBadErrorNumber:
        return "error value out of range";
    case kInvalidFlag:
        return "invalid flag passed";
    case kInvalidParameter:
        return "invalid parameter passed";
    case kBadFormat:
        return "unsupported wave format";
    case kStillPlaying:
        return "still something playing";
    case kUnprepared:
        return "header not prepared";
    case 35:
        return "last error in range";
    default:
        return "Unknown MM Error!";
    }
}

// Fills in the derived fields from the two arguments: stereo at 44100 gives a blockAlign of 4 and
// 176400 bytes per second. The arguments are not checked here; IsSupportedFormat does that when a
// device is opened.
ZvWaveFormat Pcm16Format(int channels, int samplesPerSec) {
    ZvWaveFormat f;
    f.formatTag = kFormatPcm;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSec = static_cast<std::uint32_t>(samplesPerSec);
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    return f;
}

bool IsSupportedFormat(const ZvWaveFormat& f) {
    const bool rate = f.samplesPerSec == 11025 || f.samplesPerSec == 22050 ||
                      f.samplesPerSec == 32000 || f.samplesPerSec == 44100 ||
                      f.samplesPerSec == 48000;
    // The derived fields must agree with the others: stereo at 48000 passes only with a blockAlign
    // of 4 and 192000 bytes per second.
    return f.formatTag == kFormatPcm && f.bitsPerSample == 16 &&
           (f.channels == 1 || f.channels == 2) && rate && f.blockAlign == f.channels * 2 &&
           f.avgBytesPerSec == f.blockAlign * f.samplesPerSec;
}

std::uint32_t StandardFormatFlag(int samplesPerSec, int channels, int bitsPerSample) {
    int rate = -1;
    if (samplesPerSec == 11025) rate = 0;
    if (samplesPerSec == 22050) rate = 1;
    if (samplesPerSec == 44100) rate = 2;
    if (samplesPerSec == 48000) rate = 3; // the rate of most sound servers and interfaces now
    if (rate < 0 || (channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16))
        return 0;
    // Each rate has four bits, in the order 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
    // For 44100, 16-bit stereo the shift is 2 * 4 + 2 + 1 = 11, giving 0x800. A rate without a
    // place, such as 32000, has already returned 0.
    return 1u << (rate * 4 + (bitsPerSample == 16 ? 2 : 0) + (channels == 2 ? 1 : 0));
}

int WaveInGetNumDevs() {
    std::lock_guard g(g_mutex);
    return BackendLocked().DeviceCount(Direction::In);
}

int WaveOutGetNumDevs() {
    std::lock_guard g(g_mutex);
    return BackendLocked().DeviceCount(Direction::Out);
}

// Negative when the backend has no default device.
int WaveInDefaultDevice() {
    std::lock_guard g(g_mutex);
    return BackendLocked().DefaultDevice(Direction::In);
}

int WaveOutDefaultDevice() {
    std::lock_guard g(g_mutex);
    return BackendLocked().DefaultDevice(Direction::Out);
}

int WaveInFixedRate(int deviceId) {
    return FixedRate(Direction::In, deviceId);
}

int WaveOutFixedRate(int deviceId) {
    return FixedRate(Direction::Out, deviceId);
}

std::optional<int> ReportedRoundTripFrames(int inId, int outId) {
    std::lock_guard g(g_mutex);
    ZvWaveBackend& b = BackendLocked();
    ZvWaveBackend::Part in, out;
    // Either device failing to resolve means no figure, not an error code.
    if (ResolveDevice(b, Direction::In, inId, in) != kOk ||
        ResolveDevice(b, Direction::Out, outId, out) != kOk)
        return {};
    // Two defaults served by the same inner backend meet here, and their ids are already that
    // backend's own.
    if (in.backend == out.backend) return in.backend->RoundTripFrames(in.id, out.id);
    // A default beside a listed device: both as the listed numbers they are.
    const int listedIn = inId == kDefaultDevice ? b.DefaultDevice(Direction::In) : inId;
    const int listedOut = outId == kDefaultDevice ? b.DefaultDevice(Direction::Out) : outId;
    if (listedIn < 0 || listedOut < 0) return {};
    // Say the default backend lists 2 PortAudio inputs and 3 PortAudio outputs before the JACK
    // ones. The default input is JACK's 0 and the output asked for is 5: the parts differ, JACK
    // against the whole. As listed numbers they are 2 and 5, which the backend turns into JACK's 0
    // and 2, and it can answer.
    return b.RoundTripFrames(listedIn, listedOut);
}

// Either callback may be empty; loading then gives nothing and saving does nothing.
void SetConnectionMemory(ZvConnectionMemory memory) {
    std::lock_guard g(g_memoryMutex);
    g_memory = std::move(memory);
}

int WaveInGetDevCaps(int deviceId, ZvWaveInCaps& caps) {
    detail::DeviceCaps c;
    const int rc = GetCaps(Direction::In, deviceId, c);
    // On failure the caller's structure is left as it was. The values are given by position, so
    // their order has to follow the fields of ZvWaveInCaps.
    if (rc == kOk)
        caps = {c.manufacturerId, c.productId, c.driverVersion, c.name,
                c.formats,        c.channels,  c.fixedRate};
    return rc;
}

int WaveOutGetDevCaps(int deviceId, ZvWaveOutCaps& caps) {
    detail::DeviceCaps c;
    const int rc = GetCaps(Direction::Out, deviceId, c);
    if (rc == kOk) caps = c;
    return rc;
}

int WaveOutOpen(ZvWaveOutHandle& handle, int deviceId, const ZvWaveFormat& format) {
    return Open(Direction::Out, handle.id, deviceId, format);
}
int WaveOutPrepareHeader(ZvWaveOutHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::Out, [&](ZvWaveDevice& d) { return d.Prepare(header); });
}
int WaveOutUnprepareHeader(ZvWaveOutHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::Out, [&](ZvWaveDevice& d) { return d.Unprepare(header); });
}
int WaveOutWrite(ZvWaveOutHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::Out, [&](ZvWaveDevice& d) { return d.Submit(header); });
}
int WaveOutPause(ZvWaveOutHandle h) {
    return OnDevice(h.id, Direction::Out, [](ZvWaveDevice& d) { return d.Pause(); });
}
int WaveOutRestart(ZvWaveOutHandle h) {
    return OnDevice(h.id, Direction::Out, [](ZvWaveDevice& d) { return d.Restart(); });
}
int WaveOutReset(ZvWaveOutHandle h) {
    return OnDevice(h.id, Direction::Out, [](ZvWaveDevice& d) { return d.Reset(); });
}
int WaveOutClose(ZvWaveOutHandle h) {
    return CloseDevice(h.id, Direction::Out);
}

int WaveInOpen(ZvWaveInHandle& handle, int deviceId, const ZvWaveFormat& format) {
    return Open(Direction::In, handle.id, deviceId, format);
}
int WaveInPrepareHeader(ZvWaveInHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::In, [&](ZvWaveDevice& d) { return d.Prepare(header); });
}
int WaveInUnprepareHeader(ZvWaveInHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::In, [&](ZvWaveDevice& d) { return d.Unprepare(header); });
}
// Input and output buffers take the same road, Submit; the direction of the device decides whether
// it is to be filled or played.
int WaveInAddBuffer(ZvWaveInHandle h, ZvWaveHeader* header) {
    return OnDevice(h.id, Direction::In, [&](ZvWaveDevice& d) { return d.Submit(header); });
}
int WaveInStart(ZvWaveInHandle h) {
    return OnDevice(h.id, Direction::In, [](ZvWaveDevice& d) { return d.Start(); });
}
int WaveInStop(ZvWaveInHandle h) {
    return OnDevice(h.id, Direction::In, [](ZvWaveDevice& d) { return d.Stop(); });
}
int WaveInReset(ZvWaveInHandle h) {
    return OnDevice(h.id, Direction::In, [](ZvWaveDevice& d) { return d.Reset(); });
}
int WaveInClose(ZvWaveInHandle h) {
    return CloseDevice(h.id, Direction::In);
}

// With an invalid handle the caller's dropouts are not touched.
int WaveInGetDropouts(ZvWaveInHandle h, ZvWaveDropouts& dropouts) {
    return OnDevice(h.id, Direction::In, [&](ZvWaveDevice& d) {
        dropouts = d.Dropouts();
        return kOk;
    });
}
int WaveOutGetDropouts(ZvWaveOutHandle h, ZvWaveDropouts& dropouts) {
    return OnDevice(h.id, Direction::Out, [&](ZvWaveDevice& d) {
        dropouts = d.Dropouts();
        return kOk;
    });
}

// Read this straight after the failure: opening, closing, asking for capabilities and the calls
// made through OnDevice clear the last error before they start.
int LastSystemError() {
    return detail::LastSystemErrorValue();
}
std::string LastErrorSource() {
    return detail::LastErrorSourceText();
}

bool WaitForDeviceActivity(int timeoutMs) {
    return detail::WaitActivity(timeoutMs);
}
int DeviceActivityDescriptor() {
    return detail::ActivityDescriptor();
}

// The command line wins over the environment, and a variable that is set but empty counts as
// unset. The name is not checked here; BackendLocked falls back to the default backend if it is
// unknown.
std::string ChooseBackendName(const std::string& commandLineChoice) {
    if (!commandLineChoice.empty()) return commandLineChoice;
    const char* env = std::getenv("TAVELOLITE_AUDIO");
    if (env && *env) return env;
    return "default";
}

bool IsBackendName(const std::string& name) {
    return name == "default" || name == "jack" || name == "portaudio" || name == "virtual";
}

bool SelectBackend(const std::string& name, std::string* why) {
    if (!IsBackendName(name)) {
        if (why)
            *why = "no sound device backend is called \"" + name +
                   "\" (default, jack, portaudio or virtual)";
        return false;
    }
    std::lock_guard g(g_mutex);
    // Choosing the backend in use succeeds even while devices are open, since nothing has to
    // change.
    if (g_backend && name == g_backend->Name()) return true;
    // Open devices came from the present backend, so it is not replaced beneath them.
    if (!g_devices.empty()) {
        if (why) *why = "a sound device is open";
        return false;
    }
    // The old backend goes before the new one is made, so the two never hold the sound system at
    // the same time.
    g_backend.reset();
    g_backend = MakeBackend(name);
    if (!g_exitHookSet) {
        std::atexit(Shutdown);
        g_exitHookSet = true;
    }
    return true;
}

std::string BackendName() {
    std::lock_guard g(g_mutex);
    return BackendLocked().Name();
}

void Shutdown() {
    {
        // Set before any device or backend is taken down, so that nothing they do on the way out
        // reaches the settings store. The lock is released before g_mutex is taken: opening a
        // device may take the two in the opposite order, and holding both here could deadlock.
        std::lock_guard m(g_memoryMutex);
        g_exiting = true;
    }
    std::lock_guard g(g_mutex);
    // The devices are let go before the backend that made them. One in use by a running call
    // outlives the clearing of the table until that call returns.
    for (auto& [id, device] : g_devices) device->Abandon();
    g_devices.clear();
    g_backend.reset();
}

namespace detail {

std::optional<std::string> LoadConnections() {
    std::lock_guard g(g_memoryMutex);
    if (g_exiting || !g_memory.load) return {};
    // The callback runs with g_memoryMutex held, so it must not call SetConnectionMemory or
    // otherwise come back here; the same goes for saving.
    return g_memory.load();
}

void SaveConnections(const std::string& text) {
    std::lock_guard g(g_memoryMutex);
    if (g_exiting || !g_memory.save) return;
    g_memory.save(text);
}

// Keeps at most kDeviceNameLength whole UTF-8 characters. The count rises at first bytes alone,
// and the cut falls where one character too many begins: with a limit of 2, "aéb" is cut before
// the b at byte 3, leaving both bytes of the é. Shorter names come back whole.
std::string CutDeviceName(const std::string& name) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && chars++ == kDeviceNameLength)
            return name.substr(0, i);
    }
    return name;
}

} // namespace detail

} // namespace zvaudio
