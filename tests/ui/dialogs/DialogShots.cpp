// Shows every dialog in the states a user meets them in and saves what each paints, for
// review by eye:
//   tavelo_dialog_shots OUTPUT_FOLDER
// Run it under a real display server (Xvfb) with QT_SCALE_FACTOR=1 and 2 to see the dialogs at
// both pixel ratios. Settings, recordings and sound devices are its own (a temporary folder
// and the virtual devices), so it touches nothing of the user's.

#include "engine/ZvWaveMultitrack.h"
#include "startup/ZvProgram.h"
#include "startup/ZvSettings.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/dialogs/ZDirList.h"
#include "ui/dialogs/ZvPrompter.h"
#include "ui/dialogs/fCheckSoundCardDisp.h"
#include "ui/dialogs/fHelp.h"
#include "ui/dialogs/fNewFile.h"
#include "ui/dialogs/fOptions.h"
#include "ui/dialogs/fSoundCard.h"
#include "ui/dialogs/fWaveform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// Set once in main before the first picture is taken; Save puts it in front of each name.
QString g_out;
// Failures are counted rather than ending the run, so one bad picture does not cost the others. A
// count above zero becomes exit code 1.
int g_failures = 0;

// Prints what would have been a message box, so the run does not stop to wait for a user. A
// question is answered with No.
struct QuietPrompter : ZvPrompter {
    void Message(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool Ask(QWidget*, const QString& text) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return false;
    }
};

// One round of events can post further ones, such as layout and paint requests, so several rounds
// are run before a picture is taken.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Save(const QImage& image, const QString& name) {
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        ++g_failures;
    }
}

// Shows the widget only if it is hidden, so a caller can show it first and prepare its state.
// grab() has the widget paint itself, so windows lying over it do not appear.
void Shoot(QWidget& w, const QString& name) {
    if (!w.isVisible()) w.show();
    Settle();
    Save(w.grab().toImage(), name);
}

// A region of the screen as the display server shows it (for tool tips, which are windows).
void ShootScreen(const QRect& area, const QString& name) {
    // Window 0 means the whole screen, so this picture includes whatever other windows lie within
    // the area.
    Settle();
    QScreen* screen = QGuiApplication::primaryScreen();
    Save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(), name);
}

// Writes a recording in two steps: the engine creates the file with its header, then the samples
// are appended here. With no frames the file stays as the engine left it, and sample is not
// called.
void MakeRecording(const std::string& path, int tracks, int rate, std::int64_t frames,
                   const std::string& title, const std::string& author, bool protect,
                   const std::function<std::int16_t(std::int64_t, int)>& sample) {
    ZvNullHost host;
    ZvWaveMultitrack engine(&host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(tracks);
    engine.setSampleRate(rate);
    engine.setTitle(title);
    engine.setAuthor(author);
    engine.setProtectTab(protect);
    if (!engine.CreateFile()) {
        ++g_failures;
        return;
    }
    if (frames == 0) return;
    // Opened for appending, so that what CreateFile wrote is kept. 3000 - 1354 = 1646 zero bytes
    // go in before the first sample.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(std::string(3000 - 1354, '\0').data(), 3000 - 1354);
    std::vector<char> bytes;
    // Frames and tracks both count from 1, and the tracks of one frame lie side by side. All bytes
    // are gathered in memory first: 3 seconds of 4 tracks at 44100 make 132300 * 4 * 2 = 1058400
    // bytes.
    for (std::int64_t f = 1; f <= frames; ++f)
        for (int t = 1; t <= tracks; ++t) {
            // Going through an unsigned type keeps sign bits out of the shift. A sample of -2
            // becomes 0xFFFE and is stored as FE, FF, low byte first on any machine.
            const auto v = static_cast<std::uint16_t>(sample(f, t));
            bytes.push_back(static_cast<char>(v & 0xff));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A take of four instruments: a low note, a chord, a plucked note dying away and a hi-hat.
std::int16_t Music(std::int64_t f, int t, int rate) {
    // Time in seconds, so a tone keeps its pitch at any sample rate.
    const double s = static_cast<double>(f) / rate;
    const double pi = 3.141592653589793;
    double v = 0;
    switch (t) {
    case 1:
        v = 0.7 * std::sin(2 * pi * 55 * s);
        break;
    case 2:
        v = 0.3 *
            (std::sin(2 * pi * 220 * s) + std::sin(2 * pi * 277 * s) + std::sin(2 * pi * 330 * s));
        break;
    case 3:
        // fmod restarts the decay every half second. By then exp(-1.5) is about 0.22, so each note
        // fades from 0.9 to about 0.2 before the next.
        v = 0.9 * std::exp(-3 * std::fmod(s, 0.5)) * std::sin(2 * pi * 440 * s);
        break;
    default:
        // A burst of 20 ms every 125 ms. The second sine jumps from frame to frame and roughens
        // the tone like noise, yet gives the same samples on each run.
        v = (std::fmod(s, 0.125) < 0.02) ? 0.5 * std::sin(2 * pi * 3000 * s) * std::sin(f * 12.9898)
                                         : 0.0;
        break;
    }
    // The clamp keeps the scaled value within 32000 either way, so the cast to 16 bits cannot
    // overflow.
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000));
}

// A move with no button down, which is a hover. It carries the global position as well as the
// local one, as a real event would.
QMouseEvent MoveEvent(QWidget* w, QPoint at) {
    return QMouseEvent(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
}

void Chooser(const QString& folder, const std::string& recording) {
    // Stored before the first chooser is built, since none of them is handed the folder directly.
    SaveSetting("Current", "Directory", folder.toStdString());
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::New);
        d.tTitle()->setText(QStringLiteral("my first song"));
        Shoot(d, QStringLiteral("chooser-new-icons"));
        // The tool tip over a recording, as the screen shows it.
        QListView* icons = d.IconView();
        const QPoint at = icons->visualRect(d.Files()->index(0, 0)).center();
        // The hover comes first and the tip text is read after it. showText then puts the tip up
        // by hand, so the picture does not depend on the usual hover delay.
        QMouseEvent move = MoveEvent(icons->viewport(), at);
        QApplication::sendEvent(icons->viewport(), &move);
        QToolTip::showText(icons->viewport()->mapToGlobal(at), d.ViewFilesToolTip(),
                           icons->viewport());
        Settle();
        // The area reaches 40 pixels past the frame on three sides and 240 on the right, so a tip
        // that sticks out of the dialog is still in the picture.
        ShootScreen(d.frameGeometry().adjusted(-40, -40, 240, 40),
                    QStringLiteral("chooser-new-tooltip"));
        QToolTip::hideText();
    }
    {
        fNewFile d;
        d.Prepare(fNewFile::Mode::Open);
        d.cFileDetails()->setChecked(true);
        Shoot(d, QStringLiteral("chooser-open-details"));
        d.cFileDetails()->setChecked(false);
    }
    {
        fNewFile d;
        d.setOpenRecording(recording);
        d.Prepare(fNewFile::Mode::Mixdown);
        // Shown and settled before the move is sent, so the folder list has its final layout when
        // (10, 10) is looked up in it. Shoot then finds the dialog visible and leaves it as it is.
        d.show();
        Settle();
        QMouseEvent move = MoveEvent(d.Dir1()->viewport(), {10, 10});
        QApplication::sendEvent(d.Dir1()->viewport(), &move);
        Shoot(d, QStringLiteral("chooser-mixdown-folders"));
    }
}

void Options() {
    fOptions d;
    for (int page = 0; page < 3; ++page) {
        d.TabStrip1()->setCurrentIndex(page);
        Shoot(d, QStringLiteral("options-page%1").arg(page + 1));
    }
}

void SoundCard() {
    {
        fSoundCard d;
        Shoot(d, QStringLiteral("soundcard-devices"));
        d.TabStrip1()->setCurrentIndex(1);
        d.Capabilities()->expandAll();
        Shoot(d, QStringLiteral("soundcard-formats"));
        d.TabStrip1()->setCurrentIndex(0);
        // What a check looks like while it runs, and after one that failed.
        QTimer::singleShot(0, &d,
                           [&] { Save(d.grab().toImage(), QStringLiteral("soundcard-checking")); });
        // Set just before Check and removed after the picture, so the check window further down
        // runs without this fault.
        qputenv("TAVELOLITE_VIRTUAL_FAULT", "open-in=4");
        d.Check();
        Shoot(d, QStringLiteral("soundcard-not-working"));
        qunsetenv("TAVELOLITE_VIRTUAL_FAULT");
        d.hide();
    }
    fCheckSoundCardDisp check;
    // Check() does not return until the check is over, so the picture is taken by a timer that
    // fires once events are handled inside it. The bar is set to 40 by hand to show a partly
    // filled state whatever the real progress.
    QTimer::singleShot(0, &check, [&] {
        check.ProgressBar1()->setValue(40);
        Save(check.grab().toImage(), QStringLiteral("check-window"));
    });
    check.Check();
}

void Waveform(const std::string& four, const std::string& one) {
    ZvNullHost host;
    for (const auto& [path, name] : {std::pair{four, QStringLiteral("waveform-4-tracks")},
                                     std::pair{one, QStringLiteral("waveform-1-track")}}) {
        ZvWaveMultitrack engine(&host);
        engine.setRecordingFileName(path);
        int tracks = 0;
        // A recording that does not validate is counted and passed over, so the other one still
        // gets its pictures.
        if (!engine.ValidateHeader(tracks)) {
            ++g_failures;
            continue;
        }
        engine.LoadWaveFileHeader();
        // The window works on the engine by reference. Being declared after it, the window is
        // destroyed first.
        fWaveform w(engine);
        w.StartFrame = 1;
        w.show();
        Settle();
        Shoot(w, name);
        // Twice the width and one and a half times the height: 312 x 248 would become 624 x 372.
        // Events are settled before the position moves, so the picture shows the new layout.
        w.resize(w.width() * 2, w.height() * 3 / 2);
        Settle();
        w.Position()->setValue(300);
        Shoot(w, name + QStringLiteral("-larger"));
    }
}

void Help() {
    fHelp* help = ShowHelp();
    // Without a help window there is nothing to photograph, so this counts as one failure and the
    // pointer is not used.
    if (!help) {
        ++g_failures;
        return;
    }
    Shoot(*help, QStringLiteral("help-top"));
    help->Browser()->scrollToAnchor(QStringLiteral("mixdown"));
    Shoot(*help, QStringLiteral("help-mixdown"));
    help->close();
}

void Pictures() {
    const qreal ratio = qApp->devicePixelRatio();
    const QList<std::pair<QString, QSize>> pictures = {{"pictures/recording-small.svg", {16, 16}},
                                                       {"pictures/file-small.svg", {16, 16}},
                                                       {"pictures/recording-large.svg", {32, 32}},
                                                       {"pictures/file-large.svg", {32, 32}},
                                                       {"pictures/soundcard.svg", {64, 48}}};
    // The sheet is sized in device pixels but painted in logical ones: at a ratio of 2 it has 720
    // x 160 pixels, while the coordinates below still run to 360 x 80.
    QImage sheet(QSize(360, 80) * ratio, QImage::Format_RGB32);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(192, 192, 192));
    QPainter p(&sheet);
    int x = 8;
    for (const auto& [name, size] : pictures) {
        const QPixmap pm = ZDeckPictures::SvgPicture(name, size, ratio);
        if (pm.isNull()) ++g_failures;
        p.drawPixmap(x, 8, pm);
        // Each picture moves x on by its width and a gap of 12: 8, 36, 64, 108, 152. The last one
        // ends at 216, well within 360.
        x += size.width() + 12;
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    Save(sheet, QStringLiteral("pictures"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavelo_dialog_shots OUTPUT_FOLDER\n");
        return 2;
    }
    // Declared first and so destroyed last: the folder is removed only after the application and
    // all dialogs are gone.
    QTemporaryDir home;
    // The environment is set before QApplication is built, because Qt picks its platform plugin
    // there, and before any setting is read or device listed.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("TAVELOLITE_AUDIO", "virtual");
    qputenv("TAVELOLITE_VIRTUAL_PACE", "fast");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QuietPrompter prompter;
    // Installed before anything that might prompt, and taken out again at the end of main while
    // the object still exists.
    SetPrompter(&prompter);
    FirstRunDefaults();
    EnumerateWaveDevices();

    const QString folder = home.path() + QStringLiteral("/recordings");
    QDir().mkpath(folder + QStringLiteral("/older takes"));
    const auto at = [&](const char* name) {
        return (folder + QLatin1Char('/') + QLatin1String(name)).toStdString();
    };
    const auto music44 = [](std::int64_t f, int t) { return Music(f, t, 44100); };
    // The set covers different cases for the chooser: four tracks and one, protected or not,
    // empty, a very long name without a title, and below two files that are no recordings.
    MakeRecording(at("MyFirstSong.zvw"), 4, 44100, 3 * 44100, "My First Song", "Jo Player", false,
                  music44);
    MakeRecording(at("BassIdea.zvw"), 1, 22050, 22050, "Bass Idea", "Jo Player", true,
                  [](std::int64_t f, int t) { return Music(f, t, 22050); });
    MakeRecording(at("Demo.zvw"), 2, 32000, 0, "Demo", "Sam Drummer", false, music44);
    MakeRecording(at("TheLongestSongTitleOfTheWholeSessionSoFar.zvw"), 2, 44100, 0, "", "", false,
                  music44);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // chooser lists it.
    std::ofstream(at("Broken.zvw")) << "not a recording";
    std::ofstream(at("mix.pcm")) << std::string(4000, '\1');

    Chooser(folder, at("MyFirstSong.zvw"));
    Options();
    SoundCard();
    Waveform(at("MyFirstSong.zvw"), at("BassIdea.zvw"));
    Pictures();
    Help();
    SetPrompter(nullptr);
    if (g_failures) std::fprintf(stderr, "%d pictures could not be made\n", g_failures);
    // Exit codes: 0 when every picture was made, 1 when something failed, 2 for a missing
    // argument.
    return g_failures ? 1 : 0;
}
