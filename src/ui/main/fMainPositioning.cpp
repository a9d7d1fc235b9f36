// The start and stop positions, like winding a tape before pressing PLAY, and what the devices
// and the protect tab allow the transport to do.

#include "ui/main/fMain.h"

#include "startup/ZvProgram.h"
#include "ui/controls/ZTwoWaySwitch.h"

#include <QLabel>
#include <QScrollBar>

// The positioning switch isn't in this list; its state is set separately by the callers that need
// to.
void fMain::SetPositionControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{position_, positionStop_, timeStart_,
                                                      timeEnd_, timeStartCap_, timeEndCap_})
        w->setEnabled(enabled);
}

// The engine is told the mode first, then receives both bars' present values together with their
// maxima, so it starts from what the window shows.
void fMain::TurnPositioningOn() {
    if (!engine_) return;
    engine_->setPositioningOn(true);
    SetPositionControlsEnabled(true);
    engine_->ChangePosition(position_->value(), position_->maximum());
    engine_->ChangePositionStop(positionStop_->value(), positionStop_->maximum());
}

// Also works with no recording open, as when ShowNoRecording runs at startup: the controls are
// disabled and there is no engine to tell.
void fMain::TurnPositioningOff() {
    if (engine_) engine_->setPositioningOn(false);
    SetPositionControlsEnabled(false);
}

// Takes the switch's state from the engine's flag. With positioning off, the bars are left as they
// are, since TurnPositioningOff has disabled them.
void fMain::EnablePositioningControls() {
    if (!engine_) return;
    if (engine_->PositioningOn()) {
        SetPositionControlsEnabled(true);
        positioningSwitch_->setValue(ZTwoWaySwitch::On);
    } else {
        positioningSwitch_->setValue(ZTwoWaySwitch::Off);
    }
    positioningSwitch_->setSwitchEnabled(true);
}

// Changes only the window. The engine keeps its positioning flag through a pass, and
// EnablePositioningControls later restores the switch from it.
void fMain::DisablePositioningControls() {
    SetPositionControlsEnabled(false);
    positioningSwitch_->setSwitchEnabled(false);
    positioningSwitch_->setValue(ZTwoWaySwitch::Grayed);
}

QString fMain::PositionTimeText(int frame) {
    // Frame 1 lies at the very start.
    return QString::fromStdString(engine_->ConvFramesToMinsSecsTenths(std::max(frame, 1) - 1));
}

// The labels show where the engine will really start and stop, never a place of their own.
void fMain::OnPositionChanged() {
    if (Initialising || !engine_) return;
    // The stop is pushed along by the start: moving the start to 40 with the stop at 25 sets the
    // stop to 40.
    if (positionStop_->value() < position_->value()) positionStop_->setValue(position_->value());
    engine_->ChangePosition(position_->value(), position_->maximum());
    timeStart_->setText(PositionTimeText(engine_->PositionStartFrame()));
}

void fMain::OnPositionStopChanged() {
    if (Initialising || !engine_) return;
    engine_->ChangePositionStop(positionStop_->value(), positionStop_->maximum());
    timeEnd_->setText(PositionTimeText(engine_->PositionStopFrame()));
}

// Sets RecordAllowed, which the pass methods below consult later. It also puts the record and play
// switches back to Off or Grayed, so it belongs to the idle window and not to a running pass.
void fMain::SoundCardFunctionControlsEnable() {
    if (!engine_) return;
    const ZvProgram& program = Program();
    // All three must hold: the tab permits recording, an input device exists, and the input is
    // usable.
    RecordAllowed = !engine_->ProtectTab() && program.WaveInDeviceCount > 0 && program.InputUsable;
    recordSelect_->setSwitchEnabled(RecordAllowed);
    recordSelect_->setValue(RecordAllowed ? ZTwoWaySwitch::Off : ZTwoWaySwitch::Grayed);
    if (program.WaveOutDeviceCount > 0 && program.OutputUsable) {
        play_->setSwitchEnabled(true);
        play_->setValue(ZTwoWaySwitch::Off);
        play_->setImageOn(2);
    } else {
        play_->setSwitchEnabled(false);
        play_->setValue(ZTwoWaySwitch::Grayed);
    }
}
