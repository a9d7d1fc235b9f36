#pragma once

// A level meter: a column of bars lit from the bottom, the bars above the red line in a
// warning colour. Built for many updates a second: it remembers the level it shows and each
// update paints only the bars between the old and the new level, one rectangle per bar.
//
// The bars are painted into a surface the control keeps, so the window system can show the
// control again at any time; that surface is all the control remembers. Whatever erases it
// (a change of surface colour) leaves the shown level as it was, and the bars come back only
// as far as later updates repaint them.
//
// The log factor is computed when the properties are read from a property bag, not when Max
// or NoOfBars are set. A host that wants the meter in log mode lays it out as a form would:
// it fills a ZPropertyBag with the meter's values and calls ReadProperties (NewTrackMeter
// does so for the main window's meters).
//
// The meter keeps its own enabled state (MeterEnabled) and leaves the widget enabled, so a
// meter that is not MeterEnabled still reports mouse moves for its host's help line.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>

class ZPropertyBag;

class ZBarMeter : public QWidget {
    Q_OBJECT
public:
    // A newly placed meter: the values a form gets when the meter is put on it.
    explicit ZBarMeter(QWidget* parent = nullptr);

    QColor ForeColor() const { return foreColor_; }
    void setForeColor(const QColor& colour);
    // Not MeterEnabled, the surface turns light grey and the bars vanish; enabled again, it
    // takes BackColor. The shown level stays, so the bars return as the level next changes.
    // Persisted as "Enabled".
    bool MeterEnabled() const { return enabled_; }
    void setMeterEnabled(bool enabled);
    // 0 none, 1 a one-pixel sunken line.
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int style);
    // Kept within 0..Max.
    int Value() const { return value_; }
    void setValue(int value);
    int NoOfBars() const { return noOfBars_; }
    void setNoOfBars(int bars);
    int Max() const { return max_; }
    void setMax(int max);
    int RedLine() const { return redLine_; }
    void setRedLine(int redLine);
    QColor RedlineColour() const { return redlineColour_; }
    void setRedlineColour(const QColor& colour);
    bool LogScale() const { return logScale_; }
    void setLogScale(bool log);
    // Also repaints the whole surface in this colour, which erases the bars.
    QColor BackColor() const { return backColor_; }
    void setBackColor(const QColor& colour);

    // Updates the bars to show pValue, which is not limited to the range and does not change
    // Value.
    void Display(int pValue);
    // floor(ln(x) * log factor); 0 for x of 0 and below.
    int GetLog(std::int64_t x) const;
    // Geometry and value step from the current size; the shown level becomes 0.
    void DoResize();
    void Refresh() { Display(value_); }

    void ReadProperties(const ZPropertyBag& bag);
    void WriteProperties(ZPropertyBag& bag) const;

    // What the control shows, for its host's checks and for tests.
    QColor SurfaceColour() const { return surface_; }
    const QImage& Surface() const { return image_; }
    int ShownLevel() const { return shownLevel_; }
    int LogFactor() const { return logFactor_; }
    int ValueStep() const { return valueStep_; }
    // Bar rectangles painted since the meter was made.
    std::int64_t RectanglesPainted() const { return rectanglesPainted_; }

    QSize sizeHint() const override { return {12, 51}; }

signals:
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    // A persisted property was set (the name under which a form would note the change).
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Border() const { return borderStyle_ == 1 ? 1 : 0; }
    QSize InnerSize() const;
    // A new surface of the current inner size in the surface colour, the geometry recomputed
    // and Value drawn from the bottom: what every resize does.
    void Rebuild();
    // Rebuild when the surface no longer has the control's size.
    bool SyncSize();
    void SetSurfaceColour(const QColor& colour);
    void RecomputeLogFactor();
    void PaintBars(std::int64_t fromBar, std::int64_t toBar, const QColor& colour);

    QColor foreColor_;
    QColor surface_{128, 128, 128};
    QColor backColor_{192, 192, 192};
    QColor redlineColour_{255, 0, 0};
    bool enabled_ = true;
    int borderStyle_ = 0;
    int value_ = 0;
    int noOfBars_ = 32;
    int max_ = 100;
    int redLine_ = 80;
    bool logScale_ = false;

    int logFactor_ = 2;
    int barWidth_ = 1;
    int barLeft_ = 0;
    int barPitch_ = 0;
    int barHeight_ = 1;
    int barGap_ = 1;
    int valueStep_ = 1;
    int shownLevel_ = 0;

    QImage image_;
    std::int64_t rectanglesPainted_ = 0;
};

// A track strip's peak meter as the main window lays it out: 16 bars on a log scale up to
// 32767 with the red line at 16384, cyan bars on grey, a one-pixel border, 12 x 51 pixels.
ZBarMeter* NewTrackMeter(QWidget* parent);
