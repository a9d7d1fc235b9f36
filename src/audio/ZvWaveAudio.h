#pragma once

// The wave device layer: the small API through which the engine records and plays.
//
// Devices are opened without any notification: the caller hands over buffers described by a
// ZvWaveHeader and learns that the device has finished with one by polling the header's flags
// word (kHeaderDone). The backend's own thread (a PortAudio callback, or the virtual device's
// clock) is the only other party that touches a queued header; it copies samples and publishes
// the flags with release stores, so an acquire load of the flags that shows kHeaderDone also
// shows the samples and bytesRecorded. WaitForDeviceActivity lets a polling loop sleep until
// some header changes instead of spinning.
//
// Every call answers one of the result codes below. All calls are meant for one thread (the
// engine's); only the flags word is shared with the backend.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zvaudio {

// Result codes. The numbers are fixed: messages and settings written by the engine show them.
enum Result : int {
    kOk = 0,
    kError = 1,         // unspecified failure; LastSystemError and LastErrorSource say more
    kBadDeviceId = 2,   // no such device
    kNotEnabled = 3,    // the driver failed to start
    kAllocated = 4,     // the device is already open and cannot be shared
    kInvalidHandle = 5, // the handle names no open device
    kNoDriver = 6,      // the sound system is not available at all
    kNoMemory = 7,
    kNotSupported = 8,
    kBadErrorNumber = 9,
    kInvalidFlag = 10,
    kInvalidParameter = 11, // a missing header or data, or a malformed device setting
    kBadFormat = 32,        // the device cannot do this format
    kStillPlaying = 33,     // buffers are still queued
    kUnprepared = 34,       // the header was not prepared for this device
};

// The words a message shows for a result code ("Unknown MM Error!" for codes without one).
const char* ResultText(int rc);

// The header's flags word.
inline constexpr std::uint32_t kHeaderDone = 1;     // the device has finished with the buffer
inline constexpr std::uint32_t kHeaderPrepared = 2; // prepared for a device
inline constexpr std::uint32_t kHeaderInQueue = 16; // handed over and not yet finished

// One buffer exchanged with a device. The caller owns the header and the data; while the
// header is queued (kHeaderInQueue) neither may be changed, moved or freed.
struct ZvWaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;  // bytes to play, or room to record into
    std::uint32_t bytesRecorded = 0; // input: bytes the device filled in
    std::uintptr_t user = 0;         // for the caller; the layer never reads it
    std::atomic<std::uint32_t> flags{0};

    // The layer's own bookkeeping while the header is prepared or queued.
    struct LayerState {
        ZvWaveHeader* next = nullptr;
        std::uint32_t position = 0; // bytes served so far
        std::uint32_t owner = 0;    // the device it was prepared for
        std::uint64_t sequence = 0; // how many buffers the device had been given, this one included
    } layer;

    ZvWaveHeader() = default;
    ZvWaveHeader(const ZvWaveHeader&) = delete;
    ZvWaveHeader& operator=(const ZvWaveHeader&) = delete;
};

// The wave format: PCM only. Devices open 16-bit samples, 1 or 2 channels, at 11025, 22050,
// 32000, 44100 or 48000 samples per second; any other format answers kBadFormat.
inline constexpr std::uint16_t kFormatPcm = 1;
struct ZvWaveFormat {
    std::uint16_t formatTag = kFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 32000;
    std::uint32_t avgBytesPerSec = 128000; // blockAlign x samplesPerSec
    std::uint16_t blockAlign = 4;          // channels x bitsPerSample / 8
    std::uint16_t bitsPerSample = 16;
};
ZvWaveFormat Pcm16Format(int channels, int samplesPerSec);
bool IsSupportedFormat(const ZvWaveFormat& format);

// The standard formats a device reports: rate (1 = 11.025, 2 = 22.05, 4 = 44.1 kHz),
// mono or stereo, 8 or 16 bit.
inline constexpr std::uint32_t kFormat1M08 = 0x1, kFormat1S08 = 0x2, kFormat1M16 = 0x4,
                               kFormat1S16 = 0x8, kFormat2M08 = 0x10, kFormat2S08 = 0x20,
                               kFormat2M16 = 0x40, kFormat2S16 = 0x80, kFormat4M08 = 0x100,
                               kFormat4S08 = 0x200, kFormat4M16 = 0x400, kFormat4S16 = 0x800,
                               kFormat48M08 = 0x1000, kFormat48S08 = 0x2000, kFormat48M16 = 0x4000,
                               kFormat48S16 = 0x8000;
// The rates that have standard-format flags, which a device's capabilities are asked at.
inline constexpr int kFlaggedRates[] = {11025, 22050, 44100, 48000};
// The flag of one standard format, 0 for a rate or width that has none (32000 Hz, 24 bit).
std::uint32_t StandardFormatFlag(int samplesPerSec, int channels, int bitsPerSample);

inline constexpr std::size_t kDeviceNameLength = 32; // characters, longer names are cut

struct ZvWaveInCaps {
    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t driverVersion = 0;
    std::string name;            // UTF-8, at most kDeviceNameLength characters
    std::uint32_t formats = 0;   // standard-format flags
    std::uint16_t channels = 0;  // 1 or 2
    std::uint32_t fixedRate = 0; // the one rate it runs at (a sound server's); 0: any we support
};
struct ZvWaveOutCaps {
    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t driverVersion = 0;
    std::string name;
    std::uint32_t formats = 0;
    std::uint16_t channels = 0;
    std::uint32_t support = 0; // optional features (none of ours has any)
    std::uint32_t fixedRate = 0;
};

// Device -1 is the backend's default device; 0 .. count - 1 are the listed ones.
inline constexpr int kDefaultDevice = -1;

int WaveInGetNumDevs();
int WaveOutGetNumDevs();
int WaveInGetDevCaps(int deviceId, ZvWaveInCaps& caps);
int WaveOutGetDevCaps(int deviceId, ZvWaveOutCaps& caps);
// The listed device that kDefaultDevice stands for, or -1 when there is none.
int WaveInDefaultDevice();
int WaveOutDefaultDevice();
// The one rate a device runs at when it cannot run at another (a sound server's), or 0 when it
// takes every rate we support, or cannot be asked.
int WaveInFixedRate(int deviceId);
int WaveOutFixedRate(int deviceId);

// Handles name one open device; a closed handle stays invalid (kInvalidHandle) for good.
struct ZvWaveInHandle {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};
struct ZvWaveOutHandle {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Output. Written buffers play in the order written and are marked done once the device has
// taken their samples. A paused device keeps what it is given until WaveOutRestart. Reset
// ends playback at once, returns every queued buffer done and leaves the device unpaused.
int WaveOutOpen(ZvWaveOutHandle& handle, int deviceId, const ZvWaveFormat& format);
int WaveOutPrepareHeader(ZvWaveOutHandle handle, ZvWaveHeader* header);
int WaveOutUnprepareHeader(ZvWaveOutHandle handle, ZvWaveHeader* header);
int WaveOutWrite(ZvWaveOutHandle handle, ZvWaveHeader* header);
int WaveOutPause(ZvWaveOutHandle handle);
int WaveOutRestart(ZvWaveOutHandle handle);
int WaveOutReset(ZvWaveOutHandle handle);
int WaveOutClose(ZvWaveOutHandle handle);

// Input. Added buffers wait until WaveInStart and fill in the order added. Stop returns the
// buffer being filled, if it holds anything, with the bytes recorded so far; the others stay
// queued for the next start. Reset stops and returns every queued buffer done.
int WaveInOpen(ZvWaveInHandle& handle, int deviceId, const ZvWaveFormat& format);
int WaveInPrepareHeader(ZvWaveInHandle handle, ZvWaveHeader* header);
int WaveInUnprepareHeader(ZvWaveInHandle handle, ZvWaveHeader* header);
int WaveInAddBuffer(ZvWaveInHandle handle, ZvWaveHeader* header);
int WaveInStart(ZvWaveInHandle handle);
int WaveInStop(ZvWaveInHandle handle);
int WaveInReset(ZvWaveInHandle handle);
int WaveInClose(ZvWaveInHandle handle);

// What an open device lost since it was opened. Input: samples that arrived while no buffer
// was queued to take them (overruns). Output: time the device had to fill because nothing was
// queued, counted once samples come again, so running dry at the end of playback is none
// (underruns). Losses the layer saw itself and those the sound system reported count alike; a
// dropout is one unbroken stretch of them.
// A sound server that runs the device inside its own cycles may drop whole cycles (an xrun:
// some client, this one or another, did not finish in time); what passed through the server
// then may be damaged even though the device itself missed nothing. Those are counted apart,
// each as one cycle's worth of frames.
struct ZvWaveDropouts {
    std::uint64_t count = 0;        // stretches
    std::uint64_t frames = 0;       // frames lost (input) or filled with silence (output)
    std::uint64_t serverCycles = 0; // cycles the sound server dropped while the device ran
    std::uint64_t serverFrames = 0; // the frames those cycles held
    bool serverRealtime = false;    // the server runs its cycles with realtime priority
};
int WaveInGetDropouts(ZvWaveInHandle handle, ZvWaveDropouts& dropouts);
int WaveOutGetDropouts(ZvWaveOutHandle handle, ZvWaveDropouts& dropouts);

// What the most recent call of this thread met when it failed: the system's error number
// (errno, or the host sound system's code) and a text naming the part that failed. Both are
// cleared by every call that succeeds.
int LastSystemError();
std::string LastErrorSource();

// Waits until some header of an open device has changed since the last wait, or until
// timeoutMs have passed (0: just looks). True when there was a change.
bool WaitForDeviceActivity(int timeoutMs);
// A descriptor that is readable while a change is pending, for an event loop; the loop calls
// WaitForDeviceActivity(0) to take the change.
int DeviceActivityDescriptor();

// The round trip the sound server reports for a pair of its devices, in frames at its rate:
// the capture latency of what feeds the input plus the playback latency of what the output
// feeds. Empty when the devices are not a sound server's, or its ports are not connected.
std::optional<int> ReportedRoundTripFrames(int inId, int outId);

// Where the JACK devices keep, between runs, the connections a user made to their ports (the
// program's settings store): `load` answers the text kept (empty optional when nothing ever
// was), `save` keeps a new one. Both run on the thread that opens and closes devices.
struct ZvConnectionMemory {
    std::function<std::optional<std::string>()> load;
    std::function<void(const std::string&)> save;
};
void SetConnectionMemory(ZvConnectionMemory memory);

// Backends: "jack" (a JACK server's ports, through a client of our own), "portaudio" (ALSA,
// OSS and JACK through PortAudio), "virtual" (built-in test devices) and "default": the JACK
// server's devices when one runs, and PortAudio's ALSA and OSS devices; the JACK device is then
// the default one. The name given on the command line wins over TAVELOLITE_AUDIO; empty means
// none was given.
std::string ChooseBackendName(const std::string& commandLineChoice);
bool IsBackendName(const std::string& name);
// Switches to the named backend. Refused (false, with the reason) for an unknown name or
// while any device is open. Without a call, the first use takes ChooseBackendName("").
bool SelectBackend(const std::string& name, std::string* why = nullptr);
std::string BackendName();
// Closes whatever is still open and releases the sound system. Runs at exit by itself.
void Shutdown();

} // namespace zvaudio
