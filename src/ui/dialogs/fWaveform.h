#pragma once

// The waveform window: every track of the open recording drawn one screen (22050 frames) at a
// time, read from the recording file in one read, with a time scale under the graph and a
// scroll bar that moves through the recording and sets the engine's start frame.
//
// It keeps a reference to the main window's engine: whoever releases that engine closes its
// waveform windows first.

#include "storage/ZvRawFile.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QScrollBar;
class ZvWaveMultitrack;

class fWaveform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerScreen = 22050;

    explicit fWaveform(ZvWaveMultitrack& engine, QWidget* parent = nullptr);
    ~fWaveform() override;

    // Where the first screen starts; set before the window is first shown (or laid out).
    int StartFrame = 1;

    // The first frame of the screen shown.
    int ScreenStartFrame() const { return screenStart_; }
    // Frames a pixel column stands for, pixels a second and pixels a tenth of the last drawing.
    int FramesPerColumn() const { return step_; }
    int PixelsPerSecond() const { return pixelsPerSecond_; }
    int PixelsPerTenth() const { return pixelsPerTenth_; }
    // The centre line of a track (1-based) in the graph, from the last layout.
    int CentreLine(int track) const;
    // What the graph and the time scale show, as drawn (in device pixels).
    const QImage& GraphImage() const { return graphImage_; }
    const QImage& TimeScaleImage() const { return timeImage_; }
    // How many screens have been read from the file (each is one read).
    int ScreensRead() const { return screensRead_; }

    QWidget* Graph() const { return graph_; }
    QWidget* TimeScale() const { return timeScale_; }
    QScrollBar* Position() const { return position_; }
    QLabel* lTrackNo(int track) const;

    // Reads the screen that starts at frame and draws it (what a scroll does after it has
    // moved the start frame).
    void DrawScreen(int frame);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing the window lets go of the recording file; showing it again opens it anew.
    void closeEvent(QCloseEvent* event) override;

private:
    void Load();
    void LayOut();
    bool ReadScreen(int frame);
    void DrawTimeScale();
    void DrawGraph();
    void OnScroll(int value);
    int LastFrame();

    ZvWaveMultitrack& engine_;
    ZvRawFile file_;
    bool loaded_ = false;
    bool usable_ = false;
    int tracks_ = 0;
    std::vector<std::int16_t> screen_;
    int screenStart_ = 1;
    int screensRead_ = 0;
    int step_ = 1;
    int pixelsPerSecond_ = 0;
    int pixelsPerTenth_ = 0;
    std::vector<int> centres_;
    double divisor_ = 1.0;

    QWidget* graph_;
    QWidget* timeScale_;
    QScrollBar* position_;
    std::vector<QLabel*> labels_;
    QImage graphImage_;
    QImage timeImage_;
};
