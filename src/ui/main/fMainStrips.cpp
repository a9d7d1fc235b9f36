// The track strips' controls, what they pass to the engine (and through it to the recording's
// header), and which controls the window offers in each of its states.

#include "ui/main/fMain.h"

#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/fWaveform.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace {

// A switch's two states at once: what it shows and whether it answers.
void Set(ZTwoWaySwitch* s, bool enabled, int value) {
    s->setSwitchEnabled(enabled);
    s->setValue(value);
}

} // namespace

// --- One strip ---------------------------------------------------------------------------

void fMain::DisableTrack(int n) {
    // Tracks count from 1 and strips_ from 0, so track 1 is strips_[0]. The switches and sliders
    // stop answering but keep their values, and the meter stays enabled.
    Strip& s = strips_[n - 1];
    s.record->setSwitchEnabled(false);
    s.playback->setSwitchEnabled(false);
    s.pan->setSliderEnabled(false);
    s.volume->setSliderEnabled(false);
}

// Only the record selector is locked. Playback, pan and volume still answer, so the mix can be
// changed while it is heard.
void fMain::DisableTrackForPlayback(int n) {
    strips_[n - 1].record->setSwitchEnabled(false);
}

// For strips beyond the recording's last track. Unlike DisableTrackAndReset, it grays the switches
// and leaves the slider values alone.
void fMain::DisableTrackCompletely(int n) {
    Strip& s = strips_[n - 1];
    Set(s.record, false, ZTwoWaySwitch::Grayed);
    Set(s.playback, false, ZTwoWaySwitch::Grayed);
    s.pan->setSliderEnabled(false);
    s.volume->setSliderEnabled(false);
    s.meter->setMeterEnabled(false);
}

// ShowNoRecording calls this while the old engine may still be open. Setting pan and volume to 0
// makes the sliders report a change; without the Initialising guard, OnPan and OnVolume would
// write those zeros into the recording being closed.
void fMain::DisableTrackAndReset(int n) {
    const QScopedValueRollback<bool> quiet(Initialising, true);
    Strip& s = strips_[n - 1];
    Set(s.record, false, ZTwoWaySwitch::Off);
    Set(s.playback, false, ZTwoWaySwitch::Off);
    s.pan->setSliderEnabled(false);
    s.pan->setValue(0);
    s.volume->setSliderEnabled(false);
    s.volume->setValue(0);
    s.meter->setMeterEnabled(false);
    s.numberAbove->setEnabled(false);
    s.numberBelow->setEnabled(false);
}

// Enables without setting values. After DisableTrackCompletely the switches remain Grayed until
// the caller sets them, as ShowRecording does straight afterwards.
void fMain::EnableTrack(int n) {
    Strip& s = strips_[n - 1];
    s.record->setSwitchEnabled(true);
    s.playback->setSwitchEnabled(true);
    s.pan->setSliderEnabled(true);
    s.volume->setSliderEnabled(true);
    s.meter->setMeterEnabled(true);
    s.numberAbove->setEnabled(true);
    s.numberBelow->setEnabled(true);
}

// Gives back the record selector that DisableTrackForPlayback took; the other strip controls were
// never locked.
void fMain::EnableTrackAfterPlayback(int n) {
    Strip& s = strips_[n - 1];
    s.record->setSwitchEnabled(true);
    s.numberAbove->setEnabled(true);
    s.numberBelow->setEnabled(true);
}

// --- The strips' handlers ------------------------------------------------------------------

void fMain::ConnectStrip(int n) {
    // The track number is captured by value, so each handler knows its strip. The playback
    // selector needs none, because its handler goes through all tracks.
    Strip& s = strips_[n - 1];
    connect(s.record, &ZTwoWaySwitch::Click, this, [this, n] { OnRecordSelector(n); });
    connect(s.playback, &ZTwoWaySwitch::Click, this, &fMain::OnPlaybackSelector);
    connect(s.pan, &QSlider::valueChanged, this, [this, n] { OnPan(n); });
    connect(s.volume, &QSlider::valueChanged, this, [this, n] { OnVolume(n); });
}

void fMain::OnRecordSelector(int n) {
    if (Initialising || !engine_) return;
    int selected = 0;
    for (const Strip& s : strips_)
        if (s.record && s.record->Value() == ZTwoWaySwitch::On) ++selected;
    // With tracks 1 and 2 set, a click on track 4 makes three: track 4 goes back to Off, and the
    // return comes before anything reaches the engine.
    if (selected >= 3) {
        QApplication::beep();
        ShowMessage(QStringLiteral("No more than two tracks can be set to record at a time"));
        strips_[n - 1].record->setValue(ZTwoWaySwitch::Off);
        return;
    }
    // An overdub that lost its last record track would play on recording nothing.
    // (A selector that answers during a countdown belongs to an overdub's.)
    if (selected == 0 && (activity_ == Activity::Edit || activity_ == Activity::Countdown)) {
        QApplication::beep();
        ShowMessage(QStringLiteral("One track must stay set to record"));
        strips_[n - 1].record->setValue(ZTwoWaySwitch::On);
        return;
    }
    // Sends the state of every track, not just the one clicked. A Grayed selector matches neither
    // test, so that track's stored setting is left alone.
    for (int t = 1; t <= engine_->NoOfTracks(); ++t) {
        const int v = strips_[t - 1].record->Value();
        if (v == ZTwoWaySwitch::On) engine_->setTrackRecordSetting(t, true);
        if (v == ZTwoWaySwitch::Off) engine_->setTrackRecordSetting(t, false);
    }
    engine_->Update();
    UpdateHeader();
}

// Sets no limit, unlike the record selectors: all tracks may be off.
void fMain::OnPlaybackSelector() {
    if (Initialising || !engine_) return;
    for (int t = 1; t <= engine_->NoOfTracks(); ++t) {
        const int v = strips_[t - 1].playback->Value();
        if (v == ZTwoWaySwitch::On) engine_->setTrackPlaybackSetting(t, true);
        if (v == ZTwoWaySwitch::Off) engine_->setTrackPlaybackSetting(t, false);
    }
    engine_->Update();
    UpdateHeader();
}

// Runs for any change of the slider's value, by hand or by setValue. Code that fills the sliders
// from the recording must therefore set Initialising first, or each step would rewrite the header.
void fMain::OnPan(int n) {
    if (Initialising || !engine_) return;
    engine_->setTrackPlaybackPan(n, strips_[n - 1].pan->value());
    UpdateHeader();
}

void fMain::OnVolume(int n) {
    if (Initialising || !engine_) return;
    engine_->setTrackPlaybackVolume(n, strips_[n - 1].volume->value());
    UpdateHeader();
}

void fMain::OnRecordChannels() {
    if (Initialising || !engine_) return;
    // The switch holds 0 or 1 and the engine's mode 1 or 2, so 0 becomes 1 and any other value 2.
    // ShowRecording maps them back.
    engine_->setRecordMode(recordChannels_->Value() != 0 ? 2 : 1);
    UpdateHeader();
}

void fMain::OnPlaybackChannels() {
    if (Initialising || !engine_) return;
    engine_->setPlaybackMode(playbackChannels_->Value() != 0 ? 2 : 1);
    UpdateHeader();
}

void fMain::OnPlaybackMeters() {
    if (Initialising) return;
    const bool on = playbackMeters_->Value() == ZTwoWaySwitch::On;
    // The choice is the user's whether or not a recording is open: the next start shows it.
    SaveSwitchSetting("Current", "PlaybackMeters", on);
    if (!engine_) return;
    // Switching off also sets the meters to 0, so none stays at its last level.
    engine_->PlaybackMeters = on;
    if (!on)
        for (int t = 1; t <= engine_->NoOfTracks(); ++t) strips_[t - 1].meter->setValue(0);
}

// The engine writes the header, so a handler must hand it the new setting before calling this.
// Protection is followed only when idle, because FollowProtection resets the transport switches
// and the toolbar to their idle state.
void fMain::UpdateHeader() {
    if (!engine_) return;
    engine_->UpdateWaveFileHeader();
    // Another program may have protected the file meanwhile: the rewrite kept that.
    if (activity_ == Activity::Idle) FollowProtection();
}

// Needs an open engine. On protectTab_ the value 0 means protected, so it returns early if the
// window already shows that. It works in one direction only: protection that has been lifted isn't
// picked up here.
void fMain::FollowProtection() {
    if (!engine_->ProtectTab() || protectTab_->Value() == 0) return;
    // The record selectors are about to be shown as Off. The guard keeps their handlers from
    // storing that as the recording's own selection.
    const QScopedValueRollback<bool> quiet(Initialising, true);
    protectTab_->setValue(0);
    for (int t = 1; t <= engine_->NoOfTracks(); ++t) chRecord(t)->setValue(ZTwoWaySwitch::Off);
    // Recomputes RecordAllowed, now false, and so grays the record switch; SetToolbarIdle then
    // takes away Erase.
    SoundCardFunctionControlsEnable();
    SetToolbarIdle();
}

// A switch that was never stored starts as on. The guard keeps OnPlaybackMeters from saving a
// value that has only just been read.
void fMain::LoadStoredSwitches() {
    const QScopedValueRollback<bool> quiet(Initialising, true);
    delayedRecording_->setValue(GetSwitchSetting("Current", "DelayedRecording", true) ? 1 : 0);
    safeRecord_->setValue(GetSwitchSetting("Current", "SafeRecord", true) ? 1 : 0);
    playbackMeters_->setValue(GetSwitchSetting("Current", "PlaybackMeters", true) ? 1 : 0);
}

// --- The window's states -------------------------------------------------------------------

void fMain::SetToolbarEnabled(bool enabled) {
    for (QAction* a : toolbarActions_) a->setEnabled(enabled);
}

// One recording is open at a time: New and Open are offered only without one, and Close, Mixdown
// and the like only with one. Since this reads engine_, call it after the engine has been set or
// released.
void fMain::SetToolbarIdle() {
    const bool open = engine_ != nullptr;
    const ZvProgram& program = Program();
    const bool anyDevice = program.WaveInDeviceCount > 0 || program.WaveOutDeviceCount > 0;
    ToolbarButton(QStringLiteral("New"))->setEnabled(!open);
    ToolbarButton(QStringLiteral("Open"))->setEnabled(!open);
    ToolbarButton(QStringLiteral("Close"))->setEnabled(open);
    // The test of open comes first, so engine_ isn't dereferenced when there is none.
    ToolbarButton(QStringLiteral("Erase"))->setEnabled(open && !engine_->ProtectTab());
    ToolbarButton(QStringLiteral("Mixdown"))->setEnabled(open);
    ToolbarButton(QStringLiteral("Waveform"))->setEnabled(open && anyDevice);
    ToolbarButton(QStringLiteral("Options"))->setEnabled(true);
    ToolbarButton(QStringLiteral("Sound"))->setEnabled(true);
    ToolbarButton(QStringLiteral("Help"))->setEnabled(true);
}

// Can be called with or without an open recording. The strips are reset under their own guard and
// the waveform window is closed before the engine is released.
void fMain::ShowNoRecording() {
    for (int n = 1; n <= kStrips; ++n) DisableTrackAndReset(n);
    for (ZTwoWaySwitch* s : {stop_, play_, recordSelect_, positioningSwitch_})
        Set(s, false, ZTwoWaySwitch::Grayed);
    play_->setImageOn(2);
    TurnPositioningOff();
    recordChannels_->setSwitchEnabled(false);
    playbackChannels_->setSwitchEnabled(false);
    safeRecord_->setSwitchEnabled(false);
    Set(protectTab_, false, ZTwoWaySwitch::Grayed);
    position_->hide();
    BringToFront(Cassette::Logo);
    CloseWaveformWindow();
    meters_.meters.clear();
    engine_.reset();
    RecordAllowed = false;
    // Must follow the reset of engine_; earlier, the toolbar would still offer Close and refuse
    // Open.
    SetToolbarIdle();
    ShowMessage(QStringLiteral("Idle"));
    ShowEmptyTitle();
}

// Needs a non-null engine_. Refills the whole panel from it, and so serves after opening and also
// after an undo, a redo or an import, when settings, protection and length may have changed.
void fMain::ShowRecording() {
    ZvWaveMultitrack& e = *engine_;
    {
        // Covers the filling of strips and switches. Without it, the first slider set would send
        // its value through the handlers and rewrite the header while the panel is still half
        // filled.
        const QScopedValueRollback<bool> quiet(Initialising, true);
        // Bounded by both counts, so a recording with more tracks than the window has strips
        // doesn't run past the array. With four tracks, strips 1 to 4 are filled and the rest are
        // grayed by the next loop.
        for (int n = 1; n <= e.NoOfTracks() && n <= kStrips; ++n) {
            EnableTrack(n);
            Strip& s = strips_[n - 1];
            s.volume->setValue(e.TrackPlaybackVolume(n));
            s.pan->setValue(e.TrackPlaybackPan(n));
            s.record->setValue(e.TrackRecordSetting(n) ? 1 : 0);
            s.playback->setValue(e.TrackPlaybackSetting(n) ? 1 : 0);
        }
        for (int n = e.NoOfTracks() + 1; n <= kStrips; ++n) DisableTrackCompletely(n);
        TurnPositioningOff();
        Set(stop_, false, ZTwoWaySwitch::Grayed);
        recordChannels_->setSwitchEnabled(true);
        playbackChannels_->setSwitchEnabled(true);
        recordChannels_->setValue(e.RecordMode() == 1 ? 0 : 1);
        playbackChannels_->setValue(e.PlaybackMode() == 1 ? 0 : 1);
        protectTab_->setValue(e.ProtectTab() ? 0 : 1);
        // A protected recording shows no record track (its stored selection stays as it is).
        if (e.ProtectTab())
            for (int n = 1; n <= e.NoOfTracks(); ++n) chRecord(n)->setValue(ZTwoWaySwitch::Off);
    }
    // Comes after the strips because it settles RecordAllowed from the protect tab and the
    // devices, and with it the record and play switches.
    SoundCardFunctionControlsEnable();
    Set(stop_, false, ZTwoWaySwitch::Grayed);
    position_->show();
    SetToolbarIdle();
    EnablePositioningControls();
    Set(positioningSwitch_, true, ZTwoWaySwitch::Off);
    // A bar already at 1 reports no change, so both handlers are called directly below. They give
    // the engine its positions and refresh the time labels, and they must run outside the guard,
    // which would make them return at once.
    position_->setValue(1);
    positionStop_->setValue(1);
    OnPositionChanged();
    OnPositionStopChanged();
    safeRecord_->setSwitchEnabled(true);
    protectTab_->setSwitchEnabled(true);
    // The engine may be a new one that hasn't yet been told the user's choice of meters.
    e.PlaybackMeters = playbackMeters_->Value() == ZTwoWaySwitch::On;
    ShowTitle(e.Title(), e.RecordingFileName());
    BringToFront(Cassette::CassetteAndLogo);
}

// The part that all passes share, in both directions. Play, record select, the strips and the
// positioning controls differ between passes and are left to the callers.
void fMain::SetPanelForPass(bool during) {
    if (during)
        SetToolbarEnabled(false);
    else
        SetToolbarIdle();
    recordChannels_->setSwitchEnabled(!during);
    playbackChannels_->setSwitchEnabled(!during);
    protectTab_->setSwitchEnabled(!during);
    BringToFront(during ? Cassette::CassetteOnly : Cassette::CassetteAndLogo);
    help_->setVisible(!during);
}

// Locks the strips as well, then does all that an edit does.
void fMain::DisableForRecording() {
    for (int n = 1; n <= engine_->NoOfTracks(); ++n) DisableTrack(n);
    DisableForEditing();
}

void fMain::DisableForEditing() {
    // Every strip control stays: the mix can be adjusted while the new take goes down.
    SetPanelForPass(true);
    play_->setSwitchEnabled(false);
    recordSelect_->setSwitchEnabled(false);
    // The controls are grayed, but the engine's positioning flag and positions stay in force for
    // the pass.
    DisablePositioningControls();
}

// The positioning controls aren't disabled here, in keeping with HandleKey, where Home moves the
// position during playback too.
void fMain::DisableForPlayback() {
    for (int n = 1; n <= engine_->NoOfTracks(); ++n) DisableTrackForPlayback(n);
    SetPanelForPass(true);
    play_->setSwitchEnabled(false);
    // Where recording isn't allowed, the switch has already been disabled and grayed by
    // SoundCardFunctionControlsEnable.
    if (RecordAllowed) recordSelect_->setSwitchEnabled(false);
}

void fMain::EnableAfterRecording() {
    EnableAfterEditing();
    // Off is set only where recording is allowed; otherwise the switch keeps its Grayed look.
    if (RecordAllowed) recordSelect_->setValue(ZTwoWaySwitch::Off);
    play_->setImageOn(2);
}

// Undoes both DisableForEditing and the strip locks of DisableForRecording; enabling strips that
// were never locked changes nothing. The positioning switch returns to On or Off as the engine's
// flag says.
void fMain::EnableAfterEditing() {
    for (int n = 1; n <= engine_->NoOfTracks(); ++n) EnableTrack(n);
    SetPanelForPass(false);
    EnablePositioningControls();
}

// Leaves the playback, pan and volume controls alone, so a mix adjusted during the pass stays as
// the user set it.
void fMain::EnableAfterPlayback() {
    for (int n = 1; n <= engine_->NoOfTracks(); ++n) EnableTrackAfterPlayback(n);
    SetPanelForPass(false);
}

// Does nothing when no waveform window is open. The window is deleted at once and not left for the
// event loop, so it is gone when the caller goes on to change or release the recording.
void fMain::CloseWaveformWindow() {
    if (waveform_) {
        waveform_->close();
        delete waveform_;
    }
}
