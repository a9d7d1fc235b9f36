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
