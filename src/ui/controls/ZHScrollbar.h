#pragma once

// A control that wraps one horizontal scroll bar and keeps Enabled, Min, Max and Value of its
// own, persisted with its form. The values are only held: the inner scroll bar keeps its own
// range of 0 to 100 and its own state, and the control raises no events.

#include <QWidget>
#include <cstdint>

class QScrollBar;
class ZPropertyBag;

// A fixed-point amount: a 64-bit count of ten-thousandths.
struct ZCurrency {
    std::int64_t tenThousandths = 0;
    static ZCurrency FromUnits(std::int64_t units) { return {units * 10000}; }
    friend bool operator==(ZCurrency a, ZCurrency b) {
        return a.tenThousandths == b.tenThousandths;
    }
};

class ZHScrollbar : public QWidget {
    Q_OBJECT
public:
    explicit ZHScrollbar(QWidget* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    ZCurrency Min() const { return min_; }
    void setMin(ZCurrency value);
    ZCurrency Max() const { return max_; }
    void setMax(ZCurrency value);
    ZCurrency Value() const { return value_; }
    void setValue(ZCurrency value);
    void Refresh() {}

    void ReadProperties(const ZPropertyBag& bag);
    void WriteProperties(ZPropertyBag& bag) const;

    QScrollBar* HScroll1() const { return scroll_; }

signals:
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollBar* scroll_;
    bool enabled_ = false;
    ZCurrency min_;
    ZCurrency max_;
    ZCurrency value_;
};
