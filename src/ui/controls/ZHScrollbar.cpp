/*
 * Holds four properties beside a child scroll bar that fills the widget. A setter stores its value
 * and then emits PropertyChanged with the property's name, even when the value is the same, so a
 * listener reads the new one. ReadProperties fills the fields directly and emits nothing.
 */
#include "ui/controls/ZHScrollbar.h"

#include "ui/controls/ZPropertyBag.h"

#include <QScrollBar>

ZHScrollbar::ZHScrollbar(QWidget* parent)
    : QWidget(parent), scroll_(new QScrollBar(Qt::Horizontal, this)) {
    scroll_->setObjectName(QStringLiteral("HScroll1"));
    scroll_->setRange(0, 100);
}

void ZHScrollbar::setEnabled(bool enabled) {
    enabled_ = enabled;
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void ZHScrollbar::setMin(ZCurrency value) {
    min_ = value;
    emit PropertyChanged(QStringLiteral("Min"));
}

void ZHScrollbar::setMax(ZCurrency value) {
    max_ = value;
    emit PropertyChanged(QStringLiteral("Max"));
}

void ZHScrollbar::setValue(ZCurrency value) {
    value_ = value;
    emit PropertyChanged(QStringLiteral("Value"));
}

// Amounts travel as raw counts, so 2.5 units are kept as 25000. The defaults must match those in
// WriteProperties, which leaves a default value out of the bag.
void ZHScrollbar::ReadProperties(const ZPropertyBag& bag) {
    enabled_ = bag.ReadProperty(QStringLiteral("Enabled"), false).toBool();
    min_.tenThousandths = bag.ReadProperty(QStringLiteral("Min"), qint64(0)).toLongLong();
    max_.tenThousandths = bag.ReadProperty(QStringLiteral("Max"), qint64(0)).toLongLong();
    value_.tenThousandths = bag.ReadProperty(QStringLiteral("Value"), qint64(0)).toLongLong();
}

void ZHScrollbar::WriteProperties(ZPropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Enabled"), enabled_, false);
    bag.WriteProperty(QStringLiteral("Min"), qint64(min_.tenThousandths), qint64(0));
    bag.WriteProperty(QStringLiteral("Max"), qint64(max_.tenThousandths), qint64(0));
    bag.WriteProperty(QStringLiteral("Value"), qint64(value_.tenThousandths), qint64(0));
}

void ZHScrollbar::resizeEvent(QResizeEvent*) {
    // No layout manages the child, so it is resized by hand.
    scroll_->setGeometry(0, 0, width(), height());
}
