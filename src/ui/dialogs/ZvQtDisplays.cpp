#include "ui/dialogs/ZvQtDisplays.h"

#include "ui/controls/ZBarMeter.h"

#include <QLabel>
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

void ZLabelCaptionDisplay::setCaption(const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    if (label_->text() != text) label_->setText(text);
}

void ZBarMeterDisplay::setValue(int value) {
    meter_->setValue(value);
}
