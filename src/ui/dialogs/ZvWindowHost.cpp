#include "ui/dialogs/ZvWindowHost.h"

#include "audio/ZvWaveAudio.h"
#include "ui/dialogs/ZvPrompter.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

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
    // Sleeps in the window's own event loop, so a click during the wait is handled at once;
    // the device's change, the time limit or any window event ends the wait.
    QSocketNotifier device(fd, QSocketNotifier::Read);
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    zvaudio::WaitForDeviceActivity(0);
}

ZvWindowHost& WindowHost() {
    static ZvWindowHost host;
    return host;
}
