#pragma once

// What the engine needs from the program around it. The window adapts these to message boxes,
// its event loop and its clock timer; the command-line mode and the tests use ZvNullHost.

#include <string>
#include <vector>

class ZvHost {
public:
    virtual ~ZvHost() = default;

    // A message the user must acknowledge (a box with OK and the application title).
    virtual void ShowMessage(const std::string& text) = 0;
    virtual std::string ApplicationTitle() const = 0;
    // Lets pending window events run once. Must return promptly.
    virtual void DoEvents() = 0;
    // Sleeps until a sound device buffer changes, or at most timeoutMs. A host with a window
    // also wakes for a window event, so a pass that waits here never delays the user.
    virtual void WaitForActivity(int timeoutMs);

    // The program-wide counter the window's clock advances every 5 seconds; it bounds how long
    // the engine waits for a device buffer.
    virtual int ClockTicks() const = 0;
    virtual void setClockTicks(int ticks) = 0;
};

// A host without a window: messages are kept (and echoed to standard error when asked),
// events are nothing to run, and the clock never ticks.
class ZvNullHost : public ZvHost {
public:
    explicit ZvNullHost(bool echoToStderr = false) : echo_(echoToStderr) {}

    void ShowMessage(const std::string& text) override;
    std::string ApplicationTitle() const override { return "TaveloLite"; }
    void DoEvents() override {}
    int ClockTicks() const override { return clockTicks_; }
    void setClockTicks(int ticks) override { clockTicks_ = ticks; }

    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

private:
    bool echo_;
    int clockTicks_ = 0;
    std::vector<std::string> messages_;
};

// The host used by an engine that was given none.
ZvHost& DefaultHost();
