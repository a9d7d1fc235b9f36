#include "ui/controls/ZTwoWaySwitch.h"

#include "ui/controls/ZImageList.h"
#include "ui/controls/ZMouseArgs.h"
#include "ui/controls/ZPropertyBag.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

QImage SwitchSurface(const QSize& size, qreal ratio, const QColor& colour) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(colour);
    return image;
}

} // namespace

ZTwoWaySwitch::ZTwoWaySwitch(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    image_ = SwitchSurface(InnerSize(), devicePixelRatioF(), surface_);
}

QSize ZTwoWaySwitch::InnerSize() const {
    const int b = Border();
    return QSize(std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
}

QPointF ZTwoWaySwitch::ToInner(const QPointF& widgetPos) const {
    return widgetPos - QPointF(Border(), Border());
}

bool ZTwoWaySwitch::Inside(const QPointF& at) const {
    // The right and bottom edges count as inside.
    const QSize inner = InnerSize();
    return at.x() >= 0 && at.x() <= inner.width() && at.y() >= 0 && at.y() <= inner.height();
}

void ZTwoWaySwitch::setSwitchEnabled(bool enabled) {
    enabled_ = enabled;
    emit PropertyChanged(QStringLiteral("Enabled"));
    DrawValueLook();
}

void ZTwoWaySwitch::setBorderStyle(int style) {
    borderStyle_ = style;
    emit PropertyChanged(QStringLiteral("BorderStyle"));
    SyncSurface();
    update();
}

void ZTwoWaySwitch::setValue(int value) {
    value_ = value;
    DrawValueLook();
    emit PropertyChanged(QStringLiteral("Value"));
}

void ZTwoWaySwitch::setImageOn(int index) {
    imageOn_ = index;
    emit PropertyChanged(QStringLiteral("ImageOn"));
}

void ZTwoWaySwitch::setImageOff(int index) {
    imageOff_ = index;
    emit PropertyChanged(QStringLiteral("ImageOff"));
}

void ZTwoWaySwitch::setImageGrayed(int index) {
    imageGrayed_ = index;
    emit PropertyChanged(QStringLiteral("ImageGrayed"));
}

void ZTwoWaySwitch::setImageDown(int index) {
    imageDown_ = index;
    emit PropertyChanged(QStringLiteral("ImageDown"));
}

void ZTwoWaySwitch::setBackColor(const QColor& colour) {
    backColor_ = colour;
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void ZTwoWaySwitch::setForeColor(const QColor& colour) {
    foreColor_ = colour;
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

void ZTwoWaySwitch::setGrayColor(const QColor& colour) {
    grayColor_ = colour;
    emit PropertyChanged(QStringLiteral("GrayColor"));
}

void ZTwoWaySwitch::setListImages(ZImageList* list) {
    list_ = list;
    emit PropertyChanged(QStringLiteral("ListImages"));
    DrawValueLook();
}

void ZTwoWaySwitch::SyncSurface() {
    // A widget that is not shown yet hears of its new size only when it is shown; the look
    // drawn meanwhile must already have the new size.
    const qreal ratio = devicePixelRatioF();
    if (image_.size() == InnerSize() * ratio && image_.devicePixelRatio() == ratio) return;
    const bool newRatio = image_.devicePixelRatio() != ratio;
    // The surface keeps what was drawn on it; new area shows the surface colour.
    QImage grown = SwitchSurface(InnerSize(), ratio, surface_);
    QPainter p(&grown);
    p.drawImage(QPointF(0, 0), image_);
    p.end();
    image_ = grown;
    // On a screen of another density the look is drawn again at its density; what was there
    // stays when its picture cannot be had.
    if (newRatio && look_.drawn) Render(look_.index, look_.fill);
}

bool ZTwoWaySwitch::Render(int index, const QColor& fill) {
    if (!list_ || index == 0) {
        QPainter p(&image_);
        p.fillRect(QRect(QPoint(0, 0), InnerSize()), fill);
    } else {
        const QPixmap picture = list_->ListImage(index, image_.devicePixelRatio());
        if (picture.isNull()) return false;
        QPainter p(&image_);
        p.fillRect(QRect(QPoint(0, 0), InnerSize()), surface_);
        p.drawPixmap(0, 0, picture);
    }
    look_ = {true, index, fill};
    return true;
}

void ZTwoWaySwitch::DrawLook(int index, const QColor& fill) {
    SyncSurface();
    if (Render(index, fill)) update();
}

void ZTwoWaySwitch::DrawValueLook() {
    switch (value_) {
    case Off:
        DrawLook(imageOff_, backColor_);
        break;
    case On:
        DrawLook(imageOn_, foreColor_);
        break;
    case Grayed:
        DrawLook(imageGrayed_, backColor_);
        break;
    default:
        break;
    }
}

void ZTwoWaySwitch::DrawDownLook() {
    DrawLook(imageDown_, foreColor_);
}

void ZTwoWaySwitch::ReadProperties(const ZPropertyBag& bag) {
    enabled_ = bag.ReadProperty(QStringLiteral("Enabled"), true).toBool();
    borderStyle_ = bag.ReadProperty(QStringLiteral("BorderStyle"), 0).toInt();
    value_ = bag.ReadProperty(QStringLiteral("Value"), 0).toInt();
    imageOn_ = bag.ReadProperty(QStringLiteral("ImageOn"), 0).toInt();
    imageOff_ = bag.ReadProperty(QStringLiteral("ImageOff"), 0).toInt();
    imageGrayed_ = bag.ReadProperty(QStringLiteral("ImageGrayed"), 0).toInt();
    imageDown_ = bag.ReadProperty(QStringLiteral("ImageDown"), 0).toInt();
    backColor_ =
        bag.ReadProperty(QStringLiteral("BackColor"), QColor(255, 255, 255)).value<QColor>();
    foreColor_ = bag.ReadProperty(QStringLiteral("ForeColor"), QColor(0, 0, 255)).value<QColor>();
    grayColor_ =
        bag.ReadProperty(QStringLiteral("GrayColor"), QColor(192, 192, 192)).value<QColor>();
    list_ = qobject_cast<ZImageList*>(
        bag.ReadProperty(QStringLiteral("ListImages"), QVariant()).value<QObject*>());
    surface_ = backColor_;
    image_ = SwitchSurface(InnerSize(), devicePixelRatioF(), surface_);
    look_ = {};
    DrawValueLook();
}

void ZTwoWaySwitch::WriteProperties(ZPropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Enabled"), enabled_, true);
    bag.WriteProperty(QStringLiteral("BorderStyle"), borderStyle_, 0);
    bag.WriteProperty(QStringLiteral("Value"), value_, 0);
    bag.WriteProperty(QStringLiteral("ImageOn"), imageOn_, 0);
    bag.WriteProperty(QStringLiteral("ImageOff"), imageOff_, 0);
    bag.WriteProperty(QStringLiteral("ImageGrayed"), imageGrayed_, 0);
    bag.WriteProperty(QStringLiteral("ImageDown"), imageDown_, 0);
    bag.WriteProperty(QStringLiteral("BackColor"), backColor_, QColor(255, 255, 255));
    bag.WriteProperty(QStringLiteral("ForeColor"), foreColor_, QColor(0, 0, 255));
    bag.WriteProperty(QStringLiteral("GrayColor"), grayColor_, QColor(192, 192, 192));
    // The image list is the host's to assign at run time; a form does not keep it.
}

void ZTwoWaySwitch::paintEvent(QPaintEvent*) {
    SyncSurface();
    QPainter p(this);
    const int b = Border();
    if (b) {
        const QRect r = rect();
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), QColor(64, 64, 64));
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), QColor(64, 64, 64));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(255, 255, 255));
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(255, 255, 255));
    }
    p.drawImage(QPointF(b, b), image_);
    if (hasFocus()) {
        // Only a host that lets the switch take the focus (for the keyboard) sees this.
        p.setPen(QPen(QColor(255, 170, 20), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ZTwoWaySwitch::resizeEvent(QResizeEvent*) {
    SyncSurface();
}

void ZTwoWaySwitch::keyPressEvent(QKeyEvent* event) {
    // Space works a switch that has the focus as a click does; anything else, and every key
    // while the switch is not SwitchEnabled, goes on to the window.
    if (!enabled_ || event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    if (event->isAutoRepeat()) return;
    value_ = value_ == On ? Off : On;
    emit PropertyChanged(QStringLiteral("Value"));
    DrawValueLook();
    emit Click();
}

void ZTwoWaySwitch::focusInEvent(QFocusEvent*) {
    update();
}

void ZTwoWaySwitch::focusOutEvent(QFocusEvent*) {
    update();
}

void ZTwoWaySwitch::mousePressEvent(QMouseEvent* event) {
    const QPointF at = ToInner(event->position());
    // Only the left button works the switch: a toggle from another button would never reach
    // the host as a Click. The others are passed on like any mouse event.
    if (enabled_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        DrawDownLook();
        repaint(); // the pressed look shows while the button is held
    }
    emit MouseDown(zmouse::Buttons(event->button()), zmouse::Shift(event->modifiers()),
                   float(at.x()), float(at.y()));
}

void ZTwoWaySwitch::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = ToInner(event->position());
    if (enabled_ && pressed_) {
        if (Inside(at))
            DrawDownLook();
        else
            DrawValueLook();
        return;
    }
    emit MouseMove(zmouse::Buttons(event->buttons()), zmouse::Shift(event->modifiers()),
                   float(at.x()), float(at.y()));
}

void ZTwoWaySwitch::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = ToInner(event->position());
    const short button = zmouse::Buttons(event->button());
    const short shift = zmouse::Shift(event->modifiers());
    if (!enabled_ || !pressed_ || event->button() != Qt::LeftButton) {
        // A press that was under way when the switch was disabled ends here all the same.
        if (!enabled_ && event->button() == Qt::LeftButton) pressed_ = false;
        emit MouseUp(button, shift, float(at.x()), float(at.y()));
        return;
    }
    if (!Inside(at)) {
        pressed_ = false;
        return;
    }
    value_ = value_ == On ? Off : On;
    emit PropertyChanged(QStringLiteral("Value"));
    DrawValueLook();
    pressed_ = false;
    emit MouseUp(button, shift, float(at.x()), float(at.y()));
    emit Click();
}
