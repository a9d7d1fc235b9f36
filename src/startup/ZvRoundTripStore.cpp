#include "startup/ZvRoundTripStore.h"

#include "audio/ZvWaveAudio.h"
#include "startup/ZvSettings.h"

namespace {

constexpr const char* kSection = "Latency";

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\\')
            out += "%5C";
        else
            out += c;
    }
    return out;
}

// A device's name, or its number when it cannot be asked (the key then still tells pairs apart).
template <typename Caps>
std::string DeviceName(int id, int (*getCaps)(int, Caps&)) {
    Caps caps;
    if (getCaps(id, caps) == zvaudio::kOk) return caps.name;
    return "#" + std::to_string(id);
}

} // namespace

std::string RoundTripKey(const std::string& backend, const std::string& inputName,
                         const std::string& outputName, int rate) {
    return Escaped(backend) + "|" + Escaped(inputName) + "|" + Escaped(outputName) + "|" +
           std::to_string(rate);
}

std::string RoundTripKeyOf(int inId, int outId, int rate) {
    return RoundTripKey(zvaudio::BackendName(),
                        DeviceName<zvaudio::ZvWaveInCaps>(inId, zvaudio::WaveInGetDevCaps),
                        DeviceName<zvaudio::ZvWaveOutCaps>(outId, zvaudio::WaveOutGetDevCaps),
                        rate);
}

bool SaveRoundTrip(int inId, int outId, int rate, int frames) {
    return SaveSetting(kSection, RoundTripKeyOf(inId, outId, rate), std::to_string(frames));
}

ZvRoundTripSetting RoundTripFor(int inId, int outId, int rate, int maxFrames) {
    ZvRoundTripSetting s;
    const std::string key = RoundTripKeyOf(inId, outId, rate);
    const std::string stored = GetSetting(kSection, key, "");
    if (!stored.empty()) {
        const auto frames = ParseWholeNumber(stored);
        if (frames && *frames >= 0 && *frames <= maxFrames) {
            s.source = ZvRoundTripSetting::Source::Measured;
            s.Frames = static_cast<int>(*frames);
            return s;
        }
        s.Problem = "the stored round trip of these devices at " + std::to_string(rate) +
                    " Hz (" + kSection + "/" + key + ") is \"" + stored +
                    "\", which is not a number of frames from 0 to " + std::to_string(maxFrames) +
                    "; it is not used (measure it again with tavelolite latency).";
    }
    // Where nothing valid is stored, a sound server's own report of its round trip would be
    // the next best answer; the device layer does not give one yet.
    return s;
}
