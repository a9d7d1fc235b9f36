#include "ui/dialogs/ZvQtDisplays.h"

#include <QProgressBar>

int ZProgressBarDisplay::Value() const {
    return bar_->value();
}

void ZProgressBarDisplay::setValue(int value) {
    bar_->setValue(value);
}

int ZProgressBarDisplay::Max() const {
    return bar_->maximum();
}

void ZProgressBarDisplay::setMax(int max) {
    bar_->setMaximum(max);
}
