/*
 * Runs the sound card dialog and the start-up check window against virtual audio devices, whose
 * faults, pace and loopback are set through environment variables. The device lists and the full
 * duplex permission live in the shared Program() object, so the fixture renews them around each
 * test. A check runs inside the Check() call while events are still processed, which lets a test
 * queue a timer first and act in the middle of it. Results are then read from the labels, the
 * settings store, Program() and the messages the prompter collected.
 */
#include "DialogTestSupport.h"

#include "audio/AudioTestHelpers.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/dialogs/fCheckSoundCardDisp.h"
#include "ui/dialogs/fSoundCard.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <sys/resource.h>

using namespace dialogtest;
using audiotest::ScopedEnv;

namespace {

// Gives each test freshly enumerated devices and a full duplex permission that is off, so a check
// that grants it leaves a visible trace.
class SoundCardTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        EnumerateWaveDevices(); // the virtual devices: one input, one output
        Program().FullDuplexAvailable = false;
    }
    // A test may overwrite the device lists in Program(), so they are enumerated again before the
    // base fixture is taken down.
    void TearDown() override {
        EnumerateWaveDevices();
        DialogTest::TearDown();
    }
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }
    // A null node gives an empty list, the same answer as a node without children.
    static QStringList Children(const QTreeWidgetItem* node) {
        QStringList texts;
        for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
        return texts;
    }
    static QColor TextColour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
};

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

} // namespace

TEST_F(SoundCardTest, LoadingShowsTheDevicesAndWhatWorks) {
    fSoundCard d;
    EXPECT_EQ(d.windowTitle(), "TaveloLite - Sound Card Setup");
    EXPECT_EQ(d.lNoOfInputWaveDevices()->text(), "1");
    EXPECT_EQ(d.lNoOfOutputWaveDevices()->text(), "1");
    EXPECT_EQ(Items(d.cWaveInList()), (QStringList{"WAVE MAPPER", "Virtual Input"}));
    EXPECT_EQ(Items(d.cWaveOutList()), (QStringList{"WAVE MAPPER", "Virtual Output"}));
    EXPECT_EQ(d.cWaveInList()->currentIndex(), 0);
    for (QLabel* status : {d.lInputStatus(), d.lOutputStatus(), d.lFullDuplexStatus()}) {
        EXPECT_EQ(status->text(), "Working");
        EXPECT_EQ(TextColour(status), kBlue);
    }
    // The status label already says "Working" here, yet the permission stays as SetUp left it.
    // Only a check grants it.
    EXPECT_FALSE(Program().FullDuplexAvailable) << "loading does not change the permission";
    EXPECT_FALSE(d.iSound()->pixmap().isNull());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SoundCardTest, ChoosingADeviceStoresItsNumberAndWaveMapperStoresMinusOne) {
    fSoundCard d;
    // The list has WAVE MAPPER in front of the devices, so the stored number is the index minus
    // one: index 1 is device 0, and index 0 is -1.
    d.cWaveInList()->setCurrentIndex(1);
    d.cWaveOutList()->setCurrentIndex(1);
    EXPECT_EQ(GetSetting("SoundCard", "WaveInDeviceId", ""), "0");
    EXPECT_EQ(GetSetting("SoundCard", "WaveOutDeviceId", ""), "0");
    EXPECT_EQ(Program().WaveInDeviceId, 0);
    d.cWaveInList()->setCurrentIndex(0);
    EXPECT_EQ(GetSetting("SoundCard", "WaveInDeviceId", ""), "-1");
    EXPECT_EQ(Program().WaveInDeviceId, -1);

    // A stored choice is selected when the dialog opens.
    fSoundCard again;
    // Only the input was set back to WAVE MAPPER above. The output still has device 0 stored,
    // which is index 1.
    EXPECT_EQ(again.cWaveOutList()->currentIndex(), 1);
    EXPECT_EQ(again.cWaveInList()->currentIndex(), 0);
}

TEST_F(SoundCardTest, TheFormatTreeShowsWhatEachDeviceReports) {
    // The dialog builds its lists and tree from Program() when constructed, so the devices are
    // replaced first. Count and vector are separate fields and have to be changed together.
    ZvProgram& p = Program();
    p.WaveInDeviceCount = 0;
    p.WaveInDevices.clear();
    p.WaveOutDevices[0].formats = 0;
    zvaudio::ZvWaveOutCaps second;
    second.name = "Second Output";
    // One format each for 16 bit mono and 8 bit stereo, and two for 16 bit stereo. 8 bit mono gets
    // none, so a bit filed under the wrong branch is noticed.
    second.formats = zvaudio::kFormat2M16 | zvaudio::kFormat1S08 | zvaudio::kFormat4S16 |
                     zvaudio::kFormat48S16;
    p.WaveOutDevices.push_back(second);
    p.WaveOutDeviceCount = 2;

    fSoundCard d;
    EXPECT_EQ(Items(d.cWaveInList()), QStringList{"WAVE MAPPER"});
    EXPECT_EQ(d.lNoOfInputWaveDevices()->text(), "0");
    ASSERT_NE(d.FormatNode("WaveIn"), nullptr);
    EXPECT_EQ(d.FormatNode("WaveIn")->text(0), "Input Devices");
    EXPECT_EQ(d.FormatNode("WaveIn")->childCount(), 0);

    EXPECT_EQ(d.FormatNode("WaveOut")->text(0), "Output Devices");
    EXPECT_EQ(Children(d.FormatNode("WaveOut")), (QStringList{"Virtual Output", "Second Output"}));
    // Node keys are the direction, a two-digit device number counted from 1, then the channels and
    // the width: "WaveOut02Stereo16" is the 16 bit stereo branch of the second output.
    EXPECT_EQ(Children(d.FormatNode("WaveOut01")), (QStringList{"Mono", "Stereo"}));
    EXPECT_EQ(Children(d.FormatNode("WaveOut01Stereo")), (QStringList{"8 bit", "16 bit"}));
    for (const char* width : {"Mono8", "Mono16", "Stereo8", "Stereo16"})
        EXPECT_TRUE(Children(d.FormatNode(QStringLiteral("WaveOut01") + width)).isEmpty()) << width;
    EXPECT_TRUE(Children(d.FormatNode("WaveOut02Mono8")).isEmpty());
    EXPECT_EQ(Children(d.FormatNode("WaveOut02Mono16")), QStringList{"22.05 Khz"});
    EXPECT_EQ(Children(d.FormatNode("WaveOut02Stereo8")), QStringList{"11.025 Khz"});
    EXPECT_EQ(Children(d.FormatNode("WaveOut02Stereo16")), (QStringList{"44.1 Khz", "48 Khz"}));
}

TEST_F(SoundCardTest, CheckingSaysWhenFullDuplexCannotWork) {
    fSoundCard d;
    {
        // The fault lasts only to the end of this block, so the second check below finds a working
        // input.
        ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "open-in=4");
        d.Check();
    }
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(prompter.messages, std::vector<QString>{fSoundCard::FullDuplexMessage()});
    EXPECT_FALSE(Program().FullDuplexAvailable);
    EXPECT_EQ(d.lInputStatus()->text(), "Not Working");
    EXPECT_EQ(TextColour(d.lInputStatus()), kRed);
    EXPECT_EQ(d.lOutputStatus()->text(), "Working");
    EXPECT_EQ(d.lFullDuplexStatus()->text(), "Not Working");
    EXPECT_EQ(d.ProgressBar1()->value(), 0);

    prompter.messages.clear();
    d.Check();
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(Program().FullDuplexAvailable);
    EXPECT_EQ(d.lInputStatus()->text(), "Working");
}

TEST_F(SoundCardTest, ACheckCannotRunTwiceOrLoseItsDialog) {
    fSoundCard d;
    int hooks = 0;
    d.setSoundCardFunctionControlsEnable([&] { ++hooks; });
    d.show();
    bool tabsEnabled = true, controlsEnabled = true, visibleAfterClose = false;
    int checksDuringCheck = 0;
    // The timer cannot fire until events are processed, which happens inside the Check() call
    // below. The lambda therefore runs in the middle of the check, and its findings are tested
    // afterwards.
    QTimer::singleShot(0, &d, [&] {
        tabsEnabled = d.TabStrip1()->tabBar()->isEnabled();
        controlsEnabled = d.Command1()->isEnabled() || d.cmdOK()->isEnabled() ||
                          d.cWaveInList()->isEnabled() || d.cWaveOutList()->isEnabled();
        // Has to return at once with the first check still running, which the next line records
        // through Checking().
        d.Check(); // a second click cannot start another check
        checksDuringCheck = d.Checking() ? 1 : 0;
        d.close(); // the frame's button: waits for the check
        visibleAfterClose = d.isVisible();
    });
    d.Check();
    EXPECT_FALSE(tabsEnabled);
    EXPECT_FALSE(controlsEnabled);
    EXPECT_EQ(checksDuringCheck, 1);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(d.isVisible()) << "closed once the check was over";
    // The close asked for during the check takes effect once it is over, and the main window is
    // told a single time.
    EXPECT_EQ(hooks, 1);
}

TEST_F(SoundCardTest, ClosingChecksSilentlyAndTellsTheMainWindow) {
    // Starts as granted, so the check made on closing has to withdraw it.
    Program().FullDuplexAvailable = true;
    fSoundCard d;
    int hooks = 0;
    d.setSoundCardFunctionControlsEnable([&] { ++hooks; });
    d.show();
    {
        ScopedEnv fault("TAVELOLITE_VIRTUAL_FAULT", "open-in=4");
        d.close();
    }
    EXPECT_FALSE(Program().FullDuplexAvailable);
    EXPECT_TRUE(prompter.messages.empty()) << "no message when closing";
    EXPECT_EQ(hooks, 1);
    EXPECT_FALSE(d.isVisible());

    // Done closes the same way; a pair that works allows editing again.
    fSoundCard done;
    // Shares the counter with the first dialog, so a total of 2 means one call for each dialog
    // closed.
    done.setSoundCardFunctionControlsEnable([&] { ++hooks; });
    done.show();
    done.cmdOK()->click();
    EXPECT_TRUE(Program().FullDuplexAvailable);
    EXPECT_EQ(hooks, 2);
}

TEST_F(SoundCardTest, TheStartUpCheckWindowClosesOnlyWhenTheCheckIsOver) {
    fCheckSoundCardDisp w;
    EXPECT_EQ(w.windowTitle(), "TaveloLite - Checking sound card operation");
    bool visibleAfterClose = false;
    int steps = 0;
    QObject::connect(w.ProgressBar1(), &QProgressBar::valueChanged, [&] { ++steps; });
    QTimer::singleShot(0, &w, [&] {
        // Closing in the middle of the check must leave the window visible. It goes away by itself
        // before Check() returns, as the two expectations below require.
        w.close();
        visibleAfterClose = w.isVisible();
    });
    const ZvDeviceCheckResults r = w.Check();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(r.InputUsable && r.OutputUsable && r.FullDuplexUsable);
    EXPECT_TRUE(Program().FullDuplexUsable);
    EXPECT_GT(steps, 4) << "the bar shows activity";
}

TEST_F(SoundCardTest, AtRealTimePaceTheCheckKeepsTheWindowAliveWithoutSpinning) {
    ScopedEnv pace("TAVELOLITE_VIRTUAL_PACE", "realtime");
    fSoundCard d;
    d.show();
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(10);
    // Adds user and system time of the whole process, all threads included, so a busy wait in an
    // audio thread would count as well.
    auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    d.Check();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_EQ(d.lFullDuplexStatus()->text(), "Working");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_GT(wall, 0.25) << "a buffer of the check plays in real time";
    EXPECT_LT(wall, 20.0);
    // A 10 ms timer can tick 100 times a second, and a quarter of that is enough: a check of 2 s
    // needs at least 50 ticks. The margin allows for a busy machine.
    EXPECT_GE(ticks, static_cast<int>(wall * 100 / 4))
        << "the window's events ran during the check";
    EXPECT_LT(cpu, wall * 0.5) << "waiting for the devices does not spin";
}

TEST_F(SoundCardTest, MeasureLatencyShowsAndStoresTheRoundTripOrSaysWhyNot) {
    SaveSetting("Defaults", "SampleRate", "22050");
    // The result is filed under both device names and the sample rate, so a change of one of them
    // calls for a new measurement.
    const std::string key = "virtual|Virtual Input|Virtual Output|22050";
    fSoundCard d;
    EXPECT_EQ(d.cMeasureLatency()->text(), "Measure latency");
    {
        // Without a cable the input hears its test tone, not the signal.
        d.cMeasureLatency()->click();
        EXPECT_TRUE(d.lLatency()->text().startsWith("What the input heard was not the test signal"))
            << d.lLatency()->text().toStdString();
        EXPECT_EQ(GetSetting("Latency", key, ""), "");
    }
    // Delays the looped signal by 441 frames, which at 22050 Hz is 441 / 22050 = 20.0 ms, the
    // figure expected below.
    ScopedEnv cable("TAVELOLITE_VIRTUAL_LOOPBACK", "441");
    d.cMeasureLatency()->click();
    EXPECT_TRUE(d.lLatency()->text().startsWith("Round trip: 441 frames (20.0 ms)\nCertainty: "))
        << d.lLatency()->text().toStdString();
    EXPECT_TRUE(d.lLatency()->text().endsWith("Stored for overdubs at 22050 Hz with these devices."));
    EXPECT_EQ(GetSetting("Latency", key, ""), "441");
    EXPECT_TRUE(d.cMeasureLatency()->isEnabled());
    EXPECT_TRUE(prompter.messages.empty());
}
