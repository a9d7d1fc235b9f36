// The window's life: loading (and reopening the last recording), the close rule, the keys, the
// help line that follows the mouse, and the clock that bounds the engine's waits.

#include "ui/main/fMain.h"

#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/ZvWindowHost.h"
#include "ui/main/ZvHelpTexts.h"
#include "ui/main/fDelay.h"
#include "ui/presentation/ZvAppInfo.h"
#include "ui/presentation/ZvProduct.h"
#include "util/ZvGen.h"

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QWindow>
#include <sys/stat.h>

// Ends in one of two window states: ShowRecording, or ShowNoRecording when nothing could be opened
// or made. A name passed in takes precedence over the stored one, and if it doesn't exist the
// stored one isn't tried instead.
void fMain::Load(const std::string& fileToOpen) {
    const ZvAppInfo app = ZvAppInfo::Program();
    setWindowTitle(app.Title + QStringLiteral(" - MultiTrack Digital Sound Recorder Version %1.%2.%3")
                                   .arg(app.Major)
                                   .arg(app.Minor)
                                   .arg(app.Revision));
    ZvGen::CentreForm(this);
    // The settings are checked and repaired before anything below reads them: the stored switches
    // and the name of the last recording both come from there.
    const ZvSettingsCheck check = CheckAndRepairSettings();
    if (!check.ok()) Prompter().Message(this, QString::fromStdString(SettingsRepairMessage(check)));
    BuildTrackStrips(kStrips);
    // This has to precede any opening, because ShowRecording copies the playback meters switch
    // into the engine.
    LoadStoredSwitches();

    if (!fileToOpen.empty()) {
        struct stat st {};
        if (::stat(fileToOpen.c_str(), &st) != 0) {
            // A name given by hand is never made into a new recording: a typing slip would.
            Prompter().Message(this, QStringLiteral("Cannot open %1: there is no such file.")
                                         .arg(QString::fromStdString(fileToOpen)));
            ShowNoRecording();
            return;
        }
        OpenRecordingFile(fileToOpen);
        return;
    }
    // A stored name made only of blanks is trimmed to nothing and counts as no last recording.
    const std::string last = QString::fromStdString(GetSetting("Wavefile", "Current", ""))
                                 .trimmed()
                                 .toStdString();
    if (last.empty()) {
        ShowNoRecording();
        return;
    }
    struct stat st {};
    // lstat looks at the name itself and doesn't follow a link. A symbolic link whose target is
    // missing therefore still counts as present and goes to OpenRecordingFile, so no new recording
    // is created under its name.
    if (::lstat(last.c_str(), &st) == 0) {
        OpenRecordingFile(last);
        return;
    }
    // The last recording has gone: an empty one of the same name takes its place.
    auto engine = std::make_unique<ZvWaveMultitrack>(&WindowHost());
    // The new engine stays local until its file exists. If CreateFile fails, it is destroyed on
    // return and engine_ never holds a recording without a file.
    engine->setRecordingFileName(last);
    if (!engine->CreateFile()) {
        ShowNoRecording();
        return;
    }
    // ShowRecording dereferences engine_ without a test, so the move must come first.
    engine_ = std::move(engine);
    headerFailureShown_ = false;
    ShowRecording();
}

// Runs at each showing, not just the first. The native window handle is looked for here because a
// widget need not have one before it is shown.
void fMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Pictures are drawn for the screen the window is on, and again when it moves to another.
    if (QWindow* w = windowHandle(); w && !w->property("zvWatched").toBool()) {
        // The mark sits on the QWindow, not on this widget. Showing the same window again adds no
        // second connection, while a newly created native window carries no mark and gets its own.
        w->setProperty("zvWatched", true);
        connect(w, &QWindow::screenChanged, this, [this] {
            if (devicePixelRatioF() != picturesRatio_) ApplyPictures();
        });
    }
    if (devicePixelRatioF() != picturesRatio_) ApplyPictures();
}

// Only Idle lets the window close. Any other activity leaves a message in busy, and the close is
// refused before anything has been taken down.
void fMain::closeEvent(QCloseEvent* event) {
    // Until the pass has returned, whatever its flags say by now.
    const char* busy = nullptr;
    switch (activity_) {
    case Activity::Idle:
        break;
    case Activity::Edit:
        busy = "Tavelo is still recording/playing. Press STOP before closing Tavelo.";
        break;
    case Activity::Playback:
    case Activity::Mixdown:
        busy = "Tavelo is still playing. Press STOP before closing Tavelo.";
        break;
    case Activity::Record:
    case Activity::Countdown:
        busy = "Tavelo is still recording. Press STOP before closing Tavelo.";
        break;
    }
    if (busy) {
        event->ignore();
        Prompter().Message(this, QLatin1String(busy));
        return;
    }
    // The waveform window and the other top-level children are closed before quit, so none is left
    // open behind the main window.
    CloseWaveformWindow();
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow()) w->close();
    event->accept();
    QCoreApplication::quit();
}

void fMain::OnClockTick() {
    WindowHost().setClockTicks(WindowHost().ClockTicks() + 1);
}

// Returns true when the key is used up, which makes eventFilter withhold it from the focused
// widget. Several keys return true even when they can do nothing at the moment: R during a pass is
// swallowed and not handed on. Auto-repeat is turned away first, so holding Space doesn't start
// and stop by turns.
bool fMain::HandleKey(QKeyEvent* key) {
    if (key->isAutoRepeat()) return false;
    const bool idle = activity_ == Activity::Idle;
    // Keys on the numeric pad carry an extra modifier. Without this mask, Home on the pad would
    // fail the NoModifier test below and do nothing.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Q && mods == Qt::ControlModifier) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_Z &&
        (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Shift chooses the direction: Ctrl+Z passes false for undo, Ctrl+Shift+Z passes true for
        // redo.
        if (idle) ChangeLastTake(mods.testFlag(Qt::ShiftModifier));
        return true;
    }
    if (mods != Qt::NoModifier) return false;
    switch (key->key()) {
    case Qt::Key_Space:
        if (!idle) {
            StopPass();
        } else if (engine_ && play_->SwitchEnabled()) {
            play_->setValue(ZTwoWaySwitch::On);
            OnPlay();
        }
        return true;
    case Qt::Key_Escape:
        // When idle, Escape has nothing to stop and is left to the widget that has the focus.
        if (idle) return false;
        StopPass();
        return true;
    case Qt::Key_R:
        // A grayed switch doesn't answer, so the toggle below sees only a switch that is in use.
        if (idle && recordSelect_->SwitchEnabled()) {
            recordSelect_->setValue(recordSelect_->Value() == ZTwoWaySwitch::On ? ZTwoWaySwitch::Off
                                                                              : ZTwoWaySwitch::On);
            OnRecordSelect();
        }
        return true;
    case Qt::Key_Home:
        // Winding back is allowed when idle or in playback. During a recording, an edit or a
        // countdown the key is used up but the position stays.
        if (engine_ && (idle || activity_ == Activity::Playback)) position_->setValue(1);
        return true;
    case Qt::Key_F1:
        if (idle && ToolbarButton(QStringLiteral("Help"))->isEnabled()) ToolbarCommand(QStringLiteral("Help"));
        return true;
    default:
        return false;
    }
}

// Returning true ends the event here; whatever breaks out of the switch goes on to the base class
// and then to the watched widget.
bool fMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        // The recorder's keys work in its window and in the countdown's.
        if (!w || !(w->window() == this || (delay_ && w->window() == delay_))) break;
        if (HandleKey(static_cast<QKeyEvent*>(event))) return true;
        break;
    }
    case QEvent::Enter:
    case QEvent::MouseMove: {
        if (watched == cassettes_[0] || watched == cassettes_[2]) {
            ShowFileInformation();
            break;
        }
        // A widget names its help text through this property. One without it leaves the help line
        // as it was.
        const QVariant key = watched->property("zvHelp");
        if (key.isValid()) ShowHelpText(HelpTextFor(key.toString()));
        break;
    }
    case QEvent::MouseButtonRelease:
        if ((watched == cassettes_[0] || watched == cassettes_[2]) && activity_ == Activity::Idle) {
            ZvProduct product;
            product.ShowAboutApp(ZvAppInfo::Program(), this);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
