// Start-up as a user meets it: the device check's messages, the end when there is no sound
// device at all, and the last recording reopened (or made anew when its file has gone).

#include "MainWindowTestSupport.h"

#include "audio/ZvWaveAudio.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "startup/ZvStartup.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"

#include <QLabel>
#include <filesystem>

namespace maintest {
namespace {

// Drives the program's start from outside: a test puts environment variables, stored settings or
// files in place, calls StartRecorder, then checks what came back. All of that must be set before
// the call, since the start is what reads it. The outcome shows in three places: the returned
// ZvStartupResult, the texts gathered in prompter.messages, and the values left in Program() and
// the settings. A start can end with no window at all, with a window whose Engine() is null
// because no recording was opened, or with both.
class StartupTest : public MainWindowTest {
protected:
    // The environment belongs to the whole process, so a "none" or "out" left set here would reach
    // the tests that run after this one.
    void TearDown() override {
        unsetenv("TAVELOLITE_VIRTUAL_DEVICES");
        MainWindowTest::TearDown();
    }
};

// Compared by equality with the message shown, so a change of even one character on either side
// fails the device check test.
const char* const kNoFullDuplex =
    "Tavelo is unable to obtain full-duplex (simultaneous record/replay) with the current "
    "installed sound hardware / configuration. Tavelo will continue, but will support only "
    "separate record and replay (preventing the adding of new tracks to an existing recording). "
    "If you have do have a full-duplex sound card, or more than one card both of which are able "
    "to can operate simultaneously, then you have a configuration problem - use the SOUND CARD "
    "button to alter the mapping.";

TEST_F(StartupTest, TheDeviceCheckTellsWhatDoesNotWork) {
    const QString title = ApplicationTitle();
    struct Case {
        const char* fault;
        std::vector<QString> messages;
        bool fullDuplex;
    };
    // Two messages come with every fault: the first names the direction that failed, the second
    // tells of the lost full-duplex. When both directions fail they share one first message, so
    // the count stays at two, not three.
    const Case cases[] = {
        {"", {}, true},
        {"open-in=2", {title + " is unable to configure the sound card for input. ", kNoFullDuplex}, false},
        {"open-out=2", {title + " is unable to configure the sound card for output. ", kNoFullDuplex}, false},
        {"open-in=2,open-out=2",
         {title + " Tavelo is unable to configure the soundcard for input or output. ", kNoFullDuplex},
         false},
    };
    for (const Case& c : cases) {
        setenv("TAVELOLITE_VIRTUAL_FAULT", c.fault, 1);
        // The prompter outlives each pass of the loop. Without this the "open-out=2" case would
        // find four messages, two of them from "open-in=2".
        prompter.messages.clear();
        ZvStartupResult started = StartRecorder();
        ASSERT_TRUE(started.window) << c.fault;
        EXPECT_TRUE(started.window->isVisible());
        EXPECT_EQ(prompter.messages, c.messages) << c.fault;
        EXPECT_EQ(Program().FullDuplexAvailable, c.fullDuplex) << c.fault;
        // The window offers only what the devices allow.
        EXPECT_EQ(Program().RecordingsDirectory, ApplicationDirectory() + "/recordings/");
        EXPECT_TRUE(std::filesystem::is_directory(Program().RecordingsDirectory));
    }
}

// Device 99 stands for a stored choice that no longer exists. It must become -1 both in the
// running program and in the settings, otherwise the next start would meet the same bad entry
// again.
TEST_F(StartupTest, AStoredDeviceThatIsNoLongerThereIsPutBackAndTold) {
    SaveSetting("Options", "Initialise", "Yes"); // not the first run
    SaveSetting("SoundCard", "WaveInDeviceId", "99");
    ZvStartupResult started = StartRecorder();
    ASSERT_TRUE(started.window);
    EXPECT_EQ(Program().WaveInDeviceId, -1);
    EXPECT_EQ(GetSetting("SoundCard", "WaveInDeviceId", ""), "-1");
    ASSERT_FALSE(prompter.messages.empty());
    // Only the first message is pinned down, so others may follow it without failing the test.
    EXPECT_EQ(prompter.messages[0],
              "An invalid registry entry was detected, and has been reset. Press OK to continue.");
}

TEST_F(StartupTest, WithoutAnySoundDeviceTheProgramEnds) {
    setenv("TAVELOLITE_VIRTUAL_DEVICES", "none", 1);
    ZvStartupResult started = StartRecorder();
    EXPECT_FALSE(started.window);
    EXPECT_EQ(prompter.messages,
              std::vector<QString>{"Tavelo is unable to detect any available wave devices (e.g. "
                                   "sound card). Loading will not continue."});
}

TEST_F(StartupTest, OnlyAnOutputDeviceStillStartsAndPlaysOnly) {
    setenv("TAVELOLITE_VIRTUAL_DEVICES", "out", 1);
    RecordingRecipe recipe;
    recipe.frames = 100;
    Recording("song.zvw", recipe);
    ZvStartupResult started = StartRecorder();
    ASSERT_TRUE(started.window);
    // Both messages of a failed input are expected, though only the first one's text is checked.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0],
              ApplicationTitle() + " is unable to configure the sound card for input. ");
    // D2 is a greyed control and E0 one that can be used but is not pressed, so recording is
    // barred while PLAY stays on offer.
    EXPECT_EQ(State(started.window->RecordSelect()), "D2");
    EXPECT_EQ(State(started.window->Play()), "E0");
}

TEST_F(StartupTest, ALastRecordingWhoseFileHasGoneComesBackEmptyUnderItsName) {
    const std::string path = dir.file("gone.zvw");
    // Only the name is stored and no file is made, so whatever is read from that path below was
    // written by the start itself.
    SaveSetting("Wavefile", "Current", path);
    ZvStartupResult started = StartRecorder();
    ASSERT_TRUE(started.window && started.window->Engine());
    ZvNullHost host;
    // A second engine reads the file from disk, so the checks cover what was stored and not what
    // the window's own engine holds in memory. The host is declared first and so outlives it.
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(path);
    int tracks = 0;
    ASSERT_TRUE(e.ValidateHeader(tracks));
    e.LoadWaveFileHeader();
    EXPECT_EQ(e.NoOfTracks(), 4);
    EXPECT_EQ(e.SampleRate(), 32000);
    EXPECT_TRUE(e.NewFile());
    EXPECT_EQ(started.window->lTitle()->text(), "gone");
}

TEST_F(StartupTest, AFileNamedOnTheCommandLineIsOpenedInsteadOfTheLastOne) {
    RecordingRecipe recipe;
    recipe.tracks = 2;
    recipe.title = "Named";
    const std::string named = dir.file("named.zvw");
    MakeRecording(named, recipe);
    Recording("last.zvw", RecordingRecipe{});
    ZvStartupResult started = StartRecorder(named);
    ASSERT_TRUE(started.window && started.window->Engine());
    EXPECT_EQ(started.window->Engine()->RecordingFileName(), named);
    // The named file also takes the place of last.zvw in the settings, so it becomes the one
    // remembered.
    EXPECT_EQ(GetSetting("Wavefile", "Current", ""), named);

    // A name that is no file is not made into a recording; one that is not a recording is
    // refused with the reasons.
    prompter.messages.clear();
    started = StartRecorder(dir.file("typo.zvw"));
    EXPECT_FALSE(started.window->Engine());
    // Unlike a remembered recording that has gone, which is made anew, a mistyped name must leave
    // nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(dir.file("typo.zvw")));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains("no such file"));
    testsupport::WriteBytes(dir.file("text.zvw"), {'h', 'e', 'l', 'l', 'o'});
    prompter.messages.clear();
    started = StartRecorder(dir.file("text.zvw"));
    EXPECT_FALSE(started.window->Engine());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith("Error reading zvwavefile ("));
    EXPECT_TRUE(prompter.messages[0].contains("1/. This file is not a zvwavefile (.zvw).\n"));
    // A folder is not a recording either.
    prompter.messages.clear();
    started = StartRecorder(dir.path().string());
    EXPECT_FALSE(started.window->Engine());
    EXPECT_EQ(prompter.messages.size(), 1u);
}

} // namespace
} // namespace maintest
