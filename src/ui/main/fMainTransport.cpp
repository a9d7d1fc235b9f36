// The transport: REC arms recording, PLAY starts a pass (playback, an overdub or a recording),
// STOP ends it. A pass runs inside the click that starts it; the engine lets the window's
// events run between its buffers, so STOP and the controls left enabled answer meanwhile.

#include "ui/main/fMain.h"

#include "startup/ZvProgram.h"
#include "startup/ZvRoundTripStore.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/main/fDelay.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

namespace {

// Marks the window busy with a pass for as long as the pass lasts, whichever way it ends.
class ActivityScope {
public:
    // Holds the window's own field by reference, so the destructor resets it on every exit,
    // exceptions included. It resets to Idle, not to the earlier value, so scopes must not be
    // nested. A pass may move the field on in between, as from Countdown to Edit.
    ActivityScope(fMain::Activity& activity, fMain::Activity now) : activity_(activity) {
        activity_ = now;
    }
    ~ActivityScope() { activity_ = fMain::Activity::Idle; }

private:
    fMain::Activity& activity_;
};

} // namespace

// Changes only the picture PLAY shows when pressed. The armed state is not stored here: OnPlay
// reads REC itself. A value that is neither On nor Off, such as Grayed, leaves the picture as it
// was.
void fMain::OnRecordSelect() {
    if (recordSelect_->Value() == ZTwoWaySwitch::On) play_->setImageOn(ZDeckPictures::PlayRecording);
    if (recordSelect_->Value() == ZTwoWaySwitch::Off) play_->setImageOn(ZDeckPictures::KeyOn);
}

void fMain::OnPlay() {
    // The last test matters because events run during a pass: without it, a PLAY arriving then
    // could start a second pass inside the first.
    if (play_->Value() != ZTwoWaySwitch::On || !engine_ || activity_ != Activity::Idle) return;
    if (recordSelect_->Value() != ZTwoWaySwitch::On) {
        PlaybackPass();
        return;
    }
    // Another program may have protected the recording since it was opened.
    if (engine_->ReadProtection()) {
        FollowProtection();
        // No pass starts on this path, so no TransportAfter method will release PLAY; it has to be
        // done here. The cancelled recording at the end does the same.
        play_->setValue(ZTwoWaySwitch::Off);
        Prompter().Message(this, QString::fromStdString(engine_->RecordingFileName()) +
                                     QStringLiteral(" is write protected: nothing can be recorded "
                                                    "on it until its protection is removed."));
        return;
    }
    // This comes before the full duplex test, so a new file gets a plain recording pass even where
    // overdubbing is possible, and without the question about replacing sound.
    if (engine_->NewFile()) {
        RecordPass();
        return;
    }
    if (Program().FullDuplexAvailable) {
        EditPass();
        return;
    }
    // Without full duplex only a recording pass can record, and it writes whole frames: the
    // tracks it does not record fall silent over the time it records.
    if (Prompter().Ask(this, QStringLiteral(
                                 "This recording already holds sound, and the sound card cannot "
                                 "play and record at the same time. Recording now replaces the "
                                 "sound of every track from the start position for as long as it "
                                 "records: the tracks not set to record become silent there.\n\n"
                                 "Record anyway?"))) {
        RecordPass();
        return;
    }
    play_->setValue(ZTwoWaySwitch::Off);
    ShowMessage(QStringLiteral("Recording Cancelled"));
}

// Only raises flags. The pass is still on the call stack beneath the click, and its own code after
// the engine call restores the controls. While idle, stopRequested_ is left alone.
void fMain::StopPass() {
    if (activity_ != Activity::Idle) stopRequested_ = true;
    if (engine_) {
        engine_->Recording = false;
        engine_->Playing = false;
        engine_->Rendering = false;
    }
    // A countdown ends too: the pass it leads to is called off.
    if (delay_) delay_->Closed = true;
}

void fMain::TransportForPlayback() {
    // With recording not allowed, REC is left untouched here and in TransportAfterPlayback, so a
    // playback never enables it by accident.
    if (RecordAllowed) recordSelect_->setSwitchEnabled(false);
    play_->setSwitchEnabled(false);
    stop_->setSwitchEnabled(true);
    stop_->setValue(ZTwoWaySwitch::Off);
}

void fMain::TransportAfterPlayback() {
    if (RecordAllowed) recordSelect_->setSwitchEnabled(true);
    play_->setSwitchEnabled(true);
    play_->setValue(ZTwoWaySwitch::Off);
    stop_->setSwitchEnabled(false);
    stop_->setValue(ZTwoWaySwitch::Grayed);
}

void fMain::TransportForRecording() {
    recordSelect_->setSwitchEnabled(false);
    play_->setSwitchEnabled(false);
    stop_->setSwitchEnabled(true);
    stop_->setValue(ZTwoWaySwitch::Off);
}

void fMain::TransportAfterRecording() {
    // Protection set by another program during the pass keeps REC grayed.
    if (RecordAllowed) {
        // REC goes back to Off, so each recording pass has to be armed anew. After a playback its
        // value is kept.
        recordSelect_->setSwitchEnabled(true);
        recordSelect_->setValue(ZTwoWaySwitch::Off);
    }
    play_->setSwitchEnabled(true);
    // Set outside the branch above, so the recording picture also goes away when REC is not
    // released.
    play_->setImageOn(ZDeckPictures::KeyOn);
    play_->setValue(ZTwoWaySwitch::Off);
    stop_->setSwitchEnabled(false);
    stop_->setValue(ZTwoWaySwitch::Grayed);
}

// Tracks count from 1 and strips from 0. Tracks beyond kStrips get no meter: with 4 strips and 6
// tracks, only tracks 1 to 4 are listed. The list is cleared first so that strips do not pile up
// from pass to pass. The engine keeps the pointer to meters_ after the pass, unlike the progress
// pointers, which the passes reset.
void fMain::AttachMeters() {
    meters_.meters.clear();
    for (int t = 1; t <= engine_->NoOfTracks() && t <= kStrips; ++t)
        meters_.meters.push_back(strips_[t - 1].meterDisplay.get());
    engine_->oChannelMeter = &meters_;
}

// Clears the switch and the engine's setting together, so that the window and
// RecordTracksSelected, which asks the engine, agree.
void fMain::ResetRecordSelectors() {
    for (int t = 1; t <= engine_->NoOfTracks(); ++t) {
        chRecord(t)->setValue(ZTwoWaySwitch::Off);
        engine_->setTrackRecordSetting(t, false);
    }
    engine_->Update();
    UpdateHeader();
}

bool fMain::RecordTracksSelected() const {
    for (int t = 1; t <= engine_->NoOfTracks(); ++t)
        if (engine_->TrackRecordSetting(t)) return true;
    return false;
}

int fMain::PlaybackTracksSelected() const {
    int n = 0;
    for (int t = 1; t <= engine_->NoOfTracks(); ++t)
        if (engine_->TrackPlaybackSetting(t)) ++n;
    return n;
}

// Each pass calls this before DoDelay and ApplyPassSettings, because those read the stored
// settings that are checked and repaired here.
bool fMain::PreparePass() {
    // A recording leaves this flag set when it ends. Kept, it would make a later playback that ran
    // to its end report "Stopped".
    stopRequested_ = false;
    // The cassette starts each pass from nothing, not from where the last one ended.
    progress_->setValue(0);
    timePosition_->setText(QStringLiteral("00:00"));
    // A pass never reads a stored setting that has not been checked.
    const ZvSettingsCheck check = CheckAndRepairSettings();
    if (!check.ok()) Prompter().Message(this, QString::fromStdString(SettingsRepairMessage(check)));
    return true;
}

// Hands over each slider's value with its maximum, so the position is given relative to the
// slider's range. With positioning off, the engine's positions are not touched.
void fMain::ReadPositionsForPass() {
    if (!engine_->PositioningOn()) return;
    engine_->ChangePosition(position_->value(), position_->maximum());
    engine_->ChangePositionStop(positionStop_->value(), positionStop_->maximum());
}

// Compares the engine's frames, not the sliders, so ReadPositionsForPass must have run just
// before. Equal positions are refused: start 500 with stop 500 fails, stop 501 passes. With
// positioning off, any positions are accepted.
bool fMain::PositionsAllowPass() {
    if (!engine_->PositioningOn() || engine_->PositionStopFrame() > engine_->PositionStartFrame())
        return true;
    // A pass from a start to a stop at or before it would do nothing and call that done.
    QApplication::beep();
    ShowMessage(QStringLiteral("Stop must lie after Start"));
    message_->setToolTip(QStringLiteral(
        "The stop position lies at or before the start position, so there is nothing to play. "
        "Move the stop position after the start, or turn positioning off."));
    return false;
}

// Each pass calls this before Setup() and the run, so the pass uses the settings and devices
// chosen at that moment.
void fMain::ApplyPassSettings() {
    const ZvPassSettings s = ReadPassSettings();
    engine_->setTimeSlice(s.TimeSlice);
    engine_->setNoOfBuffers(s.NoOfBuffers);
    engine_->setBlockSize(s.BlockSize);
    engine_->setWindowsFileBuffering(s.WindowsFileBuffering);
    engine_->setWaveInDeviceId(Program().WaveInDeviceId);
    engine_->setWaveOutDeviceId(Program().WaveOutDeviceId);
}

QString fMain::PassOutcome(const char* pass, bool ok) {
    const QString name = QLatin1String(pass);
    // Failure is tested first: a pass that fails after STOP was pressed still reads "Failed".
    QString text = name + (!ok ? QStringLiteral(" Failed")
                           : stopRequested_ ? QStringLiteral(" Stopped")
                                            : QStringLiteral(" Completed"));
    const ZvPassDevices& d = engine_->LastPassDevices();
    // The test on the sample rate keeps the division below from dividing by zero.
    if (d.Lost() && d.SampleRate > 0) {
        // Adds the frames of all three kinds of loss. At 44100 Hz, 2205 input and 2205 unplaced
        // frames give 4410 / 44100 = 0.1, shown as "(0.10 s lost)". A loss of 100 frames is about
        // 0.002 s; it gets the "under" text, as two decimals would show it as 0.00.
        const double seconds =
            static_cast<double>(d.Input.frames + d.Output.frames + d.Unplaced.frames) / d.SampleRate;
        char lost[48];
        if (seconds < 0.01)
            std::snprintf(lost, sizeof lost, " (under 0.01 s lost)");
        else
            std::snprintf(lost, sizeof lost, " (%.2f s lost)", seconds);
        text += QLatin1String(lost);
    }
    return text;
}

void fMain::PlaybackPass() {
    const ActivityScope busy(activity_, Activity::Playback);
    PreparePass();
    TransportForPlayback();
    progress_->show();
    DisableForPlayback();
    ReadPositionsForPass();
    // The checks come after the controls have been switched over, so a refused pass has to fall
    // through to the restoring lines at the end. An early return would leave PLAY disabled.
    if (PlaybackTracksSelected() == 0) {
        QApplication::beep();
        ShowMessage(QStringLiteral("No tracks have been selected for playback!"));
    } else if (PositionsAllowPass()) {
        ShowMessage(QStringLiteral("Playing.."));
        engine_->setEndFrame(0);
        engine_->oProgress = progressDisplay_.get();
        AttachMeters();
        engine_->PlaybackMeters = playbackMeters_->Value() == ZTwoWaySwitch::On;
        engine_->setFastMeters(fastMeters_->Value() == ZTwoWaySwitch::On);
        ApplyPassSettings();
        engine_->Setup();
        engine_->oTimeProgress = timeDisplay_.get();
        engine_->Playing = true;
        // Does not return until the pass is over. STOP is handled inside this call, by clearing
        // Playing and setting stopRequested_, which PassOutcome reads afterwards.
        const bool ok = engine_->PlayWave();
        // The displays are lent to the engine for the pass only, so both progress pointers are
        // taken back as soon as it returns.
        engine_->oProgress = nullptr;
        engine_->oTimeProgress = nullptr;
        engine_->Recording = false;
        engine_->Playing = false;
        ShowMessage(PassOutcome("Playback", ok));
        message_->setToolTip(QString::fromStdString(engine_->DropoutText("Playback")));
    }
    TransportAfterPlayback();
    progress_->hide();
    EnableAfterPlayback();
    // Slots connected directly still see the window as busy, because the scope object resets
    // activity_ only after this line. A PLAY from such a slot would be ignored. The other two
    // passes end the same way.
    emit PassEnded();
}

// Waits in a local event loop while OnTimerTick counts down. Returns false only when the pass is
// called off; a finished count and a cancelled countdown both return true, and the pass starts.
bool fMain::DoDelay() {
    DelayFinished = false;
    const auto stored = ParseWholeNumber(GetSetting("General", "RecordDelay", "1"));
    // A missing, unreadable or out-of-range value becomes 1, not the nearest limit: a stored 300
    // counts down from 1, not from 240.
    DelayCount = stored && *stored >= 1 && *stored <= 240 ? static_cast<int>(*stored) : 1;
    timer_->setInterval(1000);
    delay_ = new fDelay(this);
    delay_->ShowCount(DelayCount);
    ShowMessage(QStringLiteral("Counting down.."));
    delay_->show();
    QCoreApplication::processEvents();
    timer_->start();
    bool calledOff = false;
    while (!DelayFinished) {
        if (delay_) delay_->ShowCount(DelayCount);
        // Sleeps until the next tick or the user's next action: a countdown costs nothing.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The window is tested anew after the events have run, since they may have closed it.
        // Closed or gone means no pass; Cancelled only skips the rest of the wait.
        if (!delay_ || delay_->Closed) {
            calledOff = true;
            DelayFinished = true;
        } else if (delay_->Cancelled) {
            timer_->stop();
            DelayCount = 0;
            DelayFinished = true;
        }
    }
    if (delay_) {
        delay_->hide();
        delete delay_;
    }
    // Needed when the countdown was called off, as the timer is still running then.
    timer_->stop();
    return !calledOff;
}

// Tests the value before the decrement: from 3, the ticks see 3, 2 and 1, and the third ends the
// wait, after about three seconds.
void fMain::OnTimerTick() {
    const int was = DelayCount--;
    if (was <= 1) {
        timer_->stop();
        DelayFinished = true;
    }
}

void fMain::EditPass() {
    const ActivityScope busy(activity_, Activity::Countdown);
    PreparePass();
    TransportForRecording();
    progress_->show();
    DisableForEditing();
    const bool delayed = delayedRecording_->Value() == ZTwoWaySwitch::On;
    bool ran = false;
    if (!RecordTracksSelected()) {
        QApplication::beep();
        ShowMessage(QStringLiteral("No tracks have been selected for recording!"));
    } else if (ReadPositionsForPass(), !PositionsAllowPass()) {
        // the reason is on the message line
    } else if (delayed && !DoDelay()) {
        ShowMessage(QStringLiteral("Editing Stopped"));
    } else if (!RecordTracksSelected()) {
        // Every record track was deselected during the countdown.
        QApplication::beep();
        ShowMessage(QStringLiteral("No tracks have been selected for recording!"));
    } else {
        ran = true;
        activity_ = Activity::Edit;
        ShowMessage(QStringLiteral("Editing.."));
        ReadPositionsForPass();
        engine_->oProgress = progressDisplay_.get();
        // Also sets the device ids that the round trip lookup below reads back from the engine.
        // Done later, the lookup would use the ids of an earlier pass.
        ApplyPassSettings();
        // The devices' measured round trip, so the take lands in time with what was heard.
        const ZvRoundTripSetting trip =
            RoundTripFor(engine_->WaveInDeviceId(), engine_->WaveOutDeviceId(),
                         engine_->SampleRate(), MaxRoundTripFrames(engine_->SampleRate()));
        // A problem is reported but does not end the pass: it goes on with the frames the lookup
        // returned.
        if (!trip.Problem.empty()) Prompter().Message(this, QString::fromStdString(trip.Problem));
        engine_->setRoundTripFrames(trip.Frames);
        // An overdub sets both flags, as it plays and records at once. They are set only after the
        // countdown, so during the wait StopPass relies on the countdown window's Closed flag.
        engine_->Recording = true;
        engine_->Playing = true;
        AttachMeters();
        engine_->PlaybackMeters = playbackMeters_->Value() == ZTwoWaySwitch::On;
        engine_->setFastMeters(fastMeters_->Value() == ZTwoWaySwitch::On);
        engine_->oTimeProgress = timeDisplay_.get();
        engine_->Setup();
        const bool ok = engine_->EditWave();
        engine_->oProgress = nullptr;
        engine_->oTimeProgress = nullptr;
        engine_->Recording = false;
        engine_->Playing = false;
        ShowMessage(PassOutcome("Editing", ok));
        message_->setToolTip(QString::fromStdString(engine_->DropoutText("Overdub")));
    }
    // A pass that was refused or called off keeps the chosen record tracks, so the user can try
    // again without selecting them anew.
    if (ran && safeRecord_->Value() == ZTwoWaySwitch::On) ResetRecordSelectors();
    progress_->hide();
    TransportAfterRecording();
    EnableAfterEditing();
    emit PassEnded();
}

void fMain::RecordPass() {
    const ActivityScope busy(activity_, Activity::Countdown);
    PreparePass();
    TransportForRecording();
    DisableForRecording();
    const bool delayed = delayedRecording_->Value() == ZTwoWaySwitch::On;
    bool ran = false;
    if (!RecordTracksSelected()) {
        QApplication::beep();
        ShowMessage(QStringLiteral("No tracks have been selected for recording!"));
    } else if (delayed && !DoDelay()) {
        ShowMessage(QStringLiteral("Recording Stopped"));
    } else {
        ran = true;
        activity_ = Activity::Record;
        engine_->setWaveInDeviceId(Program().WaveInDeviceId);
        ShowMessage(QStringLiteral("Recording.."));
        ReadPositionsForPass();
        ApplyPassSettings();
        engine_->Recording = true;
        engine_->oTimeProgress = timeDisplay_.get();
        engine_->Setup();
        const bool ok = engine_->RecordWave();
        engine_->oTimeProgress = nullptr;
        engine_->Recording = false;
        engine_->Playing = false;
        // A recording runs until STOP: stopped is how it ends well.
        stopRequested_ = true;
        // With the flag set above, a good recording reads "Recording Stopped" and never
        // "Completed". A failed one still reads "Failed".
        ShowMessage(PassOutcome("Recording", ok));
        message_->setToolTip(QString::fromStdString(engine_->DropoutText("Recording")));
    }
    if (ran && safeRecord_->Value() == ZTwoWaySwitch::On) ResetRecordSelectors();
    TransportAfterRecording();
    EnableAfterRecording();
    emit PassEnded();
}
