/*
 * Keeps the program's one shared state object and fills in the sound devices and the user's stored
 * choice of them. Both ways of doing so first give the audio layer its connection memory. A full
 * enumeration then counts and describes the devices before it reads the stored numbers, because
 * the counts decide which numbers are valid; the shorter way skips all of that while both choices
 * are -1.
 */
#include "startup/ZvProgram.h"

#include "startup/ZvSettings.h"

ZvProgram& Program() {
    static ZvProgram program;
    return program;
}

namespace {

// With two devices -1, 0 and 1 are valid; "2" or "abc" is recorded as a repair and gives -1. With
// no devices only -1 passes. A failed save still answers -1 and is noted in check.saved.
int StoredDeviceId(const char* key, int count, ZvSettingsCheck& check) {
    const std::string stored = GetSetting("SoundCard", key, "-1");
    const auto v = ParseWholeNumber(stored);
    if (v && *v >= -1 && *v <= count - 1) return static_cast<int>(*v);
    check.repaired.push_back({"SoundCard", key, stored, "-1"});
    if (!SaveSetting("SoundCard", key, "-1")) check.saved = false;
    return -1;
}

void UseConnectionMemory() {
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
}

} // namespace

ZvSettingsCheck EnumerateWaveDevices() {
    UseConnectionMemory();
    ZvProgram& p = Program();
    p.WaveInDeviceCount = zvaudio::WaveInGetNumDevs();
    p.WaveOutDeviceCount = zvaudio::WaveOutGetNumDevs();
    // Assigning replaces the old entries, so a second enumeration after a change of backend keeps
    // nothing of the first.
    p.WaveInDevices.assign(static_cast<std::size_t>(p.WaveInDeviceCount), {});
    p.WaveOutDevices.assign(static_cast<std::size_t>(p.WaveOutDeviceCount), {});
    for (int n = 0; n < p.WaveInDeviceCount; ++n) zvaudio::WaveInGetDevCaps(n, p.WaveInDevices[n]);
    for (int n = 0; n < p.WaveOutDeviceCount; ++n)
        zvaudio::WaveOutGetDevCaps(n, p.WaveOutDevices[n]);
    ZvSettingsCheck check;
    p.WaveInDeviceId = StoredDeviceId("WaveInDeviceId", p.WaveInDeviceCount, check);
    p.WaveOutDeviceId = StoredDeviceId("WaveOutDeviceId", p.WaveOutDeviceCount, check);
    return check;
}

ZvSettingsCheck TakeStoredDevices() {
    // An absent entry reads as "-1" too, so a fresh store takes the short way. The comparison is
    // of text: " -1" goes through the full enumeration, which parses it to the same choice.
    const bool preferred = GetSetting("SoundCard", "WaveInDeviceId", "-1") == "-1" &&
                           GetSetting("SoundCard", "WaveOutDeviceId", "-1") == "-1";
    if (!preferred) return EnumerateWaveDevices();
    UseConnectionMemory();
    ZvProgram& p = Program();
    p.WaveInDeviceId = p.WaveOutDeviceId = -1;
    return {};
}
