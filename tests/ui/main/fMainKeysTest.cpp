// The recorder's keys, what a screen reader can name, the help line that follows the mouse,
// and a second program writing the recording while the window has it open.

#include "MainWindowTestSupport.h"

#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/main/ZvHelpTexts.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace maintest {
namespace {

class fMainKeysTest : public MainWindowTest {
protected:
    void OpenSong(std::int64_t frames) {
        RecordingRecipe recipe;
        recipe.tracks = 2;
        recipe.rate = 32000;
        recipe.frames = frames;
        song = Recording("keys.zvw", recipe);
        Open();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), mods);
    }
    std::string song;
};

TEST_F(fMainKeysTest, TheTransportAnswersItsKeys) {
    OpenSong(320000);
    Key(Qt::Key_R);
    EXPECT_EQ(window->RecordSelect()->Value(), 1);
    Key(Qt::Key_R);
    EXPECT_EQ(window->RecordSelect()->Value(), 0);

    // Space plays; Space, or Escape, during the pass stops it.
    setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
    for (const int stopKey : {Qt::Key_Space, Qt::Key_Escape}) {
        fMain::Activity during = fMain::Activity::Idle;
        QTimer::singleShot(50, window.get(), [&] {
            during = window->CurrentActivity();
            Key(stopKey);
        });
        Key(Qt::Key_Space);
        EXPECT_EQ(during, fMain::Activity::Playback);
        EXPECT_EQ(Message(), "Playback Stopped");
    }

    // Home winds the start back to the beginning.
    window->Position()->setValue(600);
    Key(Qt::Key_Home);
    EXPECT_EQ(window->Position()->value(), 1);
    EXPECT_EQ(window->Engine()->PositionStartFrame(), 1);

    // Ctrl+Q closes the window, under the close rule.
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(fMainKeysTest, EveryControlHasANameAScreenReaderCanSay) {
    OpenSong(0);
    std::vector<QWidget*> controls;
    for (auto* w : window->findChildren<ZTwoWaySwitch*>()) controls.push_back(w);
    for (auto* w : window->findChildren<ZDeckSlider*>()) controls.push_back(w);
    for (auto* w : window->findChildren<ZBarMeter*>()) controls.push_back(w);
    for (auto* w : window->findChildren<QScrollBar*>()) controls.push_back(w);
    for (auto* w : window->findChildren<QToolButton*>())
        if (w->defaultAction()) controls.push_back(w);
    // Five controls a strip, eleven switches, two positions, nine tool bar buttons.
    ASSERT_EQ(controls.size(), 8u * 5 + 11 + 2 + 9);
    for (QWidget* w : controls) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a) << w->objectName().toStdString();
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(fMainKeysTest, TheHelpLineExplainsTheControlUnderTheMouseExceptDuringAPass) {
    OpenSong(320000);
    uitest::Move(*window->chRecord(1), {4, 4});
    EXPECT_EQ(window->lHelp()->text(), HelpTextFor(QStringLiteral("chRecord")));
    uitest::Move(*window->ChannelVolume(2), {4, 4});
    EXPECT_EQ(window->lHelp()->text(), HelpTextFor(QStringLiteral("ChannelVolume")));
    EXPECT_TRUE(window->lHelp()->text().startsWith("PLAYBACK LEVEL CONTROL (FADER)."));
    // The cassette tells what the recording is.
    uitest::Move(*window->CassettePicture(fMain::Cassette::CassetteAndLogo), {10, 10});
    EXPECT_TRUE(window->lHelp()->text().contains("Title: (Untitled)"));
    EXPECT_TRUE(window->lHelp()->text().contains("Protection: Off (Recordable)"));

    setenv("TAVELOLITE_VIRTUAL_PACE", "realtime", 1);
    QString during;
    PlayAndStop([&] {
        uitest::Move(*window->Stopp(), {4, 4});
        during = window->lHelp()->text();
        return true;
    });
    EXPECT_NE(during, HelpTextFor(QStringLiteral("Stopp")));
    uitest::Move(*window->Stopp(), {4, 4});
    EXPECT_EQ(window->lHelp()->text(), HelpTextFor(QStringLiteral("Stopp")));
}

TEST_F(fMainKeysTest, ASecondWriterIsToldAndNothingIsLost) {
    OpenSong(32000);
    const auto before = testsupport::ReadBytes(song);
    // Another program holds the recording as a writer does.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = ::open(song.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        if (::write(ready[1], "x", 1) != 1) _exit(1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // A fader moved while another program writes the file: said, and the file untouched.
    window->ChannelVolume(1)->setValue(100);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains("in use by another program"));
    EXPECT_EQ(testsupport::ReadBytes(song), before);
    // A take is refused before anything is recorded.
    Click(window->RecordSelect());
    Click(window->Play());
    EXPECT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(prompter.messages[1].contains("in use by another program"));
    EXPECT_EQ(testsupport::ReadBytes(song), before);
    EXPECT_EQ(Message(), "Editing Failed");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    window->ChannelVolume(1)->setValue(101);
    EXPECT_NE(testsupport::ReadBytes(song), before);
}

} // namespace
} // namespace maintest
