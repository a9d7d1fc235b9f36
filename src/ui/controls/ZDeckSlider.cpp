#include "ui/controls/ZDeckSlider.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace {

// The cap's length along the travel and its breadth across it.
struct CapSize {
    int length;
    int breadth;
};

CapSize Cap(const QStyleOptionSlider& opt) {
    const QRect r = opt.rect;
    if (opt.orientation == Qt::Vertical)
        return {std::clamp(r.height() / 7, 5, 11), std::clamp(r.width() - 16, 7, 25)};
    return {std::clamp(r.width() / 5, 5, 9), std::clamp(r.height() - 6, 5, 11)};
}

// The span the cap travels in: the whole length but a pixel at each end.
QRect Travel(const QStyleOptionSlider& opt) {
    const QRect r = opt.rect;
    return opt.orientation == Qt::Vertical ? r.adjusted(0, 1, 0, -1) : r.adjusted(1, 0, -1, 0);
}

// The cap's offset along the travel for a value.
int Offset(const QStyleOptionSlider& opt, int value) {
    const CapSize cap = Cap(opt);
    const QRect travel = Travel(opt);
    const int span =
        (opt.orientation == Qt::Vertical ? travel.height() : travel.width()) - cap.length;
    return QStyle::sliderPositionFromValue(opt.minimum, opt.maximum, value, std::max(0, span),
                                           opt.upsideDown);
}

QRect CapAt(const QStyleOptionSlider& opt, int value) {
    const CapSize cap = Cap(opt);
    const QRect travel = Travel(opt);
    const int at = Offset(opt, value);
    if (opt.orientation == Qt::Vertical) {
        const int left = opt.rect.x() + (opt.rect.width() - cap.breadth) / 2;
        return QRect(left, travel.y() + at, cap.breadth, cap.length);
    }
    const int top = opt.rect.y() + (opt.rect.height() - cap.breadth) / 2;
    return QRect(travel.x() + at, top, cap.length, cap.breadth);
}

// Gives QSlider the deck slider's geometry, so that its mouse handling (grabbing the cap,
// paging towards a click, setting the value where the style says so) matches the drawing.
class DeckSliderStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (cc == CC_Slider && slider && qobject_cast<const ZDeckSlider*>(widget)) {
            switch (sc) {
            case SC_SliderHandle:
                return CapAt(*slider, slider->sliderPosition);
            case SC_SliderGroove:
                return Travel(*slider);
            default:
                return {};
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* opt,
                    const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (slider && qobject_cast<const ZDeckSlider*>(widget)) {
            const CapSize cap = Cap(*slider);
            const QRect travel = Travel(*slider);
            switch (metric) {
            case PM_SliderLength:
                return cap.length;
            case PM_SliderThickness:
            case PM_SliderControlThickness:
                return cap.breadth;
            case PM_SliderSpaceAvailable:
                return (slider->orientation == Qt::Vertical ? travel.height() : travel.width()) -
                       cap.length;
            default:
                break;
            }
        }
        return QProxyStyle::pixelMetric(metric, opt, widget);
    }
};

// One for all deck sliders, kept by the application.
QStyle* DeckStyle() {
    static QPointer<QProxyStyle> style;
    if (!style) {
        style = new DeckSliderStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// ---- drawing -----------------------------------------------------------------------------

const QColor kSlot(24, 24, 27);
const QColor kTick(52, 52, 58);
const QColor kTickLight(236, 236, 236);
const QColor kFocus(255, 170, 20);

struct Ink {
    QColor slot, tick, highlight, capTop, capBottom, capEdge, rib, line;
};

Ink InkFor(bool live) {
    if (live)
        return {kSlot,
                kTick,
                kTickLight,
                QColor(92, 93, 100),
                QColor(34, 35, 40),
                QColor(10, 10, 12),
                QColor(130, 131, 138),
                QColor(250, 250, 250)};
    return {QColor(150, 150, 154), QColor(150, 150, 154), QColor(214, 214, 214),
            QColor(176, 176, 180), QColor(160, 160, 164), QColor(138, 138, 142),
            QColor(186, 186, 190), QColor(200, 200, 204)};
}

// An engraved mark: dark, with a light line beside it where the light catches the cut.
void Mark(QPainter& p, const QRectF& r, const Ink& ink, bool vertical) {
    p.fillRect(r.translated(vertical ? 1 : 0, vertical ? 0 : 1), ink.highlight);
    p.fillRect(r, ink.tick);
}

// The slot the cap runs in: a dark cut with a light lower lip.
void Slot(QPainter& p, const QRectF& r, const Ink& ink) {
    p.fillRect(r.translated(1, 1), ink.highlight);
    p.fillRect(r, ink.slot);
}

void DrawCap(QPainter& p, const QRectF& cap, const Ink& ink, bool vertical) {
    QLinearGradient g(cap.topLeft(), cap.bottomLeft());
    g.setColorAt(0, ink.capTop);
    g.setColorAt(1, ink.capBottom);
    // A shadow under the cap lifts it off the panel.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(cap.translated(1, 1), 1.5, 1.5);
    p.setBrush(g);
    p.setPen(QPen(ink.capEdge, 1));
    p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    if (vertical) {
        // Ribs across the cap for the finger, whole pixels three either side of the white
        // line that reads the position, on the cap's middle row.
        const qreal mid = cap.top() + std::floor(cap.height() / 2);
        for (qreal dy : {-3.0, 3.0}) {
            if (std::abs(dy) + 2 > cap.height() / 2) continue;
            p.fillRect(QRectF(cap.left() + 2, mid + dy, cap.width() - 4, 1), ink.rib);
        }
        p.fillRect(QRectF(cap.left() + 1, mid, cap.width() - 2, 1), ink.line);
    } else {
        const qreal mid = cap.left() + std::floor(cap.width() / 2);
        p.fillRect(QRectF(mid, cap.top() + 2, 1, cap.height() - 4), ink.line);
    }
}

} // namespace

ZDeckSlider::ZDeckSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    setStyle(DeckStyle());
    // The host's help line explains the slider as the mouse passes over it.
    setMouseTracking(true);
}

void ZDeckSlider::setSliderEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A page step that repeats while the button is held stops with the slider.
    if (!enabled_) setRepeatAction(SliderNoAction);
    update();
}

QRect ZDeckSlider::CapRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return CapAt(opt, opt.sliderPosition);
}

QSize ZDeckSlider::sizeHint() const {
    return orientation() == Qt::Vertical ? QSize(41, 78) : QSize(49, 17);
}

QSize ZDeckSlider::minimumSizeHint() const {
    return orientation() == Qt::Vertical ? QSize(15, 30) : QSize(30, 11);
}

void ZDeckSlider::paintEvent(QPaintEvent*) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const bool live = enabled_ && isEnabled();
    const Ink ink = InkFor(live);
    const bool vertical = orientation() == Qt::Vertical;
    const CapSize capSize = Cap(opt);
    const QRect r = rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Ticks at the cap's centre for each mark of the scale: the host's tick interval, or
    // eight parts of the range on a fader. A pan control has its ends and its centre.
    const int range = maximum() - minimum();
    auto centreAt = [&](int value) {
        const QRect cap = CapAt(opt, value);
        return vertical ? cap.top() + cap.height() / 2 : cap.left() + cap.width() / 2;
    };
    if (vertical) {
        const int interval = tickInterval() > 0 ? tickInterval() : std::max(1, range / 8);
        const int capLeft = (r.width() - capSize.breadth) / 2;
        const int room = std::max(0, capLeft - 2);
        for (int v = minimum(), i = 0; v <= maximum(); v += interval, ++i) {
            const bool major = v == minimum() || v == maximum() || (v - minimum()) * 2 == range;
            const int len = major ? room : std::max(1, room * 3 / 5);
            const int y = centreAt(v);
            Mark(p, QRectF(capLeft - 1 - len, y, len, 1), ink, false);
            Mark(p, QRectF(r.width() - capLeft + 1, y, len, 1), ink, false);
            if (interval <= 0) break;
        }
        const qreal x = r.width() / 2.0 - 1.5;
        const QRect ends(CapAt(opt, minimum()).united(CapAt(opt, maximum())));
        Slot(
            p,
            QRectF(x, ends.top() + capSize.length / 2.0 - 1, 3, ends.height() - capSize.length + 2),
            ink);
    } else {
        const int top = (r.height() - capSize.breadth) / 2;
        const int room = std::max(1, top);
        for (int v : {minimum(), maximum()}) {
            const int x = centreAt(v);
            Mark(p, QRectF(x, 0, 1, room - 1), ink, true);
            Mark(p, QRectF(x, r.height() - room + 1, 1, room - 1), ink, true);
        }
        if (minimum() < 0 && maximum() > 0) {
            // The centre mark: a notch above the slot and a tick below it.
            const qreal x = centreAt(0) + 0.5;
            p.setPen(Qt::NoPen);
            p.setBrush(ink.tick);
            const qreal h = std::min<qreal>(room, 3);
            p.drawPolygon(QPolygonF{QPointF(x - h, 0), QPointF(x + h, 0), QPointF(x, h)});
            Mark(p, QRectF(x - 0.5, r.height() - room, 1, room), ink, true);
        }
        const qreal y = r.height() / 2.0 - 1.5;
        const QRect ends(CapAt(opt, minimum()).united(CapAt(opt, maximum())));
        Slot(
            p,
            QRectF(ends.left() + capSize.length / 2.0 - 1, y, ends.width() - capSize.length + 2, 3),
            ink);
    }

    const QRectF cap(CapAt(opt, opt.sliderPosition));
    DrawCap(p, cap, ink, vertical);
    if (hasFocus()) {
        p.setPen(QPen(kFocus, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cap.adjusted(-1.5, -1.5, 1.5, 1.5), 2.5, 2.5);
    }
}

bool ZDeckSlider::event(QEvent* event) {
    // Off, the slider leaves what would move it to the window. A release still ends a drag
    // that was under way when it was switched off, so that it takes no later moves for it.
    if (!enabled_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            event->ignore();
            return false;
        default:
            break;
        }
    }
    return QSlider::event(event);
}

ZDeckSlider* NewTrackFader(QWidget* parent) {
    auto* fader = new ZDeckSlider(Qt::Vertical, parent);
    fader->setRange(0, 256);
    fader->setSingleStep(1);
    fader->setPageStep(16);
    // 0 is the loudest position, at the top, and the keys and the wheel move the cap the way
    // they point.
    fader->setInvertedAppearance(true);
    fader->setInvertedControls(true);
    fader->resize(41, 78);
    return fader;
}

ZDeckSlider* NewTrackPan(QWidget* parent) {
    auto* pan = new ZDeckSlider(Qt::Horizontal, parent);
    pan->setRange(-32, 32);
    pan->setSingleStep(1);
    pan->setPageStep(5);
    pan->resize(49, 17);
    return pan;
}
