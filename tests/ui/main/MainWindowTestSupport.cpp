/*
 * Puts the main window on virtual devices for each test and drives it through mouse clicks.
 * SetUp() prepares the devices and settings, Recording() may then store a file as the current one,
 * and Open() loads it into the window that the other helpers use. A pass runs inside the click
 * that starts it, so PlayAndStop() has to arrange its stop beforehand.
 */
#include "MainWindowTestSupport.h"

#include "audio/ZvWaveAudio.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

namespace maintest {

void MainWindowTest::SetUp() {
    DialogTest::SetUp();
    zvaudio::SelectBackend("virtual");
    EnumerateWaveDevices();
    ZvProgram& p = Program();
    // Set after the enumeration, so that tests start with input, output and full duplex usable
    // whatever it found.
    p.InputUsable = p.OutputUsable = p.FullDuplexUsable = p.FullDuplexAvailable = true;
    p.RecordingsDirectory = dir.path().string() + "/";
    // Passes begin at once unless a test asks for the countdown.
    SaveSwitchSetting("Current", "DelayedRecording", false);
    setenv("TAVELOLITE_VIRTUAL_PACE", "fast", 1);
}

void MainWindowTest::TearDown() {
    // The window goes first, while the settings and the environment it ran with are still in
    // place.
    window.reset();
    unsetenv("TAVELOLITE_VIRTUAL_INPUT");
    unsetenv("TAVELOLITE_VIRTUAL_OUTPUT");
    unsetenv("TAVELOLITE_VIRTUAL_FAULT");
    setenv("TAVELOLITE_VIRTUAL_PACE", "fast", 1);
    DialogTest::TearDown();
}

fMain& MainWindowTest::Open(const std::string& fileToOpen) {
    window = std::make_unique<fMain>();
    window->Load(fileToOpen);
    window->show();
    return *window;
}

std::string MainWindowTest::Recording(const std::string& name, RecordingRecipe recipe) {
    const std::string path = dir.file(name);
    MakeRecording(path, recipe);
    // This is what lets Open() without an argument find the recording.
    SaveSetting("Wavefile", "Current", path);
    return path;
}

void MainWindowTest::Click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void MainWindowTest::PlayAndStop(const std::function<bool()>& during) {
    // A timer of this call's own: when PLAY starts nothing, it goes with the call unfired.
    QTimer once;
    once.setSingleShot(true);
    QObject::connect(&once, &QTimer::timeout, [&] {
        // When during() returns false the pass is left running, so during() must have seen to its
        // end or the click below does not return.
        if (!during || during()) window->StopPass();
    });
    once.start(0);
    Click(window->Play());
}

QString MainWindowTest::Message() const {
    return window->lMessage()->text();
}

// An enabled switch at 1 that is hidden gives "E1h"; a disabled slider gives "D". The deck's own
// controls are asked through their own enabled state, other widgets through isEnabled().
std::string State(QWidget* control) {
    std::string s;
    if (auto* sw = qobject_cast<ZTwoWaySwitch*>(control))
        s = (sw->SwitchEnabled() ? "E" : "D") + std::to_string(sw->Value());
    else if (auto* slider = qobject_cast<ZDeckSlider*>(control))
        s = slider->SliderEnabled() ? "E" : "D";
    else if (auto* meter = qobject_cast<ZBarMeter*>(control))
        s = meter->MeterEnabled() ? "E" : "D";
    else
        s = control->isEnabled() ? "E" : "D";
    // isHidden() looks at the control's own flag, so a child of a window not yet shown gets no
    // "h".
    if (control->isHidden()) s += "h";
    return s;
}

} // namespace maintest
