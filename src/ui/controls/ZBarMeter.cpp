/*
 * Draws a level as a column of bars into an image the widget keeps, and copies that image to the
 * window in paintEvent. A new value reaches Display, which turns it into a level, compares it with
 * shownLevel_ and paints or erases the bars in between. This works as long as shownLevel_, the bar
 * geometry and the pixels of image_ belong together, so a change of size, density or border goes
 * through Rebuild, which renews them together. A new number of bars or maximum is just stored:
 * geometry and value step follow at the next DoResize, the log factor at the next ReadProperties.
 */
#include "ui/controls/ZBarMeter.h"

#include "ui/controls/ZMouseArgs.h"
#include "ui/controls/ZPropertyBag.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QColor kDisabledSurface(192, 192, 192);

// Halves go to the even neighbour.
std::int64_t Round(double v) {
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// Limits the value before narrowing, so an oversized result becomes INT_MIN or INT_MAX instead of
// wrapping round.
int ToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// The meter's bars in window pixels on a surface of the screen's density, so a high-density
// screen shows them as sharp as any other.
QImage NewSurface(const QSize& size, qreal ratio, const QColor& colour) {
    // The image has size * ratio real pixels, but with the ratio set on it a QPainter still works
    // in window pixels. At ratio 2 an inner area of 10 x 49 gets an image of 20 x 98, and the bar
    // coordinates stay the same.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(colour);
    return image;
}

} // namespace

ZBarMeter::ZBarMeter(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background before paintEvent, so paintEvent must cover the border and
    // the inner area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hosts explain the meter on their help line as the mouse passes over it.
    setMouseTracking(true);
    foreColor_ = palette().color(QPalette::ButtonText);
    // DoResize has not run yet: barPitch_ is still 0, and Display paints no bars until it has.
    image_ = NewSurface(InnerSize(), devicePixelRatioF(), surface_);
}

// The area left inside the border, never negative: a widget one pixel wide with a border gives a
// width of 0, not -1.
QSize ZBarMeter::InnerSize() const {
    const int b = Border();
    return QSize(std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
}

void ZBarMeter::setForeColor(const QColor& colour) {
    foreColor_ = colour;
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

void ZBarMeter::setMeterEnabled(bool enabled) {
    enabled_ = enabled;
    emit PropertyChanged(QStringLiteral("Enabled"));
    const QColor wanted = enabled_ ? backColor_ : kDisabledSurface;
    // When the surface already has the wanted colour nothing is erased, so the lit bars stay. This
    // happens when BackColor equals the disabled grey, as both defaults do.
    if (wanted == surface_) return;
    SetSurfaceColour(wanted);
    Display(value_);
}

void ZBarMeter::setBorderStyle(int style) {
    borderStyle_ = style;
    emit PropertyChanged(QStringLiteral("BorderStyle"));
    // The inner area changed size: as a resize.
    Rebuild();
    update();
}

// Limits the value to the current maximum. A later setMax does not limit value_ again; that waits
// for the next setValue. Listeners to PropertyChanged run before the bars are updated.
void ZBarMeter::setValue(int value) {
    if (value < 0)
        value = 0;
    else if (value > max_)
        value = max_;
    value_ = value;
    emit PropertyChanged(QStringLiteral("Value"));
    Display(value_);
}

void ZBarMeter::setNoOfBars(int bars) {
    noOfBars_ = bars;
    emit PropertyChanged(QStringLiteral("NoOfBars"));
}

void ZBarMeter::setMax(int max) {
    max_ = max;
    emit PropertyChanged(QStringLiteral("Max"));
}

void ZBarMeter::setRedLine(int redLine) {
    redLine_ = redLine;
    emit PropertyChanged(QStringLiteral("RedLine"));
}

void ZBarMeter::setRedlineColour(const QColor& colour) {
    redlineColour_ = colour;
    emit PropertyChanged(QStringLiteral("RedlineColour"));
}

void ZBarMeter::setLogScale(bool log) {
    logScale_ = log;
    emit PropertyChanged(QStringLiteral("Log"));
}

void ZBarMeter::setBackColor(const QColor& colour) {
    backColor_ = colour;
    emit PropertyChanged(QStringLiteral("BackColor"));
    SetSurfaceColour(colour);
}

// Filling wipes the bars but leaves shownLevel_ alone, so the next Display paints just its
// difference from the old level.
void ZBarMeter::SetSurfaceColour(const QColor& colour) {
    surface_ = colour;
    image_.fill(surface_);
    update();
}

int ZBarMeter::GetLog(std::int64_t x) const {
    if (x <= 0) return 0;
    // The limits are applied while the level is still a double, because converting a double that
    // is out of range to an integer is undefined.
    const double level = std::floor(std::log(static_cast<double>(x)) * logFactor_);
    return ToInt(static_cast<std::int64_t>(std::clamp(level, double(INT_MIN), double(INT_MAX))));
}

// With an inner area of 10 x 49 and 16 bars, a bar is 7 wide and starts at 1. The height per bar
// is 3.0625, which gives a pitch of 3, a bar height of 1 and a gap of 2.
void ZBarMeter::DoResize() {
    const QSize inner = InnerSize();
    const double SW = inner.width(), SH = inner.height();
    barWidth_ = ToInt(std::max<std::int64_t>(1, Round(SW * 0.8 - 1)));
    barLeft_ = ToInt(Round(SW / 2 - SW * 0.8 / 2));
    // Without bars there is nothing to divide the height by: those values stay as they were.
    if (noOfBars_ > 0) {
        const double perBar = SH / noOfBars_;
        barPitch_ = ToInt(Round(perBar));
        barHeight_ = ToInt(Round(perBar * 0.5 - 1));
        barGap_ = ToInt(Round(perBar - perBar * 0.5));
        // Very tight bars would touch. The gap takes its pixel from the bar, and the limit further
        // down keeps the bar at least 1 high.
        if (barGap_ < 1) {
            barGap_ = 1;
            barHeight_ -= 1;
        }
        // On a log scale GetLog already yields bar numbers, so one unit is one bar. On a linear
        // scale a Max of 100 over 32 bars gives 3 units a bar.
        valueStep_ = logScale_ ? 1 : max_ / noOfBars_;
    } else if (logScale_) {
        valueStep_ = 1;
    }
    barHeight_ = std::max(1, barHeight_);
    // With fewer value units than bars the division gives 0, and every update would divide
    // by it; one unit a bar shows such a meter instead.
    valueStep_ = std::max(1, valueStep_);
    // The pixels are not cleared here. Rebuild therefore makes a fresh surface first; after
    // DoResize alone, bars lit earlier would stay visible.
    shownLevel_ = 0;
}

bool ZBarMeter::SyncSize() {
    // A widget that is not shown yet hears of its new size only when it is shown; an update
    // meanwhile finds the meter as that resize would leave it. A window moved to a screen of
    // another density finds it so too.
    const qreal ratio = devicePixelRatioF();
    // The size must be computed exactly as in NewSurface. If the two rounded differently, the test
    // would fail straight after a Rebuild, and Display, which Rebuild calls, would start another
    // one.
    if (image_.size() == InnerSize() * ratio && image_.devicePixelRatio() == ratio) return false;
    Rebuild();
    return true;
}

void ZBarMeter::Display(int pValue) {
    SyncSize();
    std::int64_t v = pValue;
    std::int64_t r = redLine_;
    if (logScale_) {
        // Value and red line pass through the same conversion so that they can be compared. With a
        // log factor of 6, 32767 is divided and rounded to 16 and gives level 16; a red line of
        // 16384 becomes 8 and gives level 12.
        v = GetLog(Round(pValue / 2000.0));
        r = GetLog(Round(redLine_ / 2000.0));
    }
    const std::int64_t d = shownLevel_;
    const std::int64_t s = valueStep_;
    if (v == d) return;
    // A change smaller than one step returns without touching shownLevel_, so slow drifts add up
    // until they are worth a bar. With a step of 3, going from 6 to 8 does nothing and a later 9
    // paints.
    const std::int64_t n = (v > d ? v - d : d - v) / s;
    if (n == 0) return;

    const std::int64_t SH = InnerSize().height();
    const std::int64_t pitch = barPitch_;
    if (pitch > 0 && v > d) {
        std::int64_t b = d;
        std::int64_t y = SH - (d / s) * pitch;
        // One more than the new bars, because the run starts at the slot of the topmost lit bar.
        // Coming from level 0 that slot lies at y = SH, just below the surface, and is skipped.
        std::int64_t left = n + 1;
        // Rectangles below the surface show nothing: step past them without painting.
        if (y >= SH) {
            // A negative level starts lower still. From -9 with a step of 3, y is SH + 3 * pitch
            // and four slots are skipped at once, with b moved on by the same four steps so the
            // colour test stays in line.
            const std::int64_t k = std::min(left, (y - SH) / pitch + 1);
            b += k * s;
            y -= k * pitch;
            left -= k;
        }
        if (left > 0) {
            QPainter p(&image_);
            const int border = Border();
            while (left-- > 0) {
                b += s;
                const QRect bar(barLeft_, static_cast<int>(y), barWidth_, barHeight_);
                p.fillRect(bar, b > r ? redlineColour_ : foreColor_);
                ++rectanglesPainted_;
                update(bar.translated(border, border));
                // The first bar that starts above the top edge is still painted, as part of it may
                // show, and ends the run. A huge value thus costs no more rectangles than the
                // surface has room for.
                if (y < 0) break;
                y -= pitch;
            }
        }
    } else if (pitch > 0) {
        // Bars count from 0 at the bottom here. Falling from level 10 to 6 with a step of 1 erases
        // bars 9 down to 6 and leaves the six bars 0 to 5.
        PaintBars(d / s - 1, v / s, surface_);
    }
    shownLevel_ = static_cast<int>(v);
}

// Needs barPitch_ above 0, which Display checks before the call. Both ends of the range are cut to
// the surface first, so a fall from a huge level, or to a negative one, stays short.
void ZBarMeter::PaintBars(std::int64_t fromBar, std::int64_t toBar, const QColor& colour) {
    const std::int64_t SH = InnerSize().height();
    // Bars above this one lie wholly above the surface.
    const std::int64_t highest = (SH + barHeight_) / barPitch_;
    fromBar = std::min(fromBar, highest);
    toBar = std::max<std::int64_t>(toBar, 0);
    if (fromBar < toBar) return;
    QPainter p(&image_);
    const int border = Border();
    for (std::int64_t j = fromBar; j >= toBar; --j) {
        const QRect bar(barLeft_, static_cast<int>(SH - (j + 1) * barPitch_), barWidth_,
                        barHeight_);
        p.fillRect(bar, colour);
        ++rectanglesPainted_;
        update(bar.translated(border, border));
    }
}

void ZBarMeter::RecomputeLogFactor() {
    // A Max of 2000 or less than nothing has no usable logarithm: such a meter keeps the factor
    // it had and simply cannot show a log scale.
    if (max_ <= 0) return;
    const double l = std::log(max_ / 2000.0);
    if (l == 0 || !std::isfinite(l)) return;
    // Chosen so that Max lands near the top bar: for a Max of 32767 and 16 bars, 16 / ln(16.38) is
    // 5.72, which rounds to 6. A Max below 2000 gives a negative factor.
    const double factor = std::nearbyint(noOfBars_ / l);
    if (!std::isfinite(factor) || std::fabs(factor) > INT_MAX) return;
    logFactor_ = static_cast<int>(factor);
}

// The new surface must be in place before Display, whose SyncSize compares it with the widget's
// size. DoResize must also come first, as it sets the geometry and the level 0 that Display starts
// from.
void ZBarMeter::Rebuild() {
    image_ = NewSurface(InnerSize(), devicePixelRatioF(), surface_);
    DoResize();
    Display(value_);
}

// Assigns the fields directly, so no PropertyChanged is emitted and Value is not limited to Max.
void ZBarMeter::ReadProperties(const ZPropertyBag& bag) {
    foreColor_ = bag.ReadProperty(QStringLiteral("ForeColor"), QColor(0, 208, 208)).value<QColor>();
    enabled_ = bag.ReadProperty(QStringLiteral("Enabled"), true).toBool();
    borderStyle_ = bag.ReadProperty(QStringLiteral("BorderStyle"), 0).toInt();
    // The first reading of "BackColor" is the surface, the second (below) the property.
    surface_ = bag.ReadProperty(QStringLiteral("BackColor"), QColor(112, 112, 112)).value<QColor>();
    value_ = bag.ReadProperty(QStringLiteral("Value"), 0).toInt();
    noOfBars_ = bag.ReadProperty(QStringLiteral("NoOfBars"), 32).toInt();
    max_ = bag.ReadProperty(QStringLiteral("Max"), 100).toInt();
    redLine_ = bag.ReadProperty(QStringLiteral("RedLine"), 80).toInt();
    redlineColour_ =
        bag.ReadProperty(QStringLiteral("RedlineColour"), QColor(255, 0, 0)).value<QColor>();
    logScale_ = bag.ReadProperty(QStringLiteral("LogScale"), false).toBool();
    // Needs noOfBars_ and max_ from above, and must run before Rebuild, which draws the value with
    // this factor.
    RecomputeLogFactor();
    backColor_ =
        bag.ReadProperty(QStringLiteral("BackColor"), QColor(192, 192, 192)).value<QColor>();
    Rebuild();
    update();
}

void ZBarMeter::WriteProperties(ZPropertyBag& bag) const {
    const QPalette system = QPalette();
    bag.WriteProperty(QStringLiteral("ForeColor"), foreColor_, system.color(QPalette::ButtonText));
    bag.WriteProperty(QStringLiteral("Enabled"), enabled_, true);
    bag.WriteProperty(QStringLiteral("BorderStyle"), borderStyle_, 0);
    bag.WriteProperty(QStringLiteral("BackColor"), surface_, system.color(QPalette::Button));
    bag.WriteProperty(QStringLiteral("Value"), value_, 0);
    bag.WriteProperty(QStringLiteral("NoOfBars"), noOfBars_, 32);
    bag.WriteProperty(QStringLiteral("Max"), max_, 100);
    bag.WriteProperty(QStringLiteral("RedLine"), redLine_, 80);
    bag.WriteProperty(QStringLiteral("RedlineColour"), redlineColour_, QColor(255, 0, 0));
    bag.WriteProperty(QStringLiteral("LogScale"), logScale_, false);
    bag.WriteProperty(QStringLiteral("BackColor"), backColor_, QColor(192, 192, 192));
}

void ZBarMeter::paintEvent(QPaintEvent* event) {
    // A change of density need not bring a resize event, so the surface is checked here as well.
    SyncSize();
    QPainter p(this);
    const int b = Border();
    if (b) {
        const QRect r = rect();
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), QColor(64, 64, 64));
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), QColor(64, 64, 64));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(255, 255, 255));
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(255, 255, 255));
    }
    const QRect inner = event->rect().intersected(QRect(QPoint(b, b), InnerSize()));
    if (inner.isEmpty()) return;
    const qreal ratio = image_.devicePixelRatio();
    // The source rectangle counts in the image's own pixels. At ratio 2 with a border of 1, the
    // exposed area (1, 1, 10 x 49) is taken from (0, 0, 20 x 98).
    const QRectF source(QPointF(inner.topLeft() - QPoint(b, b)) * ratio,
                        QSizeF(inner.size()) * ratio);
    p.drawImage(QRectF(inner), image_, source);
}

void ZBarMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize an update has already met (SyncSize) is not done twice.
    SyncSize();
}

// Positions are reported relative to the inner area, so a press on the border's top left pixel
// gives coordinates below 0.
void ZBarMeter::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position() - QPointF(Border(), Border());
    emit MouseDown(zmouse::Buttons(event->button()), zmouse::Shift(event->modifiers()),
                   float(at.x()), float(at.y()));
}

void ZBarMeter::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position() - QPointF(Border(), Border());
    // Uses buttons(), the set held down, because button() names no button during a move.
    emit MouseMove(zmouse::Buttons(event->buttons()), zmouse::Shift(event->modifiers()),
                   float(at.x()), float(at.y()));
}

void ZBarMeter::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position() - QPointF(Border(), Border());
    emit MouseUp(zmouse::Buttons(event->button()), zmouse::Shift(event->modifiers()), float(at.x()),
                 float(at.y()));
}

ZBarMeter* NewTrackMeter(QWidget* parent) {
    ZPropertyBag bag;
    bag.setValue(QStringLiteral("BackColor"), QColor(128, 128, 128));
    bag.setValue(QStringLiteral("ForeColor"), QColor(0, 255, 255));
    bag.setValue(QStringLiteral("BorderStyle"), 1);
    bag.setValue(QStringLiteral("NoOfBars"), 16);
    bag.setValue(QStringLiteral("Max"), 32767);
    bag.setValue(QStringLiteral("RedLine"), 16384);
    bag.setValue(QStringLiteral("LogScale"), true);
    auto* meter = new ZBarMeter(parent);
    // 180 x 765 twips.
    meter->resize(12, 51);
    // Comes after the resize, so that Rebuild works with the final size: 10 x 49 inside the
    // border. Value and RedlineColour are not in the bag and take the defaults 0 and red.
    meter->ReadProperties(bag);
    return meter;
}
