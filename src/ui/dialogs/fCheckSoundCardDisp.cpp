#include "ui/dialogs/fCheckSoundCardDisp.h"

#include "ui/dialogs/ZvDeviceCheck.h"
#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

using zvlook::Tw;

fCheckSoundCardDisp::fCheckSoundCardDisp(QWidget* parent)
    : QDialog(parent), bar_(new QProgressBar(this)), display_(bar_) {
    setObjectName(QStringLiteral("fCheckSoundCardDisp"));
    zvlook::MakeDeckDialog(this);
    setFixedSize(Tw(5475), Tw(705));
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setGeometry(8, 10, width() - 16, height() - 20);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Checking sound card operation"));
    ZvGen::CentreForm(this);
}

ZvDeviceCheckResults fCheckSoundCardDisp::Check() {
    checking_ = true;
    show();
    QCoreApplication::processEvents();
    const ZvDeviceCheckResults results = RunDeviceCheck(&display_);
    checking_ = false;
    close();
    QCoreApplication::processEvents();
    return results;
}

void fCheckSoundCardDisp::closeEvent(QCloseEvent* event) {
    // The check holds the devices and steps this window's bar; it closes the window itself.
    if (checking_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void fCheckSoundCardDisp::reject() {
    if (!checking_) QDialog::reject();
}
