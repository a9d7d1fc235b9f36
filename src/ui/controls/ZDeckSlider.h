#pragma once

// A slider drawn as a part of the deck: upright, a mixing desk's fader (a slot with a scale of
// ticks and a ribbed cap); lying, a pan control (a slot with a centre mark and a small knob).
// In every behaviour it is a QSlider: range, steps, keys, wheel, tracking, inverted appearance
// and controls, and its signals. Its cap is where the mouse finds it, as its geometry is
// given to QSlider's own mouse handling.
//
// Like the deck's switches it keeps its own enabled state (SliderEnabled) and leaves the
// widget enabled, so a slider that is off still reports mouse moves for its host's help line.
// A slider that is not SliderEnabled is drawn grey and leaves mouse presses, drags, the wheel
// and keys alone (they go on to the window); a host's setValue still moves it.

#include <QSlider>

class ZDeckSlider : public QSlider {
    Q_OBJECT
public:
    explicit ZDeckSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool SliderEnabled() const { return enabled_; }
    void setSliderEnabled(bool enabled);

    // Where the cap is drawn and grabbed, in the widget's pixels.
    QRect CapRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool enabled_ = true;
};

// The main window's track fader: 41 x 78 pixels, 0 to 256 with 0 at the top (the loudest
// position), steps of 1 and 16; Up, Page Up and the wheel turned away move the cap up.
ZDeckSlider* NewTrackFader(QWidget* parent);
// The main window's pan control: 49 x 17 pixels, -32 (left) to 32 (right), steps of 1 and 5.
ZDeckSlider* NewTrackPan(QWidget* parent);
