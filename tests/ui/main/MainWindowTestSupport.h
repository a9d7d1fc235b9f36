#pragma once

// What the main window's tests share: the window made and loaded on the virtual devices, with a
// prompter that answers for the user, a clean settings store, recordings made to order, and a
// way to look at the window while a pass it started is running.

#include "ui/main/fMain.h"

#include "../dialogs/DialogTestSupport.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace maintest {

using dialogtest::MakeRecording;
using dialogtest::RecordingRecipe;
using testsupport::TempDir;

class MainWindowTest : public dialogtest::DialogTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window and runs its load handler (the last recording, or fileToOpen).
    fMain& Open(const std::string& fileToOpen = {});
    // A recording of `frames` frames in the test's folder, stored as the last one opened.
    std::string Recording(const std::string& name, RecordingRecipe recipe);
    // Presses a switch of the window as the mouse does.
    static void Click(QWidget* control);
    // Presses PLAY and, once the pass (or its countdown) lets the window's events run, calls
    // during() and then presses STOP, unless during() returns false. Returns when the window is
    // idle again.
    void PlayAndStop(const std::function<bool()>& during = {});
    // The status line.
    QString Message() const;

    TempDir dir;
    std::unique_ptr<fMain> window;
};

// A control's state as the state table writes it: "E" or "D" (it answers or not), then for a
// switch its value (0 off, 1 on, 2 grayed), and "h" when it is hidden.
std::string State(QWidget* control);

} // namespace maintest
