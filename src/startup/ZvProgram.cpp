#include "startup/ZvProgram.h"

#include "startup/ZvSettings.h"

ZvProgram& Program() {
    static ZvProgram program;
    return program;
}

namespace {

int StoredDeviceId(const char* key, int count) {
    const auto v = ParseWholeNumber(GetSetting("SoundCard", key, "-1"));
    if (v && *v >= -1 && *v <= count - 1) return static_cast<int>(*v);
    SaveSetting("SoundCard", key, "-1");
    return -1;
}

} // namespace

void EnumerateWaveDevices() {
    // The connections a user makes to the JACK client's ports outlive the run. "-" stands for
    // nothing kept yet (then the ports go to the server's physical ones); a text without
    // connections is a choice too.
    zvaudio::SetConnectionMemory(
        {[]() -> std::optional<std::string> {
             const std::string kept = GetSetting("SoundCard", "JackConnections", "-");
             if (kept == "-") return std::nullopt;
             return kept;
         },
         [](const std::string& text) { SaveSetting("SoundCard", "JackConnections", text); }});
    ZvProgram& p = Program();
    p.WaveInDeviceCount = zvaudio::WaveInGetNumDevs();
    p.WaveOutDeviceCount = zvaudio::WaveOutGetNumDevs();
    p.WaveInDevices.assign(static_cast<std::size_t>(p.WaveInDeviceCount), {});
    p.WaveOutDevices.assign(static_cast<std::size_t>(p.WaveOutDeviceCount), {});
    for (int n = 0; n < p.WaveInDeviceCount; ++n) zvaudio::WaveInGetDevCaps(n, p.WaveInDevices[n]);
    for (int n = 0; n < p.WaveOutDeviceCount; ++n) zvaudio::WaveOutGetDevCaps(n, p.WaveOutDevices[n]);
    p.WaveInDeviceId = StoredDeviceId("WaveInDeviceId", p.WaveInDeviceCount);
    p.WaveOutDeviceId = StoredDeviceId("WaveOutDeviceId", p.WaveOutDeviceCount);
}
