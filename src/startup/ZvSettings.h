#pragma once

// The per-user settings store: text values by section and key under the application title,
// kept in $XDG_CONFIG_HOME/TaveloLite/TaveloLite.ini. Numbers are decimal text, switches the
// words True and False.

#include <optional>
#include <string>
#include <vector>

// Only a regular file is a settings store. When something else stands in its place (a fifo, a
// folder), nothing opens it: reading gives the defaults, writing fails, and
// SettingsStoreProblem() says so. A store nobody may write (no write permission bits) is never
// written, even by a program that could.
std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue);
// False when the value did not reach the store.
bool SaveSetting(const std::string& section, const std::string& key, const std::string& value);
bool DeleteSetting(const std::string& section, const std::string& key);
// A switch that holds neither True nor False reads as its default.
bool GetSwitchSetting(const std::string& section, const std::string& key, bool defaultValue);
void SaveSwitchSetting(const std::string& section, const std::string& key, bool value);
// The file the store lives in (for messages and tests).
std::string SettingsFilePath();
// Why the store cannot be used at all, as a sentence ("The settings file (...) is not a
// regular file."); empty when it can.
std::string SettingsStoreProblem();

// Strict readings of stored text: surrounding spaces are allowed, anything else that is not
// the number is not a number.
std::optional<long long> ParseWholeNumber(const std::string& text);
std::optional<float> ParseSingle(const std::string& text);

// The per-user data folder that stands for the application directory; recordings/ lives in it.
std::string ApplicationDirectory();

// Writes the defaults of a first run; false when the store was initialised already.
bool FirstRunDefaults();
// One stored value the validation found invalid.
struct ZvSettingRepair {
    std::string section, key;
    std::string stored; // what the store held
    std::string repair; // what it holds now, or what is used instead when it could not be saved
};

// What the validation of the buffer, default and delay settings found and did.
struct ZvSettingsCheck {
    std::vector<ZvSettingRepair> repaired; // in the order checked
    bool saved = true;                     // every repair reached the store
    bool ok() const { return repaired.empty(); }
};

// Checks every buffer, default and delay setting and writes the repair value over each invalid
// one.
ZvSettingsCheck CheckAndRepairSettings();
// The same; false when a value was invalid.
bool ValidateSettings();
// What the window shows after a check that found something: the repairs made, or that the
// store could not be written to keep them.
std::string SettingsRepairMessage(const ZvSettingsCheck& check);

// What a recording, playback or edit pass takes from the store at its start. Only valid values
// come out, whatever the store holds: an absent one gives the passes' own default, an invalid
// one the value validation repairs it to.
struct ZvPassSettings {
    float TimeSlice = 0.25f;
    int NoOfBuffers = 8;
    int BlockSize = 1;
    bool WindowsFileBuffering = false;
};
ZvPassSettings ReadPassSettings();
// The rate of new recordings: the stored default when it is one a recording can have, else
// 32000.
int StoredDefaultSampleRate();
