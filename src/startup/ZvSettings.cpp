#include "startup/ZvSettings.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

QSettings Store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TaveloLite"),
                     QStringLiteral("TaveloLite"));
}

QString KeyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section + "/" + key);
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string GetSetting(const std::string& section, const std::string& key, const std::string& defaultValue) {
    const QVariant v = Store().value(KeyOf(section, key));
    if (!v.isValid()) return defaultValue;
    // A value the INI syntax split at commas comes back as a list; it was one text.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", ")).toStdString();
    return v.toString().toStdString();
}

void SaveSetting(const std::string& section, const std::string& key, const std::string& value) {
    QSettings s = Store();
    s.setValue(KeyOf(section, key), QString::fromStdString(value));
    s.sync();
}

void DeleteSetting(const std::string& section, const std::string& key) {
    QSettings s = Store();
    s.remove(KeyOf(section, key));
    s.sync();
}

bool GetSwitchSetting(const std::string& section, const std::string& key, bool defaultValue) {
    std::string v = Trim(GetSetting(section, key, ""));
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "true") return true;
    if (v == "false") return false;
    return defaultValue;
}

void SaveSwitchSetting(const std::string& section, const std::string& key, bool value) {
    SaveSetting(section, key, value ? "True" : "False");
}

std::string SettingsFilePath() { return Store().fileName().toStdString(); }

std::optional<long long> ParseWholeNumber(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    long long value = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<float> ParseSingle(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    float value = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string ApplicationDirectory() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/TaveloLite";
}

bool FirstRunDefaults() {
    if (GetSetting("Options", "Initialise", "No") != "No") return false;
    SaveSetting("Options", "Initialise", "Yes");
    SaveSetting("SoundCard", "WaveInDeviceId", "-1");
    SaveSetting("SoundCard", "WaveOutDeviceId", "-1");
    SaveSetting("Defaults", "NoOfTracks", "3");
    SaveSetting("General", "RecordDelay", "10");
    SaveSetting("Defaults", "SampleRate", "32000");
    SaveSwitchSetting("Current", "DelayedRecording", true);
    SaveSwitchSetting("Current", "SafeRecord", true);
    SaveSwitchSetting("Current", "PlaybackMeters", true);
    SaveSetting("Current", "Directory", ApplicationDirectory());
    SaveSetting("Performance", "NoOfBuffers", "8");
    SaveSetting("Performance", "TimeSlice", "2");
    return true;
}

bool ValidateSettings() {
    bool allValid = true;
    auto check = [&](const char* section, const char* key, const char* defaultValue, auto valid,
                     const char* repair) {
        if (!valid(GetSetting(section, key, defaultValue))) {
            SaveSetting(section, key, repair);
            allValid = false;
        }
    };
    check("Performance", "TimeSlice", "2",
          [](const std::string& v) {
              const auto f = ParseSingle(v);
              return f && *f >= 0.1f && *f <= 16.0f;
          },
          "2");
    check("Defaults", "NoOfTracks", "4",
          [](const std::string& v) {
              const auto n = ParseWholeNumber(v);
              return n && *n >= 1 && *n <= 4;
          },
          "4");
    check("Performance", "NoOfBuffers", "8",
          [](const std::string& v) {
              const auto n = ParseWholeNumber(v);
              return n && *n >= 2 && *n <= 32 && *n % 2 == 0;
          },
          "8");
    check("Defaults", "SampleRate", "32000",
          [](const std::string& v) {
              const auto n = ParseWholeNumber(v);
              return n && (*n == 11025 || *n == 22050 || *n == 32000 || *n == 44100);
          },
          "32000");
    check("Performance", "BlockSize", "2",
          [](const std::string& v) {
              const auto n = ParseWholeNumber(v);
              return n && *n >= 1 && *n <= 8;
          },
          "2");
    check("General", "RecordDelay", "10",
          [](const std::string& v) {
              const auto n = ParseWholeNumber(v);
              return n && *n >= 1 && *n <= 240;
          },
          "10");
    return allValid;
}

ZvPassSettings ReadPassSettings() {
    ZvPassSettings s;
    if (auto v = ParseSingle(GetSetting("Performance", "TimeSlice", "0.25"))) s.TimeSlice = *v;
    if (auto v = ParseWholeNumber(GetSetting("Performance", "NoOfBuffers", "8")))
        s.NoOfBuffers = static_cast<int>(std::clamp<long long>(*v, 2, 32));
    if (auto v = ParseWholeNumber(GetSetting("Performance", "BlockSize", "1")))
        s.BlockSize = static_cast<int>(std::clamp<long long>(*v, 1, 8));
    s.WindowsFileBuffering = GetSwitchSetting("Performance", "WindowsFileBuffering", false);
    return s;
}
