/*
 * Builds the countdown window and notes the user's answer in two flags, leaving the counting to
 * its owner. The owner passes the seconds left to ShowCount and finds the answer in Cancelled or
 * Closed. Nothing here lowers a flag once it is raised, so a window that has been answered stays
 * answered.
 */
#include "ui/main/fDelay.h"

#include "ui/dialogs/ZvDialogLook.h"
#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

using zvlook::Tw;
using zvlook::TwRect;

fDelay::fDelay(QWidget* parent)
    : QDialog(parent), counter_(new QLabel(this)), startNow_(new QPushButton(this)) {
    setObjectName(QStringLiteral("fDelay"));
    zvlook::MakeDeckDialog(this);
    setFixedSize(Tw(4680), Tw(2745));
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Delay"));

    counter_->setObjectName(QStringLiteral("lCounter"));
    counter_->setGeometry(TwRect(240, 180, 4200, 1485));
    counter_->setAlignment(Qt::AlignCenter);
    QFont big = zvlook::DialogFont(true);
    big.setPointSize(48);
    counter_->setFont(big);
    // The deck's counter: red figures in a dark window.
    counter_->setAutoFillBackground(true);
    // The palette is a copy, so it has to be set back on the label; its Window colour shows
    // because the background is filled.
    QPalette pal = counter_->palette();
    pal.setColor(QPalette::Window, QColor(20, 22, 26));
    pal.setColor(QPalette::WindowText, QColor(255, 48, 32));
    counter_->setPalette(pal);
    counter_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    counter_->setToolTip(QStringLiteral("Shows countdown in seconds"));

    startNow_->setObjectName(QStringLiteral("Command1"));
    startNow_->setText(QStringLiteral("Start Now"));
    startNow_->setGeometry(TwRect(1590, 2040, 1500, 420));
    startNow_->setToolTip(QStringLiteral("Cancels delay and begins recording"));
    startNow_->setDefault(true);
    // Raises the flag and leaves the window open; taking it down is up to the owner.
    connect(startNow_, &QPushButton::clicked, this, [this] { Cancelled = true; });

    ZvGen::CentreForm(this);
}

void fDelay::ShowCount(int n) {
    const QString text = n == 0 ? QString() : QString::number(n);
    // Repeated calls within the same second leave the label alone and cause no repaint.
    if (counter_->text() != text) counter_->setText(text);
}

void fDelay::closeEvent(QCloseEvent* event) {
    Closed = true;
    QDialog::closeEvent(event);
}

// Escape comes through here, so closeEvent alone would miss it.
void fDelay::reject() {
    Closed = true;
    QDialog::reject();
}
