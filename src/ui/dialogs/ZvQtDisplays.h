#pragma once

// The engine's displays shown by the window's own controls.

#include "engine/ZvDisplays.h"

class QProgressBar;

// A progress bar as the engine's progress display: value and maximum, nothing else.
class ZProgressBarDisplay : public ZvProgressDisplay {
public:
    explicit ZProgressBarDisplay(QProgressBar* bar) : bar_(bar) {}
    int Value() const override;
    void setValue(int value) override;
    int Max() const override;
    void setMax(int max) override;

private:
    QProgressBar* bar_;
};

class QLabel;
class ZBarMeter;

// A label as the engine's caption display (the time of a pass). Assigned only when the text
// changes, so a pass's many updates cost no repaint.
class ZLabelCaptionDisplay : public ZvCaptionDisplay {
public:
    explicit ZLabelCaptionDisplay(QLabel* label) : label_(label) {}
    void setCaption(const std::string& caption) override;

private:
    QLabel* label_;
};

// A level meter as one of the engine's track meters.
class ZBarMeterDisplay : public ZvMeterDisplay {
public:
    explicit ZBarMeterDisplay(ZBarMeter* meter) : meter_(meter) {}
    void setValue(int value) override;

private:
    ZBarMeter* meter_;
};
