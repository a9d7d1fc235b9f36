// devices: the sound devices of each direction and the standard formats each can do.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "audio/ZvWaveAudio.h"
#include "engine/ZvWaveMultitrack.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

namespace zvcli {

namespace {

// Prints a report on standard output: the input devices, the output devices, then whether the
// chosen pair can run, alone and together. RunDevices selects the audio system first, because the
// backend name, the device counts and the check all depend on it. ListDevices serves both
// directions and hands each device's format mask to FormatList, which turns it into text.
// DeclareDevices only sets up the options and returns the function that does the work later.
std::string FormatList(std::uint32_t formats, int channels, int bits) {
    std::string out;
    for (const auto& [rate, text] : {std::pair{11025, "11.025 kHz"}, std::pair{22050, "22.05 kHz"},
                                     std::pair{44100, "44.1 kHz"}, std::pair{48000, "48 kHz"}}) {
        if (!(formats & zvaudio::StandardFormatFlag(rate, channels, bits))) continue;
        // The separator goes in only once something is listed: 44100 and 48000 give "44.1 kHz, 48
        // kHz".
        out += (out.empty() ? "" : ", ") + std::string(text);
    }
    return out.empty() ? "none" : out;
}

// Callers name Caps explicitly, and getCaps must take that same type; it needs name, channels,
// formats and fixedRate.
template <typename Caps>
void ListDevices(std::ostream& out, const char* title, int count, int defaultDevice,
                 int (*getCaps)(int, Caps&)) {
    out << title << ": " << count << "\n";
    for (int id = 0; id < count; ++id) {
        Caps caps;
        const int rc = getCaps(id, caps);
        out << "  " << id << ": ";
        // A device that fails to answer keeps its number and shows the reason, and the listing
        // goes on with the next one.
        if (rc != zvaudio::kOk) {
            out << "(cannot be asked: " << zvaudio::ResultText(rc) << ")\n";
            continue;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%03X", static_cast<unsigned>(caps.formats));
        out << caps.name << (id == defaultDevice ? "  (default)" : "") << "\n"
            << "     channels: " << caps.channels << ", formats: " << hex << "\n";
        // Zero means the device is not tied to one rate, so no line is printed.
        if (caps.fixedRate != 0)
            out << "     runs at " << caps.fixedRate << " Hz only (the sound server's rate)\n";
        for (int ch : {1, 2})
            for (int bits : {8, 16})
                out << "     " << (ch == 1 ? "mono" : "stereo") << " " << bits
                    << " bit: " << FormatList(caps.formats, ch, bits) << "\n";
    }
}

int RunDevices(const DeviceOptions& o, Context& ctx) {
    SelectAudio(o, ctx.host);

    std::cout << "Sound devices: " << zvaudio::BackendName() << "\n";
    ListDevices<zvaudio::ZvWaveInCaps>(std::cout, "Input devices", zvaudio::WaveInGetNumDevs(),
                                       zvaudio::WaveInDefaultDevice(), zvaudio::WaveInGetDevCaps);
    ListDevices<zvaudio::ZvWaveOutCaps>(std::cout, "Output devices", zvaudio::WaveOutGetNumDevs(),
                                        zvaudio::WaveOutDefaultDevice(),
                                        zvaudio::WaveOutGetDevCaps);

    // The check the recorder makes at start-up, on the chosen pair.
    ZvWaveMultitrack engine(&ctx.host);
    engine.setWaveInDeviceId(InputDevice(o));
    engine.setWaveOutDeviceId(OutputDevice(o));
    ZvDeviceCheckResults r;
    engine.CheckFullDuplex(nullptr, r);
    auto word = [](bool ok) { return ok ? "usable" : "not usable"; };
    std::cout << "Device check (input " << engine.WaveInDeviceId() << ", output "
              << engine.WaveOutDeviceId() << ") at " << r.SampleRate << " Hz"
              << (r.ServerRate ? ", the sound server's rate" : "") << ":\n"
              << "  Input: " << word(r.InputUsable) << "\n"
              << "  Output: " << word(r.OutputUsable) << "\n"
              << "  Full duplex: " << word(r.FullDuplexUsable) << "\n";
    // An unusable device is a finding of the report, not a failure of the command.
    return kDone;
}

} // namespace

CommandRun DeclareDevices(CLI::App& cmd) {
    // Shared ownership keeps the options alive in the returned function after this one has
    // returned.
    auto o = std::make_shared<DeviceOptions>();
    AddDeviceOptions(cmd, *o);
    return [o](Context& ctx) { return RunDevices(*o, ctx); };
}

} // namespace zvcli
