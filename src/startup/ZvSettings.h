#pragma once

// The per-user settings store: text values by section and key under the application title,
// kept in $XDG_CONFIG_HOME/TaveloLite/TaveloLite.ini. Numbers are decimal text, switches the
// words True and False.

#include <optional>
#include <string>

std::string GetSetting(const std::string& section, const std::string& key, const std::string& defaultValue);
void SaveSetting(const std::string& section, const std::string& key, const std::string& value);
void DeleteSetting(const std::string& section, const std::string& key);
// A switch that holds neither True nor False reads as its default.
bool GetSwitchSetting(const std::string& section, const std::string& key, bool defaultValue);
void SaveSwitchSetting(const std::string& section, const std::string& key, bool value);
// The file the store lives in (for messages and tests).
std::string SettingsFilePath();

// Strict readings of stored text: surrounding spaces are allowed, anything else that is not
// the number is not a number.
std::optional<long long> ParseWholeNumber(const std::string& text);
std::optional<float> ParseSingle(const std::string& text);

// The per-user data folder that stands for the application directory; recordings/ lives in it.
std::string ApplicationDirectory();

// Writes the defaults of a first run; false when the store was initialised already.
bool FirstRunDefaults();
// Repairs every invalid buffer, default and delay setting; false when it repaired one.
bool ValidateSettings();

// What a recording, playback or edit pass takes from the store at its start.
struct ZvPassSettings {
    float TimeSlice = 0.25f;
    int NoOfBuffers = 8;
    int BlockSize = 1;
    bool WindowsFileBuffering = false;
};
ZvPassSettings ReadPassSettings();
