/*
 * Reads and writes the settings as text in a QSettings INI file, and turns that text into checked
 * numbers and switches. Each access makes its own QSettings after looking at what stands at the
 * path, so no store object is kept between calls. One table of rules serves two users: validation
 * writes the repair values back, while a starting pass only uses them in place of invalid text.
 */
#include "startup/ZvSettings.h"

#include "storage/WaveFileHeader.h"
#include "storage/ZvFileChecks.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Where QSettings keeps the store (IniFormat, user scope): worked out without it, since
// QSettings opens the file as soon as it is made.
std::string ConfigHome() {
    // Only an absolute path counts; an empty or relative one is passed over for the folder under
    // HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

bool StoreUsable() {
    return !IsNonRegularFile(SettingsFilePath());
}

QSettings Store() {
    // The organisation and application names become the folder and the file name. They must stay
    // in step with SettingsFilePath(), since the checks look at that path while QSettings works
    // out its own.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TaveloLite"),
                     QStringLiteral("TaveloLite"));
}

// QSettings reads the slash as the group separator, so a slash inside a key would make a deeper
// group; callers with free text in their keys have to escape it.
QString KeyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section + "/" + key);
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Writes one change and answers whether it reached the file.
template <typename Change> bool Write(Change change) {
    if (!StoreUsable() || IsReadOnlyFile(SettingsFilePath())) return false;
    QSettings s = Store();
    change(s);
    // The change so far is only in memory. sync() writes it out, and only after that can status()
    // tell whether the write failed.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace

std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
    if (!StoreUsable()) return defaultValue;
    const QVariant v = Store().value(KeyOf(section, key));
    // Only an absent key gives the default; one stored with empty text comes back empty.
    if (!v.isValid()) return defaultValue;
    // A value the INI syntax split at commas comes back as a list; it was one text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", ")).toStdString();
    return v.toString().toStdString();
}

bool SaveSetting(const std::string& section, const std::string& key, const std::string& value) {
    return Write(
        [&](QSettings& s) { s.setValue(KeyOf(section, key), QString::fromStdString(value)); });
}

bool DeleteSetting(const std::string& section, const std::string& key) {
    return Write([&](QSettings& s) { s.remove(KeyOf(section, key)); });
}

bool GetSwitchSetting(const std::string& section, const std::string& key, bool defaultValue) {
    std::string v = Trim(GetSetting(section, key, ""));
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold. " TRUE " reads as true, while "1" or "yes" gives the default.
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "true") return true;
    if (v == "false") return false;
    return defaultValue;
}

void SaveSwitchSetting(const std::string& section, const std::string& key, bool value) {
    SaveSetting(section, key, value ? "True" : "False");
}

std::string SettingsFilePath() {
    return ConfigHome() + "/TaveloLite/TaveloLite.ini";
}

std::string SettingsStoreProblem() {
    if (StoreUsable()) return {};
    return "The settings file (" + SettingsFilePath() + ") is not a regular file.";
}

std::optional<long long> ParseWholeNumber(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    // from_chars takes a leading minus but no plus, so a plus is stepped over here.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    long long value = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // The number must reach the end of the text: "12 Hz" and "3.5" are refused, as is a value too
    // large for long long.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<float> ParseSingle(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    float value = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // from_chars also accepts "inf" and "nan", so these need a refusal of their own.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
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
    // An absent entry and a stored "No" both count as a first run, and the defaults then overwrite
    // whatever those entries hold. Any other text leaves the store alone.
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

namespace {

// The rules of ValidateSettings, in the order it checks them: the value read when absent, what
// is valid, and the repair value.
struct Rule {
    const char* section;
    const char* key;
    // Must pass the rule itself, or a setting that was never stored would be reported as invalid.
    const char* absent;
    bool (*valid)(const std::string&);
    // Must be valid as well: ReadPassSettings parses it and uses the result without a further
    // check.
    const char* repair;
};

bool WholeIn(const std::string& v, long long lo, long long hi) {
    const auto n = ParseWholeNumber(v);
    return n && *n >= lo && *n <= hi;
}

// The order here is the order of the reported repairs. For NoOfBuffers the range test comes first,
// so the parsed number is there when its evenness is tested: 8 passes, 7 is repaired to 8.
const Rule kRules[] = {
    // The lower bound is compared in single precision, so a stored "0.1" is valid.
    {"Performance", "TimeSlice", "2",
     [](const std::string& v) {
         const auto f = ParseSingle(v);
         return f && *f >= 0.1f && *f <= 16.0f;
     },
     "2"},
    {"Defaults", "NoOfTracks", "4", [](const std::string& v) { return WholeIn(v, 1, 4); }, "4"},
    {"Performance", "NoOfBuffers", "8",
     [](const std::string& v) { return WholeIn(v, 2, 32) && *ParseWholeNumber(v) % 2 == 0; }, "8"},
    {"Defaults", "SampleRate", "32000",
     [](const std::string& v) {
         const auto n = ParseWholeNumber(v);
         // A stored "48000" is a whole number but none of these four, so it is repaired to 32000.
         return n && (*n == 11025 || *n == 22050 || *n == 32000 || *n == 44100);
     },
     "32000"},
    {"Performance", "BlockSize", "2", [](const std::string& v) { return WholeIn(v, 1, 8); }, "2"},
    {"General", "RecordDelay", "10", [](const std::string& v) { return WholeIn(v, 1, 240); }, "10"},
};

// The key alone finds the rule, so keys must stay unique across sections. An unknown key is a
// mistake in the program, not in the store, and ends it.
const Rule& RuleFor(const char* key) {
    for (const Rule& r : kRules)
        if (std::string(r.key) == key) return r;
    std::abort();
}

// What a pass reads: the pass's own default when absent, the repair value when invalid.
std::string PassValue(const char* key, const char* passDefault) {
    // Nothing is written here. For TimeSlice an absent entry gives the pass its 0.25, though the
    // rule's own absent value is 2; a stored "99" gives the repair value 2.
    const Rule& r = RuleFor(key);
    const std::string v = GetSetting(r.section, r.key, passDefault);
    return r.valid(v) ? v : r.repair;
}

} // namespace

ZvSettingsCheck CheckAndRepairSettings() {
    ZvSettingsCheck check;
    for (const Rule& r : kRules) {
        const std::string v = GetSetting(r.section, r.key, r.absent);
        if (r.valid(v)) continue;
        check.repaired.push_back({r.section, r.key, v, r.repair});
        // A failed save does not end the loop, so the remaining settings are still checked and
        // listed.
        if (!SaveSetting(r.section, r.key, r.repair)) check.saved = false;
    }
    return check;
}

bool ValidateSettings() {
    return CheckAndRepairSettings().ok();
}

std::string SettingsRepairMessage(const ZvSettingsCheck& check) {
    if (check.ok()) return {};
    if (check.saved)
        return "An invalid registry entry was detected, and has been reset. Press OK to continue.";
    return "An invalid registry entry was detected. The settings file (" + SettingsFilePath() +
           ") cannot be written, so it keeps the invalid entry; a valid value is used instead for "
           "now. Press "
           "OK to continue.";
}

ZvPassSettings ReadPassSettings() {
    ZvPassSettings s;
    // These results are used without a test because PassValue returns only text its rule accepts
    // or the repair value. A looser rule or a default that does not parse would break that.
    s.TimeSlice = *ParseSingle(PassValue("TimeSlice", "0.25"));
    s.NoOfBuffers = static_cast<int>(*ParseWholeNumber(PassValue("NoOfBuffers", "8")));
    s.BlockSize = static_cast<int>(*ParseWholeNumber(PassValue("BlockSize", "1")));
    s.WindowsFileBuffering = GetSwitchSetting("Performance", "WindowsFileBuffering", false);
    return s;
}

int StoredDefaultSampleRate() {
    const auto v = ParseWholeNumber(GetSetting("Defaults", "SampleRate", "32000"));
    // Falls back without repairing the store, and asks the recording format which rates are
    // allowed rather than the rule table.
    return v && IsAllowedSampleRate(*v) ? static_cast<int>(*v) : 32000;
}
