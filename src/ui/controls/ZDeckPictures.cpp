/*
 * Builds the deck's switch faces with QPainter and renders its larger pictures from SVG resources.
 * The list factories pass ZImageList the highest picture number and a callback that turns a number
 * and a pixel ratio into a pixmap, so the switch cases here must stay in step with the enums in
 * the header. A face painter fills a pixmap with the slot colour, lets KeyBody draw the key, and
 * places lamp, symbol and text relative to the rectangle KeyBody returns, so that they sink with
 * the key. SvgPicture does the same job for the resource pictures, which return a null pixmap on
 * failure. The two Style functions set up existing widgets to match.
 */
#include "ui/controls/ZDeckPictures.h"

#include "ui/controls/ZImageList.h"
#include "util/ZvResources.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QLayout>
#include <QProgressBar>
#include <QToolBar>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <algorithm>

namespace ZDeckPictures {
namespace {

// The slot a key sits in, and the metal of the keys.
const QColor kSlot(24, 24, 27);
// Labels and unlit symbols on a live key; kGrayInk takes its place on a grayed one.
const QColor kInk(28, 28, 32);
const QColor kGrayInk(128, 128, 134);

// Latched and Held are both drawn sunk, but only Latched lights a lamp or symbol. Held is the face
// while a key is pressed, Grayed the one for a key that is not available.
enum class Face { Raised, Latched, Held, Grayed };

// The pixmap is allocated in device pixels and then tagged with the ratio, so painters go on
// working in window pixels: a 16 x 16 face at ratio 1.5 has 24 x 24 pixels but is still painted
// from 0 to 16.
QPixmap NewPicture(const QSize& size, qreal ratio, const QColor& fill = kSlot) {
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so the fill must come before any painting; it is also
    // what shows around a key's rounded corners.
    pm.fill(fill);
    return pm;
}

void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The size is in pixels, not points, so a label keeps its proportion to the key whatever the
// screen's logical DPI is. It is rounded to a whole pixel and has to come out above zero.
QFont LabelFont(qreal pixelSize, bool bold = true) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    // Unhinted glyphs keep their spacing when a label is narrowed to fit.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Text centred in box; narrowed to fit when it is too wide.
void FittedText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                const QColor& colour) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font);
    const qreal w = fm.horizontalAdvance(text);
    // Text 50 wide in a box 40 wide gets a factor of 0.8; text that fits keeps 1.0 and is never
    // stretched. Empty text has width 0 and takes the second branch, so nothing is divided by
    // zero.
    const qreal squeeze = w > box.width() ? box.width() / w : 1.0;
    // The origin moves to the middle of the box before the scaling, so the text narrows evenly
    // towards its centre instead of drifting sideways.
    p.translate(box.center());
    p.scale(squeeze, 1.0);
    // The rectangle has the text's natural width, because the scale applied above brings it down
    // to the box's width. The height is not scaled.
    const QRectF local(-w / 2, -box.height() / 2, w, box.height());
    p.drawText(local, Qt::AlignCenter, text);
    p.restore();
}

// A key in its slot: raised when off, sunk in (and one pixel lower) when latched on or held.
QRectF KeyBody(QPainter& p, const QRectF& slot, Face face, qreal radius = 2.0) {
    const bool down = face == Face::Latched || face == Face::Held;
    // Leaves one pixel of slot at the left, top and right and two at the bottom. A 16 x 16 switch
    // gets a body from (1, 1) to (15, 14); sunk, it runs from 2 to 15 vertically, with the same
    // size but the spare pixel now above it.
    QRectF body = slot.adjusted(1, 1, -1, -2);
    if (down) body.translate(0, 1);
    // Built after the body has been moved, so the shading travels with the key.
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    switch (face) {
    case Face::Raised:
        g.setColorAt(0, QColor(246, 246, 246));
        g.setColorAt(0.5, QColor(214, 214, 218));
        g.setColorAt(1, QColor(176, 176, 182));
        break;
    case Face::Latched:
        g.setColorAt(0, QColor(170, 170, 176));
        g.setColorAt(0.4, QColor(196, 196, 200));
        g.setColorAt(1, QColor(184, 184, 190));
        break;
    case Face::Held:
        g.setColorAt(0, QColor(150, 150, 156));
        g.setColorAt(0.4, QColor(180, 180, 186));
        g.setColorAt(1, QColor(170, 170, 176));
        break;
    case Face::Grayed:
        g.setColorAt(0, QColor(168, 168, 170));
        g.setColorAt(1, QColor(158, 158, 160));
        break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(body, radius, radius);
    // Light from above: a bright upper lip on a raised key, a shadow under the slot's edge on
    // a sunk one.
    if (face == Face::Raised) {
        // The half-pixel offsets put these one-pixel lines on the centre of a pixel row at ratio
        // 1; on whole coordinates antialiasing would smear them over two rows. Both ends stop
        // short by the radius to stay off the rounded corners.
        p.setPen(QPen(QColor(255, 255, 255, 220), 1));
        p.drawLine(QPointF(body.left() + radius, body.top() + 0.5),
                   QPointF(body.right() - radius, body.top() + 0.5));
        p.setPen(QPen(QColor(90, 90, 96), 1));
        p.drawLine(QPointF(body.left() + radius, body.bottom() - 0.5),
                   QPointF(body.right() - radius, body.bottom() - 0.5));
        // This line falls just outside the body, in the two-pixel gap left below a raised key, and
        // reads as its cast shadow.
        p.setPen(QPen(QColor(0, 0, 0, 150), 1));
        p.drawLine(QPointF(body.left() + radius, body.bottom() + 0.5),
                   QPointF(body.right() - radius, body.bottom() + 0.5));
    } else if (down) {
        p.setPen(QPen(QColor(60, 60, 66, 200), 1));
        p.drawLine(QPointF(body.left() + radius, body.top() + 0.5),
                   QPointF(body.right() - radius, body.top() + 0.5));
    }
    // Clears the gradient so that it does not fill a caller's next shape. The pen stays as the
    // last edge left it, so callers set their own before drawing.
    p.setBrush(Qt::NoBrush);
    return body;
}

// A lamp: dark when unlit, bright with a glow when lit.
void Lamp(QPainter& p, const QPointF& centre, qreal r, const QColor& colour, bool lit) {
    p.save();
    p.setPen(Qt::NoPen);
    if (lit) {
        // The glow reaches 2.2 radii out: with the selectors' radius of 3.2 that is about 7
        // pixels, roughly the edge of the key. Both stops use the same colour and differ only in
        // alpha, so it fades out without a dark fringe.
        QRadialGradient glow(centre, r * 2.2);
        QColor halo = colour;
        halo.setAlpha(110);
        glow.setColorAt(0, halo);
        halo.setAlpha(0);
        glow.setColorAt(1, halo);
        p.setBrush(glow);
        p.drawEllipse(centre, r * 2.2, r * 2.2);
    }
    // A dark rim 0.8 wide, drawn before the lamp itself so that the lamp covers its middle.
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(centre, r + 0.8, r + 0.8);
    // The gradient's centre sits up and to the left of the lamp's, which puts the brightest spot
    // where light from above would strike.
    QRadialGradient g(centre - QPointF(r * 0.35, r * 0.35), r * 1.3);
    if (lit) {
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(0.5, colour);
        g.setColorAt(1, colour.darker(130));
    } else {
        g.setColorAt(0, colour.darker(260));
        g.setColorAt(1, colour.darker(420));
    }
    p.setBrush(g);
    p.drawEllipse(centre, r, r);
    p.restore();
}

// ---- the small selectors ----------------------------------------------------------------

QPixmap Selector(const QColor& lamp, Face face, qreal ratio) {
    // Uses a lighter surround than the default slot colour.
    QPixmap pm = NewPicture(kSmallSwitch, ratio, QColor(60, 60, 64));
    QPainter p(&pm);
    Smooth(p);
    const QRectF slot(0, 0, kSmallSwitch.width(), kSmallSwitch.height());
    const QRectF body = KeyBody(p, slot, face, 2.0);
    // A grayed selector gets a flat dot of the lamp's size and ignores the lamp colour, so one
    // grayed picture can serve both the playback and the record selectors.
    if (face == Face::Grayed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(146, 146, 148));
        p.drawEllipse(body.center(), 3.2, 3.2);
    } else {
        Lamp(p, body.center(), 3.2, lamp, face == Face::Latched);
    }
    return pm;
}

// ---- the transport keys -----------------------------------------------------------------

QPainterPath Triangle(const QPointF& centre, qreal h) {
    QPainterPath path;
    // For a height of 10 the width is 9 and the points run from 3.5 left of the centre to 5.5
    // right of it. The extra pixel to the right offsets the triangle's weight, which lies towards
    // its flat side and would otherwise make it look off centre.
    const qreal w = h * 0.9;
    path.moveTo(centre.x() - w / 2 + 1, centre.y() - h / 2);
    path.lineTo(centre.x() + w / 2 + 1, centre.y());
    path.lineTo(centre.x() - w / 2 + 1, centre.y() + h / 2);
    path.closeSubpath();
    return path;
}

// Draws the symbol around c, over a glow 10 pixels in radius when lit. The caller chooses the
// colour, so the same triangle can be green for playing or red for recording.
void KeySymbol(QPainter& p, Key key, const QPointF& c, const QColor& colour, bool lit) {
    p.save();
    if (lit) {
        QRadialGradient glow(c, 10);
        QColor halo = colour;
        halo.setAlpha(90);
        glow.setColorAt(0, halo);
        halo.setAlpha(0);
        glow.setColorAt(1, halo);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 10, 10);
    }
    p.setPen(QPen(colour.darker(lit ? 140 : 120), 0.8));
    p.setBrush(colour);
    switch (key) {
    case Key::Stop:
        p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
        break;
    case Key::Record:
        p.drawEllipse(c, 5.0, 5.0);
        break;
    case Key::Play:
        p.drawPath(Triangle(c, 10));
        break;
    }
    p.restore();
}

QPixmap TransportFace(Key key, const QSize& size, Face face, bool recording, qreal ratio) {
    QPixmap pm = NewPicture(size, ratio);
    QPainter p(&pm);
    Smooth(p);
    const QRectF body = KeyBody(p, QRectF(QPointF(0, 0), QSizeF(size)), face, 2.5);
    const bool lit = face == Face::Latched;

    // The order of the tests decides the colour. Grayed wins over everything; then red applies to
    // REC and to a recording PLAY, dim unless latched; then a latched PLAY turns green and a
    // latched STOP amber. What is left, such as a raised or held STOP, keeps the plain ink.
    QColor symbol = kInk;
    if (face == Face::Grayed) {
        symbol = kGrayInk;
    } else if (key == Key::Record || recording) {
        symbol = lit ? QColor(255, 40, 32) : QColor(170, 20, 16);
    } else if (lit) {
        symbol = key == Key::Play ? QColor(40, 220, 60) : QColor(255, 176, 0);
    }
    // The transport keys are 32 high, so the body is 29 high: the symbol is centred about 10
    // pixels below its top, and the label's box runs from about 18 to 27.
    const QPointF centre(body.center().x(), body.top() + body.height() * 0.36);
    KeySymbol(p, key, centre, symbol, lit);

    const QString label = key == Key::Stop     ? QStringLiteral("STOP")
                          : key == Key::Record ? QStringLiteral("REC")
                                               : QStringLiteral("PLAY");
    QColor ink = face == Face::Grayed ? kGrayInk : kInk;
    if (recording && lit) ink = QColor(190, 16, 12);
    FittedText(p, QRectF(body.left() + 2, body.top() + body.height() * 0.62, body.width() - 4, 9),
               label, LabelFont(8), ink);
    if (recording) {
        // The armed record lamp in the corner: PLAY now starts a recording.
        Lamp(p, QPointF(body.right() - 5, body.top() + 5), 2.2, QColor(255, 40, 32), lit);
    }
    return pm;
}

// ---- the wide mode switches -------------------------------------------------------------

struct WideSwitch {
    QString label;
    QColor lamp;
};

// On the 80 x 22 switch the body spans x 1 to 79. The lamp is centred at 9, and the label's box
// runs from 14 to 77, two pixels short of the key's edge; a longer label is narrowed by
// FittedText.
QPixmap WideFace(const WideSwitch& s, Face face, qreal ratio) {
    QPixmap pm = NewPicture(kWideSwitch, ratio);
    QPainter p(&pm);
    Smooth(p);
    const QRectF body = KeyBody(p, QRectF(QPointF(0, 0), QSizeF(kWideSwitch)), face, 2.0);
    const QPointF lampAt(body.left() + 8, body.center().y());
    Lamp(p, lampAt, 2.8, s.lamp, face == Face::Latched);
    const QRectF text(lampAt.x() + 5, body.top(), body.right() - lampAt.x() - 7, body.height());
    FittedText(p, text, s.label, LabelFont(9), face == Face::Grayed ? kGrayInk : kInk);
    return pm;
}

// Mono or stereo, in or out: a badge names the direction where the other switches have their
// lamp, and of the two modes the one in force is written dark and underlined.
QPixmap ChannelsFace(const QString& direction, bool stereo, Face face, qreal ratio) {
    QPixmap pm = NewPicture(kWideSwitch, ratio);
    QPainter p(&pm);
    Smooth(p);
    const QRectF body = KeyBody(p, QRectF(QPointF(0, 0), QSizeF(kWideSwitch)), face, 2.0);
    const bool grayed = face == Face::Grayed;
    const QColor ink = grayed ? kGrayInk : kInk;
    const QColor faint(128, 128, 134);

    // The badge spans x 4 to 21 on the 80-pixel switch. MONO then gets 23 to 47 and STEREO 48 to
    // 77, so a change to the badge's width comes out of STEREO's box.
    const QRectF badge(body.left() + 3, body.top() + 3, 17, body.height() - 6);
    p.setPen(Qt::NoPen);
    p.setBrush(grayed ? QColor(140, 140, 144) : QColor(48, 50, 58));
    p.drawRoundedRect(badge, 2, 2);
    FittedText(p, badge.adjusted(1, 0, -1, 0), direction, LabelFont(7),
               grayed ? QColor(190, 190, 194) : QColor(240, 240, 244));

    const qreal left = badge.right() + 2;
    // Two pixels less than the body's height lifts the words by one pixel, away from the underline
    // below them.
    const QRectF monoBox(left, body.top(), 24, body.height() - 2);
    const QRectF stereoBox(monoBox.right() + 1, body.top(), body.right() - monoBox.right() - 3,
                           body.height() - 2);
    // One held picture stands for both modes of a direction, so while the key is down both words
    // are in full ink and neither is underlined.
    const bool held = face == Face::Held;
    FittedText(p, monoBox, QStringLiteral("MONO"), LabelFont(8, !stereo),
               !stereo || held ? ink : faint);
    FittedText(p, stereoBox, QStringLiteral("STEREO"), LabelFont(8, stereo),
               stereo || held ? ink : faint);
    if (!held && !grayed) {
        const QRectF box = stereo ? stereoBox : monoBox;
        p.fillRect(QRectF(box.left() + 2, body.bottom() - 4.5, box.width() - 4, 1.6),
                   QColor(230, 150, 0));
    }
    return pm;
}

// ---- the protect tab --------------------------------------------------------------------

QPixmap TabFace(int which, qreal ratio) {
    QPixmap pm = NewPicture(kProtectTab, ratio);
    QPainter p(&pm);
    Smooth(p);
    const QRectF slot(QPointF(0, 0), QSizeF(kProtectTab));
    // The protected state is not a key but a plate with its own colours, so it is finished here
    // and never reaches KeyBody.
    if (which == TabProtected) {
        // The tab is out: a red plate shows through the slot.
        const QRectF plate = slot.adjusted(1, 1, -1, -2);
        QLinearGradient g(plate.topLeft(), plate.bottomLeft());
        g.setColorAt(0, QColor(226, 40, 30));
        g.setColorAt(1, QColor(160, 16, 12));
        p.setPen(QPen(QColor(90, 0, 0), 1));
        p.setBrush(g);
        p.drawRoundedRect(plate, 2, 2);
        p.setPen(QPen(QColor(255, 150, 140), 1));
        p.drawLine(QPointF(plate.left() + 2, plate.top() + 1),
                   QPointF(plate.right() - 2, plate.top() + 1));
        FittedText(p, plate.adjusted(3, 0, -3, 0), QStringLiteral("PROTECTED"), LabelFont(10),
                   QColor(255, 255, 255));
        return pm;
    }
    // Any number other than TabGrayed and TabDown ends up raised, which includes TabRecordable.
    const Face face = which == TabGrayed ? Face::Grayed
                      : which == TabDown ? Face::Held
                                         : Face::Raised;
    const QRectF body = KeyBody(p, slot, face, 2.0);
    // A grayed tab stays blank, with neither ridges nor a word.
    if (face == Face::Grayed) return pm;
    // The plastic tab itself, with the ridges a thumb finds.
    p.setPen(QPen(QColor(140, 140, 146), 1));
    // With the body starting at x 1 the ridges stand at 6, 9, 12 and 15, and the word RECORDABLE
    // begins after them at 17. A further ridge would run into it.
    for (int i = 0; i < 4; ++i) {
        const qreal x = body.left() + 5 + i * 3;
        p.drawLine(QPointF(x, body.top() + 4), QPointF(x, body.bottom() - 4));
    }
    // In place, the recording can be written.
    if (which == TabRecordable)
        FittedText(p, QRectF(body.left() + 16, body.top(), body.width() - 18, body.height()),
                   QStringLiteral("RECORDABLE"), LabelFont(8), QColor(30, 110, 40));
    return pm;
}

} // namespace

ZImageList* SmallSwitches(QObject* owner, qreal ratio) {
    // The callback's r is the ratio asked for at painting time and may differ from the ratio
    // passed to the list, so the faces must be painted with r.
    auto paint = [](int index, qreal r) -> QPixmap {
        const QColor green(40, 230, 70), red(255, 40, 32);
        switch (index) {
        case PlaybackOff:
            return Selector(green, Face::Raised, r);
        case RecordOff:
            return Selector(red, Face::Raised, r);
        case PlaybackOn:
            return Selector(green, Face::Latched, r);
        case RecordOn:
            return Selector(red, Face::Latched, r);
        case PlaybackDown:
            return Selector(green, Face::Held, r);
        case RecordDown:
            return Selector(red, Face::Held, r);
        case SelectorGrayed:
            return Selector(green, Face::Grayed, r);
        }
        // A number outside the enum yields a null pixmap.
        return {};
    };
    // The first argument is the highest picture number, so it has to follow the enum when a
    // picture is added at its end.
    return new ZImageList(SelectorGrayed, paint, ratio, owner);
}

ZImageList* WideSwitches(QObject* owner, qreal ratio) {
    auto paint = [](int index, qreal r) -> QPixmap {
        const QColor amber(255, 170, 20), green(40, 230, 70), red(255, 40, 32);
        // The order must match the pairs in WidePicture, since the entries are found by arithmetic
        // on the picture number.
        const WideSwitch modes[] = {
            {QStringLiteral("DELAY"), amber},
            {QStringLiteral("METERS"), green},
            {QStringLiteral("SAFE RECORD"), red},
            {QStringLiteral("FAST METERS"), green},
        };
        const QString out = QStringLiteral("OUT"), in = QStringLiteral("IN");
        // Off pictures have odd numbers and on pictures even ones, starting at 1. SafeRecordOn is
        // 6: (6 - 1) / 2 gives entry 2, SAFE RECORD, and 6 % 2 is 0, so it is latched.
        // SafeRecordOff, 5, gives the same entry raised.
        if (index >= DelayOff && index <= FastMetersOn)
            return WideFace(modes[(index - 1) / 2], index % 2 ? Face::Raised : Face::Latched, r);
        // The held pictures come one per mode, in the same order: SafeRecordDown is 15, and 15 -
        // 13 again gives entry 2.
        if (index >= DelayDown && index <= FastMetersDown)
            return WideFace(modes[index - DelayDown], Face::Held, r);
        // The channel switches fall outside the arithmetic above. Mono is their raised face and
        // stereo their latched one.
        switch (index) {
        case OutputMono:
            return ChannelsFace(out, false, Face::Raised, r);
        case OutputStereo:
            return ChannelsFace(out, true, Face::Latched, r);
        case InputMono:
            return ChannelsFace(in, false, Face::Raised, r);
        case InputStereo:
            return ChannelsFace(in, true, Face::Latched, r);
        case OutputDown:
            return ChannelsFace(out, false, Face::Held, r);
        case InputDown:
            return ChannelsFace(in, false, Face::Held, r);
        }
        return {};
    };
    return new ZImageList(InputDown, paint, ratio, owner);
}

ZImageList* TransportKey(Key key, QObject* owner, qreal ratio) {
    const QSize size = key == Key::Stop ? kStopKey : key == Key::Record ? kRecordKey : kPlayKey;
    // The key and size are captured by value because the callback is used after this function has
    // returned, when its parameters are gone.
    auto paint = [key, size](int index, qreal r) -> QPixmap {
        switch (index) {
        case KeyOff:
            return TransportFace(key, size, Face::Raised, false, r);
        case KeyOn:
            return TransportFace(key, size, Face::Latched, false, r);
        case KeyDown:
            return TransportFace(key, size, Face::Held, false, r);
        case KeyGrayed:
            return TransportFace(key, size, Face::Grayed, false, r);
        // Latched like KeyOn, but the recording flag turns the symbol and label red and adds the
        // corner lamp.
        case PlayRecording:
            return TransportFace(key, size, Face::Latched, true, r);
        }
        return {};
    };
    // PLAY's list runs to 5; the lists of STOP and REC end at KeyGrayed, 4.
    return new ZImageList(key == Key::Play ? PlayRecording : KeyGrayed, paint, ratio, owner);
}

ZImageList* ProtectTab(QObject* owner, qreal ratio) {
    return new ZImageList(
        TabGrayed, [](int index, qreal r) { return TabFace(index, r); }, ratio, owner);
}

QPixmap SvgPicture(const QString& resource, const QSize& size, qreal ratio,
                   const QColor& background) {
    // Both failure checks come before the pixmap is made, so a missing or unreadable resource
    // gives a null pixmap and not a blank one in the background colour.
    const std::string path = FindProgramResource(resource.toStdString());
    if (path.empty()) return {};
    QSvgRenderer svg(QString::fromStdString(path));
    if (!svg.isValid()) return {};
    QPixmap pm = NewPicture(size, ratio, background);
    QPainter p(&pm);
    Smooth(p);
    // Fits the drawing's own size inside the target: a 200 x 100 drawing in a 64 x 64 picture
    // becomes 64 x 32 and starts at y 16, with background above and below. These are window
    // pixels; the pixmap's ratio adds the detail on dense screens.
    QSizeF drawn = svg.defaultSize();
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    svg.render(&p, QRectF(QPointF((size.width() - drawn.width()) / 2,
                                  (size.height() - drawn.height()) / 2),
                          drawn));
    return pm;
}

// All three pictures are rendered at the kCassette size, on which the two area rectangles below
// depend.
QPixmap CassettePicture(Cassette which, qreal ratio) {
    switch (which) {
    case Cassette::LogoAlone:
        return SvgPicture(QStringLiteral("pictures/deck-logo.svg"), kCassette, ratio);
    case Cassette::Cassette:
        return SvgPicture(QStringLiteral("pictures/cassette.svg"), kCassette, ratio);
    case Cassette::CassetteAndLogo:
        return SvgPicture(QStringLiteral("pictures/cassette-logo.svg"), kCassette, ratio);
    }
    return {};
}

// The band of pictures/cassette.svg; the picture draws the progress bar's slot one pixel
// around its place.
QRect CassetteTimeArea() {
    // Tied to the artwork, as is the progress area: if the band moves in the SVG, both must
    // follow. This one covers rows 54 to 69, the progress bar rows 70 to 73, and both are centred
    // on the 191-pixel width at 95.5.
    return QRect(56, 54, 79, 16);
}

QRect CassetteProgressArea() {
    return QRect(38, 70, 115, 4);
}

void StyleCassetteProgress(QProgressBar* bar) {
    bar->setTextVisible(false);
    bar->setOrientation(Qt::Horizontal);
    // An explicit minimum replaces the style's minimum size hint, which a layout would otherwise
    // enforce and which could exceed the 4 pixels of the slot.
    bar->setMinimumSize(1, 1);
    // The slot's own black, and a bar lit in the time's cyan with the light from above.
    bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #050506; border: none; border-radius: 0px; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #8affff, stop:0.45 #00c0c0, stop:1 #007c7c); border-radius: 0px; }"));
}

void StyleDeckToolbar(QToolBar* bar) {
    bar->setIconSize(kToolbarIcon);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    // The layout keeps margins of its own besides the widget's, so both have to be cleared.
    if (bar->layout()) bar->layout()->setContentsMargins(0, 0, 0, 0);
    // The buttons carry a transparent one-pixel border all the time, so hovering merely recolours
    // it and does not shift the icons and captions.
    bar->setStyleSheet(QStringLiteral(
        "QToolBar { border: none; padding: 0px; spacing: 0px; }"
        "QToolButton { padding: 0px 4px; margin: 0px; border: 1px solid transparent;"
        " border-radius: 3px; font-size: 8pt; }"
        "QToolButton:hover { border-color: rgb(150,150,156); background: rgb(226,226,230); }"
        "QToolButton:pressed { background: rgb(200,200,206); }"
        "QToolButton:disabled { color: rgb(150,150,150); }"));
}

QPixmap CaptionPlate(const QSize& size, qreal ratio) {
    QPixmap pm = NewPicture(size, ratio, Qt::transparent);
    // An empty size gives a null pixmap, which a QPainter cannot paint on, so it is returned
    // before one is opened.
    if (size.isEmpty()) return pm;
    QPainter p(&pm);
    Smooth(p);
    // Half a pixel on each side makes room for the outline, and one more at the right and bottom
    // for the shadow. For 60 x 16 the plate ends at (58.5, 14.5) and its shadow at (59.5, 15.5),
    // still inside the picture.
    const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -1.5, -1.5);
    // The shadow it casts on the panel below and to the right.
    p.setPen(Qt::NoPen);
    // The shadow goes down first; the opaque metal then covers all of it but the strip at the
    // right and bottom.
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(plate.translated(1, 1), 2, 2);
    QLinearGradient metal(plate.topLeft(), plate.bottomLeft());
    metal.setColorAt(0, QColor(244, 243, 236));
    metal.setColorAt(0.55, QColor(226, 225, 216));
    metal.setColorAt(1, QColor(206, 205, 196));
    p.setBrush(metal);
    p.setPen(QPen(QColor(72, 72, 78), 1));
    p.drawRoundedRect(plate, 2, 2);
    // Its bevel: light along the top and left, shade along the bottom and right.
    const QRectF in = plate.adjusted(1, 1, -1, -1);
    // The bevel lines stop one pixel short at their ends, which keeps them off the rounded corners
    // and off each other.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.drawLine(QPointF(in.left() + 1, in.top()), QPointF(in.right() - 1, in.top()));
    p.drawLine(QPointF(in.left(), in.top() + 1), QPointF(in.left(), in.bottom() - 1));
    p.setPen(QPen(QColor(150, 149, 140, 200), 1));
    p.drawLine(QPointF(in.left() + 1, in.bottom()), QPointF(in.right() - 1, in.bottom()));
    p.drawLine(QPointF(in.right(), in.top() + 1), QPointF(in.right(), in.bottom() - 1));
    return pm;
}

QPixmap BackgroundTile(qreal ratio) {
    return SvgPicture(QStringLiteral("pictures/tile.svg"), kTile, ratio);
}

QPixmap ProductPicture(int which, const QSize& size, qreal ratio) {
    // 1 selects the logo; any other number gets the cassette with the logo.
    if (which == 1)
        return SvgPicture(QStringLiteral("pictures/logo.svg"), size, ratio, QColor(24, 26, 34));
    return SvgPicture(QStringLiteral("pictures/cassette-logo.svg"), size, ratio,
                      QColor(24, 26, 34));
}

QPixmap SplashPicture(const QSize& size, qreal ratio) {
    // The pale background fills whatever strips remain when size has other proportions than the
    // drawing.
    return SvgPicture(QStringLiteral("pictures/splash.svg"), size, ratio, QColor(228, 228, 244));
}

} // namespace ZDeckPictures
