// The recorder's window on the virtual devices, for the figures of bench/window.sh (not a test):
//   window_bench startup [FILE]     milliseconds to the shown window, and of its device check
//   window_bench idle SECONDS FILE  CPU seconds per second of the idle window with FILE open
//   window_bench play FILE          CPU seconds per second of sound of a playback from the
//                                   window, meters on, in real time
// Settings and recordings live where XDG_CONFIG_HOME and XDG_DATA_HOME say.

#include "startup/ZvStartup.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvDeviceCheck.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/main/fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Silent : ZvPrompter {
    void Message(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool Ask(QWidget*, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_bench startup [FILE] | idle SECONDS FILE | play FILE\n");
        return 2;
    }
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    Silent prompter;
    SetPrompter(&prompter);
    const std::string mode = argv[1];
    if (mode == "startup") {
        ZvStartupResult started = StartRecorder(argc > 2 ? argv[2] : "");
        QApplication::processEvents();
        const qint64 shown = sinceMain.elapsed();
        QElapsedTimer check;
        check.start();
        RunDeviceCheck(nullptr);
        std::printf("%lld %lld\n", shown, check.elapsed());
        return started.window ? 0 : 1;
    }
    if (mode == "idle" && argc > 3) {
        const int seconds = std::atoi(argv[2]);
        ZvStartupResult started = StartRecorder(argv[3]);
        QApplication::processEvents();
        const double before = CpuSeconds();
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("%.6f\n", (CpuSeconds() - before) / seconds);
        return 0;
    }
    if (mode == "play" && argc > 2) {
        ZvStartupResult started = StartRecorder(argv[2]);
        fMain& w = *started.window;
        QApplication::processEvents();
        const double frames = w.Engine()->FileSizeInSamples();
        const double before = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        w.Play()->setValue(1);
        w.PlaybackPass();
        const double seconds = frames / w.Engine()->SampleRate();
        std::printf("%.6f %.3f %s\n", (CpuSeconds() - before) / seconds, wall.elapsed() / 1000.0,
                    qPrintable(w.lMessage()->text()));
        return 0;
    }
    std::fprintf(stderr, "window_bench: unknown mode %s\n", argv[1]);
    return 2;
}
