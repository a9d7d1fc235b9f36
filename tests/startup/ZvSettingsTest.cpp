#include "startup/ZvSettings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

class Settings : public testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(SettingsFilePath()); }
    void TearDown() override { std::filesystem::remove(SettingsFilePath()); }
};

} // namespace

TEST_F(Settings, LivesUnderTheConfigHome) {
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), config + "/TaveloLite/TaveloLite.ini");
    const QSettings qt(QSettings::IniFormat, QSettings::UserScope, "TaveloLite", "TaveloLite");
    EXPECT_EQ(SettingsFilePath(), qt.fileName().toStdString()) << "where Qt keeps it";
    EXPECT_EQ(ApplicationDirectory(), std::string(std::getenv("XDG_DATA_HOME")) + "/TaveloLite");
}

TEST_F(Settings, FirstRunWritesTheDefaultsOnce) {
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", "absent"), "absent");
    ASSERT_TRUE(FirstRunDefaults());
    const struct {
        const char *section, *key, *value;
    } expected[] = {
        {"Options", "Initialise", "Yes"},        {"SoundCard", "WaveInDeviceId", "-1"},
        {"SoundCard", "WaveOutDeviceId", "-1"},  {"Defaults", "NoOfTracks", "3"},
        {"General", "RecordDelay", "10"},        {"Defaults", "SampleRate", "32000"},
        {"Current", "DelayedRecording", "True"}, {"Current", "SafeRecord", "True"},
        {"Current", "PlaybackMeters", "True"},   {"Performance", "NoOfBuffers", "8"},
        {"Performance", "TimeSlice", "2"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(GetSetting(e.section, e.key, "absent"), e.value) << e.section << "/" << e.key;
    EXPECT_EQ(GetSetting("Current", "Directory", ""), ApplicationDirectory());
    EXPECT_EQ(GetSetting("Performance", "BlockSize", "absent"), "absent");

    SaveSetting("Defaults", "NoOfTracks", "2");
    EXPECT_FALSE(FirstRunDefaults());
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), "2") << "a second start writes nothing";

    DeleteSetting("Options", "Initialise");
    EXPECT_TRUE(FirstRunDefaults()) << "deleting the mark brings the defaults back";
    EXPECT_EQ(GetSetting("Defaults", "NoOfTracks", ""), "3");
}

TEST_F(Settings, ValidationRepairsWhatIsOutOfRangeOrNotANumber) {
    struct Case {
        const char *section, *key, *stored, *repaired; // repaired nullptr: valid, left alone
    };
    const Case cases[] = {
        {"Performance", "TimeSlice", "0.05", "2"},
        {"Performance", "TimeSlice", "20", "2"},
        {"Performance", "TimeSlice", "0.1", nullptr},
        {"Performance", "TimeSlice", "16", nullptr},
        {"Performance", "TimeSlice", "fast", "2"},
        {"Performance", "TimeSlice", "", "2"},
        {"Defaults", "NoOfTracks", "0", "4"},
        {"Defaults", "NoOfTracks", "4", nullptr},
        {"Defaults", "NoOfTracks", "3.5", "4"},
        {"Performance", "NoOfBuffers", "7", "8"},
        {"Performance", "NoOfBuffers", "32", nullptr},
        {"Performance", "NoOfBuffers", "34", "8"},
        {"Performance", "NoOfBuffers", "eight", "8"},
        {"Defaults", "SampleRate", "96000", "32000"},
        {"Defaults", "SampleRate", "48000", nullptr},
        {"Defaults", "SampleRate", "11025", nullptr},
        {"Performance", "BlockSize", "9", "2"},
        {"Performance", "BlockSize", " 3 ", nullptr},
        {"General", "RecordDelay", "0", "10"},
        {"General", "RecordDelay", "240", nullptr},
        {"General", "RecordDelay", "1e2", "10"},
        // Time slices no pass can keep real time with, or hold in memory.
        {"Performance", "TimeSlice", "1e6", "2"},
        {"Performance", "TimeSlice", "1e5", "2"},
        {"Performance", "TimeSlice", "0", "2"},
        {"Performance", "TimeSlice", "-1", "2"},
        {"Performance", "TimeSlice", "0.001", "2"},
        {"Performance", "TimeSlice", "1e-30", "2"},
        {"Performance", "TimeSlice", "1e30", "2"},
        {"Performance", "TimeSlice", "nan", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.section << "/" << c.key << " = \"" << c.stored << "\"");
        std::filesystem::remove(SettingsFilePath());
        SaveSetting(c.section, c.key, c.stored);
        EXPECT_EQ(ValidateSettings(), c.repaired == nullptr);
        EXPECT_EQ(GetSetting(c.section, c.key, "absent"), c.repaired ? c.repaired : c.stored);
    }

    // Absent values are valid and stay absent; several bad values are all repaired in one call.
    std::filesystem::remove(SettingsFilePath());
    EXPECT_TRUE(ValidateSettings());
    EXPECT_EQ(GetSetting("Performance", "BlockSize", "absent"), "absent");
    SaveSetting("Performance", "TimeSlice", "99");
    SaveSetting("General", "RecordDelay", "-4");
    EXPECT_FALSE(ValidateSettings());
    EXPECT_EQ(GetSetting("Performance", "TimeSlice", ""), "2");
    EXPECT_EQ(GetSetting("General", "RecordDelay", ""), "10");
    EXPECT_TRUE(ValidateSettings());
}

TEST_F(Settings, SwitchesAndPassSettings) {
    SaveSetting("Current", "SafeRecord", "False");
    SaveSetting("Current", "DelayedRecording", "maybe");
    SaveSetting("Current", "PlaybackMeters", "true");
    EXPECT_FALSE(GetSwitchSetting("Current", "SafeRecord", true));
    EXPECT_TRUE(GetSwitchSetting("Current", "DelayedRecording", true))
        << "neither True nor False: the default";
    EXPECT_FALSE(GetSwitchSetting("Current", "DelayedRecording", false));
    EXPECT_TRUE(GetSwitchSetting("Current", "PlaybackMeters", false));

    // Texts with commas and other INI-special characters come back as written.
    SaveSetting("Wavefile", "Current", "/home/me/Songs, old/take;1=a.zvw");
    EXPECT_EQ(GetSetting("Wavefile", "Current", ""), "/home/me/Songs, old/take;1=a.zvw");

    ZvPassSettings s = ReadPassSettings();
    EXPECT_FLOAT_EQ(s.TimeSlice, 0.25f);
    EXPECT_EQ(s.NoOfBuffers, 8);
    EXPECT_EQ(s.BlockSize, 1) << "absent BlockSize: passes use 1";
    EXPECT_FALSE(s.WindowsFileBuffering);
    SaveSetting("Performance", "TimeSlice", "2");
    SaveSetting("Performance", "BlockSize", "4");
    SaveSwitchSetting("Performance", "WindowsFileBuffering", true);
    s = ReadPassSettings();
    EXPECT_FLOAT_EQ(s.TimeSlice, 2.0f);
    EXPECT_EQ(s.BlockSize, 4);
    EXPECT_TRUE(s.WindowsFileBuffering);
}

TEST_F(Settings, APassReadsOnlyValidValuesWhateverTheStoreHolds) {
    // Without a validation first: the values a pass gets are valid on every path.
    SaveSetting("Performance", "TimeSlice", "1e6");
    SaveSetting("Performance", "NoOfBuffers", "7");
    SaveSetting("Performance", "BlockSize", "-3");
    const ZvPassSettings s = ReadPassSettings();
    EXPECT_FLOAT_EQ(s.TimeSlice, 2.0f) << "the repair value";
    EXPECT_EQ(s.NoOfBuffers, 8);
    EXPECT_EQ(s.BlockSize, 2);
    EXPECT_EQ(GetSetting("Performance", "TimeSlice", ""), "1e6") << "reading repairs nothing";
}

TEST_F(Settings, AStoreThatCannotBeWrittenIsSaidSoAndLeftAsItIs) {
    SaveSetting("Performance", "TimeSlice", "0.001");
    SaveSetting("General", "RecordDelay", "0");
    const std::string path = SettingsFilePath();
    std::ifstream in(path);
    const std::string before((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    chmod(path.c_str(), 0444);

    const ZvSettingsCheck check = CheckAndRepairSettings();
    ASSERT_EQ(check.repaired.size(), 2u);
    EXPECT_EQ(check.repaired[0].key, "TimeSlice");
    EXPECT_EQ(check.repaired[0].stored, "0.001");
    EXPECT_EQ(check.repaired[0].repair, "2");
    EXPECT_FALSE(check.saved);
    EXPECT_NE(SettingsRepairMessage(check).find("cannot be written"), std::string::npos);
    EXPECT_EQ(SettingsRepairMessage(check).find("has been reset"), std::string::npos);
    EXPECT_FALSE(SaveSetting("Current", "SafeRecord", "False"));
    std::ifstream again(path);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
        before);
    EXPECT_FLOAT_EQ(ReadPassSettings().TimeSlice, 2.0f);

    chmod(path.c_str(), 0644);
    const ZvSettingsCheck repaired = CheckAndRepairSettings();
    EXPECT_TRUE(repaired.saved);
    EXPECT_EQ(SettingsRepairMessage(repaired),
              "An invalid registry entry was detected, and has been reset. Press OK to continue.");
    EXPECT_TRUE(ValidateSettings());
}

TEST_F(Settings, AFifoInPlaceOfTheStoreIsNeverOpened) {
    const std::string path = SettingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetSetting("Performance", "TimeSlice", "absent"), "absent");
    EXPECT_FALSE(SaveSetting("Performance", "TimeSlice", "2"));
    EXPECT_TRUE(ValidateSettings()) << "nothing read, nothing invalid";
    EXPECT_FLOAT_EQ(ReadPassSettings().TimeSlice, 0.25f);
    EXPECT_EQ(SettingsStoreProblem(), "The settings file (" + path + ") is not a regular file.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}
