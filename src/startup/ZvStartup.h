#pragma once

// The recorder's start-up: the splash, the recordings folder, the first run's defaults, the
// sound devices and their check (with what does not work told), then the main window.

#include <memory>
#include <string>

class fMain;

struct ZvStartupResult {
    // The window, shown; none when start-up ended the program (no sound device at all).
    std::unique_ptr<fMain> window;
    // No backend was chosen and the real devices found none, so the virtual devices stand in.
    bool virtualDevices = false;
};

// Runs the start-up sequence in a running QApplication. fileToOpen, when given, is the
// recording the window opens instead of the last one.
ZvStartupResult StartRecorder(const std::string& fileToOpen = {});

// The whole program with its window: start-up, then the window's life. The exit status.
int RunRecorderWindow(int& argc, char** argv, const std::string& fileToOpen);
