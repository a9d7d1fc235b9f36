// Shows the recorder's window in its states and saves what it paints, for review by eye (not a
// test):  tavelo_main_shots FOLDER   (add QT_SCALE_FACTOR=2 for a high-density screen)
// It keeps its own settings and recordings and runs on the virtual devices.

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvSettings.h"
#include "startup/ZvStartup.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/main/fDelay.h"
#include "ui/main/fMain.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

QString g_out;

// Stands in for a user, since nobody is there to close a dialog: messages go to stderr and every
// question gets "no".
struct QuietPrompter : ZvPrompter {
    void Message(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool Ask(QWidget*, const QString&) override { return false; }
};

// grab() paints the widget into a pixmap, so no visible screen is needed. A failed save is
// reported and the run goes on to the next picture.
void Save(QWidget* w, const QString& name) {
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!w->grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// A 2-track song with a second of music-like sound in it.
std::string MakeSong(const QString& folder) {
    const std::string path = (folder + QStringLiteral("/MyFirstSong.zvw")).toStdString();
    ZvNullHost host;
    ZvWaveMultitrack e(&host);
    e.setRecordingFileName(path);
    e.setNoOfTracks(2);
    e.setSampleRate(44100);
    e.setTitle("My First Song");
    e.CreateFile();
    e.setTrackRecordSetting(1, false);
    e.setTrackRecordSetting(2, false);
    e.setTrackPlaybackPan(1, -12);
    e.setTrackPlaybackPan(2, 20);
    e.setTrackPlaybackVolume(2, 96);
    // The pans, volume and title set above go into the header before f appends the samples.
    e.UpdateWaveFileHeader();
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f.seekp(0, std::ios::end);
    // Samples are expected from byte 3000, where At() in RealTimeWindowTest also counts from. With
    // two tracks of 2-byte samples, frame 2 of track 2 lies at 3000 + (1 * 2 + 1) * 2 = 3006.
    const std::string pad(3000 - 1354, '\0');
    f.write(pad.data(), static_cast<std::streamsize>(pad.size()));
    for (int i = 0; i < 44100 * 30; ++i) {
        const double t = i / 44100.0;
        // The slow sine moves the factor between 0.6 and 1.0 every two seconds, so the level
        // swings while the peak stays within 12000 and fits 16 bits.
        const auto a = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 220 * t) *
                                                 (0.8 + 0.2 * std::sin(2 * M_PI * 0.5 * t)));
        const auto b = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 330 * t));
        f.write(reinterpret_cast<const char*>(&a), 2);
        f.write(reinterpret_cast<const char*>(&b), 2);
    }
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavelo_main_shots OUTPUT_FOLDER\n");
        return 2;
    }
    // Declared before the application and the windows so that it is destroyed after them, when
    // nothing uses the settings or the song any more.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("TAVELOLITE_AUDIO", "virtual");
    // QApplication picks its platform plugin when it is made, so this must come before it. A
    // platform the caller has set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argv: with "-platform xcb shots",
    // argv[1] is now "shots".
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QuietPrompter prompter;
    SetPrompter(&prompter);
    SaveSetting("Options", "Initialise", "Yes");
    SaveSwitchSetting("Current", "DelayedRecording", false);
    SaveSwitchSetting("Current", "PlaybackMeters", true);

    {
        // The enclosing braces destroy this window before the next StartRecorder().
        ZvStartupResult idle = StartRecorder();
        QApplication::processEvents();
        Save(idle.window.get(), QStringLiteral("main-idle-no-recording"));
    }
    const std::string song = MakeSong(home.path());
    ZvStartupResult open = StartRecorder(song);
    fMain& w = *open.window;
    QApplication::processEvents();
    Save(&w, QStringLiteral("main-open-2-tracks"));

    // During playback, in real time, once the meters have had time to move.
    qputenv("TAVELOLITE_VIRTUAL_PACE", "realtime");
    SaveSetting("Performance", "TimeSlice", "0.25");
    // Set before the pass starts, because PlaybackPass() returns only when the pass is over; the
    // timer fires from the events handled during it, and its StopPass() is what lets main go on.
    QTimer::singleShot(1500, &w, [&] {
        Save(&w, QStringLiteral("main-playback"));
        w.StopPass();
    });
    w.Play()->setValue(1);
    w.PlaybackPass();

    // During a countdown, the countdown window on top of the deck.
    SaveSetting("General", "RecordDelay", "10");
    w.DelayedRecording()->setValue(1);
    w.RecordSelect()->setValue(1);
    w.chRecord(1)->setValue(1);
    // MakeSong() saved both tracks unarmed, so track 1 is armed here for the edit pass.
    w.Engine()->setTrackRecordSetting(1, true);
    w.Engine()->Update();
    QTimer::singleShot(300, &w, [&] {
        // Delay() is null when no countdown window is up; the two pictures are then skipped, but
        // the pass is still stopped.
        if (w.Delay()) {
            Save(&w, QStringLiteral("main-countdown-deck"));
            Save(w.Delay(), QStringLiteral("main-countdown"));
        }
        w.StopPass();
    });
    w.Play()->setValue(1);
    w.EditPass();
    Save(&w, QStringLiteral("main-after-countdown"));
    return 0;
}
