#pragma once

// The engine's host when the program has windows: messages go to the prompter, a yield runs
// the window's pending events, and a wait for a sound device also wakes for a window event.
// The main window's clock advances ClockTicks.

#include "engine/ZvHost.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

class ZvWindowHost : public ZvHost {
public:
    void ShowMessage(const std::string& text) override;
    std::string ApplicationTitle() const override;
    void DoEvents() override;
    void WaitForActivity(int timeoutMs) override;
    int ClockTicks() const override { return clockTicks_; }
    void setClockTicks(int ticks) override { clockTicks_ = ticks; }

private:
    int clockTicks_ = 0;
    // Made at the first wait and kept (a pass waits many times a second); they belong to the
    // application and go with it.
    QPointer<QSocketNotifier> device_;
    QPointer<QTimer> limit_;
};

// The one host of the program's windows.
ZvWindowHost& WindowHost();
