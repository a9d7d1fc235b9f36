#pragma once

// The small window with a progress bar that start-up shows while it checks the sound devices.
// It cannot be closed while the check runs: a close asked for meanwhile waits for its end.

#include "engine/ZvWaveMultitrack.h"
#include "ui/dialogs/ZvQtDisplays.h"

#include <QDialog>

class QProgressBar;

class fCheckSoundCardDisp : public QDialog {
    Q_OBJECT
public:
    explicit fCheckSoundCardDisp(QWidget* parent = nullptr);

    // Shows the window without waiting, lets it paint, checks the chosen devices with its
    // progress bar (the program-wide results take what the check found) and closes it.
    ZvDeviceCheckResults Check();
    bool Checking() const { return checking_; }

    QProgressBar* ProgressBar1() const { return bar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QProgressBar* bar_;
    ZProgressBarDisplay display_;
    bool checking_ = false;
};
