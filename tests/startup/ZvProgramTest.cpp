#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(EnumerateWaveDevices, ListsTheDevicesAndPutsBackStoredNumbersOutOfRange) {
    std::filesystem::remove(SettingsFilePath());
    ASSERT_TRUE(zvaudio::SelectBackend("virtual"));
    struct Case {
        const char* storedIn;
        const char* storedOut;
        int in, out;
    };
    const Case cases[] = {
        {"5", "0", -1, 0}, {"-1", "-2", -1, -1}, {"0", "x", 0, -1}, {nullptr, nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.storedIn ? c.storedIn : "absent") << ", "
                                        << (c.storedOut ? c.storedOut : "absent"));
        std::filesystem::remove(SettingsFilePath());
        if (c.storedIn) SaveSetting("SoundCard", "WaveInDeviceId", c.storedIn);
        if (c.storedOut) SaveSetting("SoundCard", "WaveOutDeviceId", c.storedOut);
        const ZvSettingsCheck check = EnumerateWaveDevices();
        const ZvProgram& p = Program();
        EXPECT_EQ(p.WaveInDeviceCount, 1);
        EXPECT_EQ(p.WaveOutDeviceCount, 1);
        ASSERT_EQ(p.WaveInDevices.size(), 1u);
        EXPECT_EQ(p.WaveInDevices[0].name, "Virtual Input");
        EXPECT_EQ(p.WaveOutDevices[0].name, "Virtual Output");
        EXPECT_EQ(p.WaveInDeviceId, c.in);
        EXPECT_EQ(p.WaveOutDeviceId, c.out);
        // Each repair is answered, for the user to hear of it.
        std::vector<std::string> repaired;
        for (const ZvSettingRepair& r : check.repaired)
            repaired.push_back(r.section + "/" + r.key + " " + r.stored + " -> " + r.repair);
        std::vector<std::string> want;
        if (c.storedIn && c.in == -1 && std::string(c.storedIn) != "-1")
            want.push_back(std::string("SoundCard/WaveInDeviceId ") + c.storedIn + " -> -1");
        if (c.storedOut && c.out == -1 && std::string(c.storedOut) != "-1")
            want.push_back(std::string("SoundCard/WaveOutDeviceId ") + c.storedOut + " -> -1");
        EXPECT_EQ(repaired, want);
        EXPECT_TRUE(check.saved);
        // What was kept stays as stored; what was out of range is stored as -1 now.
        if (c.storedIn) {
            EXPECT_EQ(GetSetting("SoundCard", "WaveInDeviceId", ""), std::to_string(c.in));
        }
        if (c.storedOut) {
            EXPECT_EQ(GetSetting("SoundCard", "WaveOutDeviceId", ""), std::to_string(c.out));
        }
    }
    std::filesystem::remove(SettingsFilePath());
}
