#include "ui/dialogs/ZvWindowHost.h"

#include "audio/ZvWaveAudio.h"
#include "ui/dialogs/ZvPrompter.h"

#include <QApplication>
#include <QEventLoop>

void ZvWindowHost::ShowMessage(const std::string& text) {
    Prompter().Message(QApplication::activeWindow(), QString::fromStdString(text));
}

std::string ZvWindowHost::ApplicationTitle() const {
    return ::ApplicationTitle().toStdString();
}

void ZvWindowHost::DoEvents() {
    QCoreApplication::processEvents();
}

void ZvWindowHost::WaitForActivity(int timeoutMs) {
    if (zvaudio::WaitForDeviceActivity(0)) return;
    const int fd = zvaudio::DeviceActivityDescriptor();
    if (fd < 0 || !QCoreApplication::instance()) {
        zvaudio::WaitForDeviceActivity(timeoutMs);
        return;
    }
    if (!device_ || !limit_ || device_->socket() != fd) {
        delete device_;
        delete limit_;
        device_ = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        limit_ = new QTimer(QCoreApplication::instance());
        limit_->setSingleShot(true);
    }
    // Sleeps in the window's own event loop, so a click during the wait is handled at once;
    // the device's change, the time limit or any window event ends the wait. The notifier
    // listens only while a wait lasts: a change left pending would wake the loop for ever.
    device_->setEnabled(true);
    limit_->start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    limit_->stop();
    device_->setEnabled(false);
    zvaudio::WaitForDeviceActivity(0);
}

ZvWindowHost& WindowHost() {
    static ZvWindowHost host;
    return host;
}
