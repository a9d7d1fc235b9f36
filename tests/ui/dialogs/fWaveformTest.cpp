#include "DialogTestSupport.h"

#include "ui/dialogs/fWaveform.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>
#include <filesystem>

using namespace dialogtest;

namespace {

const QColor kGreen(0, 255, 0);
const QColor kWaveRed(192, 0, 0);
const QColor kBackground(64, 64, 64);

class WaveformTest : public DialogTest {
protected:
    // Writes a recording of known frames and loads it into the engine, as the main window holds it.
    void Open(const RecordingRecipe& recipe) {
        path = dir.file("take.zvw");
        MakeRecording(path, recipe);
        engine.setRecordingFileName(path);
        int tracks = 0;
        ASSERT_TRUE(engine.ValidateHeader(tracks));
        engine.LoadWaveFileHeader();
    }
    // Lays the window out for a graph of the given size (the window is not shown: the
    // drawing is read back from what the window drew).
    static void SizeGraph(fWaveform& w, int graphWidth, int graphHeight) {
        const QSize old = w.size();
        const QSize size(graphWidth + 20, graphHeight + 24 + w.Position()->sizeHint().height());
        w.resize(size);
        QResizeEvent e(size, old);
        QCoreApplication::sendEvent(&w, &e);
        ASSERT_EQ(w.Graph()->size(), QSize(graphWidth, graphHeight));
    }
    static QColor At(const QImage& image, int x, int y) { return uitest::Pixel(image, x, y); }
    // Where the window draws a sample of a track.
    static int Y(const fWaveform& w, int track, int sample) {
        const double band = w.Graph()->height() / 4.0 * 0.95;
        return static_cast<int>(std::nearbyint(sample / (65536.0 / band) + w.CentreLine(track)));
    }

    TempDir dir;
    ZvNullHost host;
    ZvWaveMultitrack engine{&host};
    std::string path;
};

} // namespace

TEST_F(WaveformTest, OneSamplePerColumnAndTheTimeScaleOfTheWidth) {
    // +20000 in the frame each column takes (every 90th from frame 1), -20000 in all others:
    // a column that took any other frame, or a peak over its frames, would show -20000.
    Open({.tracks = 4, .rate = 44100, .frames = 30000, .sample = [](std::int64_t f, int t) {
              return static_cast<std::int16_t>((f - 1) % 90 == 0 ? 20000 * (t % 2 ? 1 : -1)
                                                                 : -20000 * (t % 2 ? 1 : -1));
          }});
    fWaveform w(engine);
    SizeGraph(w, 245, 200);
    EXPECT_EQ(w.FramesPerColumn(), 90);
    EXPECT_EQ(w.PixelsPerSecond(), 490);
    EXPECT_EQ(w.PixelsPerTenth(), 49);
    EXPECT_EQ(w.ScreensRead(), 1);

    const QImage g = w.GraphImage();
    for (int t = 1; t <= 4; ++t) {
        const int on = Y(w, t, t % 2 ? 20000 : -20000);
        const int off = Y(w, t, t % 2 ? -20000 : 20000);
        for (int x = 0; x < 244; ++x) {
            EXPECT_EQ(At(g, x, on), kGreen) << "track " << t << " column " << x;
            EXPECT_NE(At(g, x, off), kGreen) << "track " << t << " column " << x;
        }
    }
    // Centre lines in the bands: 200 / 4 / 2 = 25 for the first, then every 47.5 pixels.
    EXPECT_EQ(w.CentreLine(1), 25);
    EXPECT_EQ(w.CentreLine(2), 72);
    EXPECT_EQ(w.CentreLine(4), 168);
    for (int t = 1; t <= 4; ++t) {
        ASSERT_NE(w.lTrackNo(t), nullptr);
        EXPECT_EQ(w.lTrackNo(t)->text(), QString::number(t));
        EXPECT_EQ(w.lTrackNo(t)->y(), w.CentreLine(t) - 5);
    }

    // Only the tick at 0 is a second's; every 49 pixels a tenth's, shorter.
    const QImage s = w.TimeScaleImage();
    const int third = s.height() / 3, fifth = s.height() / 5;
    for (int x = 0; x < 245; ++x) {
        const bool tick = x % 49 == 0;
        EXPECT_EQ(At(s, x, 0) == QColor(Qt::white), tick) << x;
    }
    EXPECT_EQ(At(s, 0, third - 1), QColor(Qt::white));
    EXPECT_EQ(At(s, 49, fifth - 1), QColor(Qt::white));
    EXPECT_NE(At(s, 49, third - 1), QColor(Qt::white));
}

TEST_F(WaveformTest, AOneTrackRecordingHasItsCentreLineAtHalfHeight) {
    Open({.tracks = 1, .rate = 22050, .frames = 22050, .sample = [](std::int64_t, int) {
              return std::int16_t{16384};
          }});
    fWaveform w(engine);
    SizeGraph(w, 245, 160);
    EXPECT_EQ(w.CentreLine(1), 80);
    const QImage g = w.GraphImage();
    const int wave = static_cast<int>(std::nearbyint(16384 / (65536.0 / (160 * 0.95)) + 80));
    EXPECT_EQ(wave, 118);
    for (int x = 0; x < 245; ++x) {
        EXPECT_EQ(At(g, x, 80), kWaveRed) << x;
        EXPECT_EQ(At(g, x, wave), kGreen) << x;
    }
    EXPECT_EQ(w.PixelsPerSecond(), 245) << "a screen spans one second at 22050";
}

TEST_F(WaveformTest, ScrollingSetsTheEnginesStartFrameAndDrawsFromThere) {
    Open({.tracks = 2, .rate = 44100, .frames = 88200, .sample = [](std::int64_t f, int) {
              return static_cast<std::int16_t>(f < 44100 ? -20000 : 20000);
          }});
    fWaveform w(engine);
    SizeGraph(w, 245, 200);
    EXPECT_EQ(w.ScreenStartFrame(), 1);
    w.Position()->setValue(500);
    EXPECT_EQ(engine.StartFrame(), 44100);
    EXPECT_EQ(w.ScreenStartFrame(), 44100);
    const double band = 200 / 2.0 * 0.95;
    const int high = static_cast<int>(std::nearbyint(20000 / (65536.0 / band) + w.CentreLine(1)));
    const int low = static_cast<int>(std::nearbyint(-20000 / (65536.0 / band) + w.CentreLine(1)));
    EXPECT_EQ(At(w.GraphImage(), 0, high), kGreen);
    EXPECT_NE(At(w.GraphImage(), 0, low), kGreen);

    // The start frame stays within the recording at both ends of the bar.
    w.Position()->setValue(1000);
    EXPECT_EQ(engine.StartFrame(), 88200);
    w.Position()->setValue(1);
    EXPECT_EQ(engine.StartFrame(), 88);
}

TEST_F(WaveformTest, AResizeRedrawsTheScreenItShows) {
    Open({.tracks = 2, .rate = 44100, .frames = 88200});
    fWaveform w(engine);
    w.StartFrame = 30001;
    SizeGraph(w, 245, 200);
    EXPECT_EQ(w.ScreenStartFrame(), 30001);
    SizeGraph(w, 400, 150);
    EXPECT_EQ(w.ScreenStartFrame(), 30001) << "not the following screen";
    EXPECT_EQ(w.ScreensRead(), 2);
    // The first column is frame 30001's sample.
    const double band = 150 / 2.0 * 0.95;
    const int y =
        static_cast<int>(std::nearbyint(TestSample(30001, 1) / (65536.0 / band) + w.CentreLine(1)));
    EXPECT_EQ(At(w.GraphImage(), 0, y), kGreen);
}

TEST_F(WaveformTest, PastTheEndOfTheFileTheScreenIsSilent) {
    Open({.tracks = 1, .rate = 44100, .frames = 1000, .sample = [](std::int64_t, int) {
              return std::int16_t{20000};
          }});
    fWaveform w(engine);
    SizeGraph(w, 245, 200);
    const int high = static_cast<int>(std::nearbyint(20000 / (65536.0 / (200 * 0.95)) + 100));
    const QImage g = w.GraphImage();
    for (int x = 0; x * 90 + 1 <= 1000; ++x) EXPECT_EQ(At(g, x, high), kGreen) << x;
    for (int x = 1000 / 90 + 2; x < 244; ++x) {
        EXPECT_EQ(At(g, x, 100), kGreen) << x;
        EXPECT_NE(At(g, x, high), kGreen) << x;
    }
}

TEST_F(WaveformTest, NoRoomOrTicksTooCloseDrawNothingAndNeverHang) {
    Open({.tracks = 2, .rate = 11025, .frames = 5000});
    fWaveform w(engine);
    SizeGraph(w, 0, 100); // no width at all
    EXPECT_EQ(w.ScreensRead(), 0);
    SizeGraph(w, 1, 100); // one column: 22050 frames, half a pixel a second at 11025
    EXPECT_EQ(w.FramesPerColumn(), 22050);
    EXPECT_EQ(w.PixelsPerSecond(), 0);
    EXPECT_EQ(w.PixelsPerTenth(), 0);
    SizeGraph(w, 3, 0); // no height
    EXPECT_EQ(w.GraphImage().height(), 0);

    // An empty recording (its header alone) draws silence from frame 1.
    MakeRecording(dir.file("empty.zvw"), {.tracks = 2, .rate = 44100});
    engine.setRecordingFileName(dir.file("empty.zvw"));
    engine.LoadWaveFileHeader();
    fWaveform e(engine);
    e.StartFrame = 500;
    SizeGraph(e, 245, 100);
    EXPECT_EQ(e.ScreenStartFrame(), 1);
    e.Position()->setValue(700);
    EXPECT_EQ(engine.StartFrame(), 1);
    EXPECT_EQ(At(e.GraphImage(), 100, e.CentreLine(1)), kGreen);
}
