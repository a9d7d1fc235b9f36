// The tool bar's icons, drawn as vectors on a 20 x 20 grid at whatever size and density the
// tool bar asks for, in the deck's colours: the cassette of the pictures, the keys' dark slot
// and metal, the lamps' green, red and amber.

#include "ui/controls/ZDeckPictures.h"

#include <QFont>
#include <QIconEngine>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace ZDeckPictures {
namespace {

const QColor kOutline(14, 14, 17);
// The shell's two shades also colour the speaker in DrawSound.
const QColor kShellTop(98, 99, 108);
const QColor kShellBottom(38, 39, 44);
const QColor kLabelTop(248, 242, 222);
const QColor kLabelBottom(226, 217, 190);
const QColor kLabelBand(194, 54, 28);
// Also the screen of DrawGraph, so a change here shows in both icons.
const QColor kWindow(13, 14, 17);
const QColor kHub(236, 235, 230);
const QColor kTeal(0, 168, 186);
const QColor kScreenWave(0, 232, 232);

// Widths are in grid units and grow with the painter's scale: a width of 1 is two pixels in a
// 40-pixel icon. The round caps lengthen a line by half its width at each end, which the
// coordinates below have to allow for.
QPen Pen(const QColor& c, qreal w = 1.0) {
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A cassette: its shell, the label with its red band, the window with two hubs and the head
// opening below.
void Cassette(QPainter& p, const QRectF& box) {
    QLinearGradient shell(box.topLeft(), box.bottomLeft());
    shell.setColorAt(0, kShellTop);
    shell.setColorAt(1, kShellBottom);
    p.setPen(Pen(kOutline, 1));
    p.setBrush(shell);
    p.drawRoundedRect(box, 1.8, 1.8);

    const QRectF label(box.left() + 1.5, box.top() + 1.5, box.width() - 3, box.height() * 0.58);
    QLinearGradient paper(label.topLeft(), label.bottomLeft());
    paper.setColorAt(0, kLabelTop);
    paper.setColorAt(1, kLabelBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawRoundedRect(label, 0.8, 0.8);
    p.setBrush(kLabelBand);
    // The band is about a quarter of the label but at least 1.4, so it does not fade away on a
    // small cassette. A box 11.5 high gives 1.6; one 9.5 high would give 1.32 and gets 1.4.
    p.drawRect(
        QRectF(label.left(), label.top(), label.width(), std::max(1.4, label.height() * 0.24)));

    const qreal wy = label.top() + label.height() * 0.48;
    // The window runs from just under the middle of the label to 0.9 above its lower edge, which
    // leaves a strip of paper visible below it.
    const QRectF window(label.left() + label.width() * 0.2, wy, label.width() * 0.6,
                        label.bottom() - wy - 0.9);
    p.setBrush(kWindow);
    p.drawRoundedRect(window, 0.9, 0.9);
    // The radius follows the window's height, about 1.08 for the 15 x 11.5 box. The centres sit
    // 0.55 of that height in from the ends, more than the radius of 0.42, so the hubs stay inside
    // the window.
    const qreal r = std::min(window.height() * 0.42, 1.5);
    p.setBrush(kHub);
    p.drawEllipse(QPointF(window.left() + window.height() * 0.55, window.center().y()), r, r);
    p.drawEllipse(QPointF(window.right() - window.height() * 0.55, window.center().y()), r, r);

    // Half a unit up from the edge, so the opening stands on the inner side of the shell's
    // outline, which is 1 wide. For a box 11.5 high the opening is 2.53 high and ends about 0.3
    // below the label.
    const qreal b = box.bottom() - 0.5;
    const qreal h = std::min(2.6, box.height() * 0.22);
    QPainterPath head;
    head.moveTo(box.left() + box.width() * 0.25, b);
    head.lineTo(box.left() + box.width() * 0.31, b - h);
    head.lineTo(box.right() - box.width() * 0.31, b - h);
    head.lineTo(box.right() - box.width() * 0.25, b);
    head.closeSubpath();
    p.setBrush(QColor(20, 20, 24));
    p.drawPath(head);
}

// A round badge in a corner, ringed in white so it stands off what it sits on.
void Badge(QPainter& p, const QPointF& c, qreal r, const QColor& colour) {
    // The white disc goes first and is one unit larger. The coloured outline reaches 0.4 beyond r,
    // which leaves a white ring of 0.6.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(c, r + 1, r + 1);
    // The gradient's centre is moved up and to the left, so the badge looks lit from there.
    QRadialGradient g(c - QPointF(r * 0.4, r * 0.5), r * 1.6);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(115));
    p.setBrush(g);
    p.setPen(Pen(colour.darker(170), 0.8));
    p.drawEllipse(c, r, r);
}

void DrawNew(QPainter& p) {
    Cassette(p, QRectF(1.5, 2.5, 15, 11.5));
    // With a radius of 4.2 and the white ring of 1, a badge centred at 14.8 ends exactly at 20,
    // the edge of the grid. A larger one or one further out would be cut off.
    const QPointF c(14.8, 14.8);
    Badge(p, c, 4.2, QColor(40, 160, 60));
    p.setPen(Pen(Qt::white, 1.7));
    // Each arm reaches 2.3 plus 0.85 for the round cap, 3.15 in all, and so keeps clear of the
    // badge's rim at 4.2.
    p.drawLine(QPointF(c.x() - 2.3, c.y()), QPointF(c.x() + 2.3, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 2.3), QPointF(c.x(), c.y() + 2.3));
}

// Drawn from back to front, each part covering some of the one before, so the order of the three
// steps matters.
void DrawOpen(QPainter& p) {
    const QColor edge(112, 74, 14);
    // The folder's back, with its tab.
    QPainterPath back;
    back.moveTo(1.5, 17.5);
    back.lineTo(1.5, 5.5);
    back.lineTo(7.0, 5.5);
    back.lineTo(8.5, 7.0);
    back.lineTo(18.5, 7.0);
    back.lineTo(18.5, 17.5);
    back.closeSubpath();
    p.setPen(Pen(edge, 1));
    p.setBrush(QColor(196, 140, 40));
    p.drawPath(back);
    // The cassette rising out of it.
    p.save();
    // The cassette's box lies around the origin, so moving first and then turning tilts it about
    // the point (10.5, 6.5). A negative angle turns it anticlockwise. Without the save and restore
    // around this, the folder's front would be moved and tilted too.
    p.translate(10.5, 6.5);
    p.rotate(-9);
    Cassette(p, QRectF(-6.5, -5.5, 13, 9.5));
    p.restore();
    // The folder's front, over the cassette's lower half.
    QPainterPath front;
    front.moveTo(1.5, 17.5);
    front.lineTo(3.2, 10.5);
    front.lineTo(19.0, 10.5);
    front.lineTo(17.3, 17.5);
    front.closeSubpath();
    QLinearGradient g(QPointF(0, 10.5), QPointF(0, 17.5));
    g.setColorAt(0, QColor(250, 206, 102));
    g.setColorAt(1, QColor(220, 160, 50));
    p.setPen(Pen(edge, 1));
    p.setBrush(g);
    p.drawPath(front);
}

void DrawClose(QPainter& p) {
    Cassette(p, QRectF(1.5, 2.5, 15, 11.5));
    const QPointF c(14.8, 14.8);
    Badge(p, c, 4.2, QColor(70, 74, 86));
    // The eject sign: the cassette comes out.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The triangle's base ends 1 unit above the bar, a gap that remains one pixel wide even at 20
    // pixels.
    p.drawPolygon(QPolygonF{QPointF(c.x() - 2.5, c.y() + 0.2), QPointF(c.x() + 2.5, c.y() + 0.2),
                            QPointF(c.x(), c.y() - 2.6)});
    p.drawRect(QRectF(c.x() - 2.5, c.y() + 1.2, 5, 1.3));
}

void DrawErase(QPainter& p) {
    Cassette(p, QRectF(1.5, 2.5, 15, 11.5));
    const QPointF c(14.8, 14.8);
    Badge(p, c, 4.2, QColor(206, 30, 22));
    p.setPen(Pen(Qt::white, 1.7));
    p.drawLine(c + QPointF(-1.9, -1.9), c + QPointF(1.9, 1.9));
    p.drawLine(c + QPointF(-1.9, 1.9), c + QPointF(1.9, -1.9));
}

// The lines start at 5.5, inside the caps, which end at 6. The caps are drawn last and cover those
// starts.
void DrawMix(QPainter& p) {
    // Three fader caps on the left, their lines drawn together into one arrow.
    const qreal ys[] = {4.0, 10.0, 16.0};
    QPainterPath lines;
    for (qreal y : ys) {
        lines.moveTo(5.5, y);
        // The control points lie level with the ends, so each curve leaves its fader and meets the
        // arrow horizontally. For the middle fader the curve is simply a straight line.
        lines.cubicTo(9.5, y, 9.5, 10, 13.0, 10);
    }
    // Without this the open curves would be filled as areas. All three are stroked as one path, so
    // the place where they meet is not painted three times over.
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(52, 52, 58), 1.6));
    p.drawPath(lines);
    p.setPen(Pen(kTeal.darker(130), 1.8));
    p.drawLine(QPointF(12.5, 10), QPointF(15.5, 10));
    p.setPen(Pen(kTeal.darker(160), 0.8));
    p.setBrush(kTeal);
    p.drawPolygon(QPolygonF{QPointF(14.0, 6.0), QPointF(19.0, 10.0), QPointF(14.0, 14.0)});
    for (qreal y : ys) {
        QLinearGradient g(QPointF(0, y - 2), QPointF(0, y + 2));
        g.setColorAt(0, QColor(120, 121, 128));
        g.setColorAt(1, QColor(34, 35, 40));
        p.setPen(Pen(kOutline, 0.8));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1.0, y - 2.2, 5.0, 4.4), 0.8, 0.8);
        p.setPen(Pen(Qt::white, 0.8));
        p.drawLine(QPointF(1.8, y), QPointF(5.2, y));
    }
}

void DrawGraph(QPainter& p) {
    // The waveform window: a dark screen and a track's waveform on it.
    const QRectF screen(1.0, 3.0, 18.0, 14.0);
    p.setPen(Pen(QColor(120, 122, 130), 1));
    p.setBrush(kWindow);
    // The outline is centred on its path, so pulling the path in by half a unit keeps the whole
    // line within the screen's rectangle.
    p.drawRoundedRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    p.setPen(Pen(QColor(0, 110, 120), 0.6));
    p.drawLine(QPointF(2.5, 10), QPointF(17.5, 10));
    // One bar every other pixel of the grid, so the waveform keeps its gaps at 20 pixels.
    const qreal amp[] = {1.5, 3.5, 5.5, 3.0, 4.5, 2.0, 3.5, 1.5};
    // Flat caps keep each bar as long as its entry in amp says; the round caps of Pen would add
    // half a unit at both ends.
    p.setPen(QPen(kScreenWave, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 8; ++i) {
        // A line of width 1 centred on a half covers whole grid columns: the first bar fills 3 to
        // 4, the next 5 to 6. At 20 pixels the sides therefore stay sharp. The loop's 8 must match
        // the entries of amp.
        const qreal x = 3.5 + i * 2;
        p.drawLine(QPointF(x, 10 - amp[i]), QPointF(x, 10 + amp[i]));
    }
}

void DrawOptions(QPainter& p) {
    // Three of the deck's slots with a cap each, set at different places.
    const qreal ys[] = {4.5, 10.0, 15.5};
    // Read in step with ys: entry i is where the cap sits along slot i.
    const qreal at[] = {12.5, 6.0, 10.5};
    for (int i = 0; i < 3; ++i) {
        const qreal y = ys[i];
        p.setPen(Qt::NoPen);
        // A light copy of the slot, half a unit down and right. The dark slot painted over it
        // leaves a thin bright edge, which makes the slot look sunk in.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(QRectF(2.0, y - 0.5, 16.0, 2.0), 1, 1);
        p.setBrush(QColor(24, 24, 27));
        p.drawRoundedRect(QRectF(1.5, y - 1.0, 16.0, 2.0), 1, 1);
        QLinearGradient g(QPointF(0, y - 3), QPointF(0, y + 3));
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(0.5, QColor(214, 214, 218));
        g.setColorAt(1, QColor(160, 160, 168));
        p.setPen(Pen(QColor(60, 60, 66), 0.9));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(at[i] - 2.0, y - 2.8, 4.0, 5.6), 1.0, 1.0);
        p.setPen(Pen(QColor(60, 60, 66), 0.7));
        p.drawLine(QPointF(at[i], y - 1.4), QPointF(at[i], y + 1.4));
    }
}

void DrawSound(QPainter& p) {
    // A speaker and the sound it makes.
    QPainterPath speaker;
    speaker.moveTo(1.5, 7.0);
    speaker.lineTo(5.0, 7.0);
    speaker.lineTo(10.0, 2.5);
    speaker.lineTo(10.0, 17.5);
    speaker.lineTo(5.0, 13.0);
    speaker.lineTo(1.5, 13.0);
    speaker.closeSubpath();
    QLinearGradient g(QPointF(0, 2), QPointF(0, 18));
    g.setColorAt(0, kShellTop);
    g.setColorAt(1, kShellBottom);
    p.setPen(Pen(kOutline, 1));
    p.setBrush(g);
    p.drawPath(speaker);
    p.setPen(Pen(QColor(150, 152, 160), 0.8));
    p.drawLine(QPointF(5.0, 7.6), QPointF(5.0, 12.4));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kTeal, 1.5));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at -60 and spanning 120 gives a curve that is centred on the right, facing away from the
    // speaker.
    p.drawArc(QRectF(8.5, 6.5, 5.0, 7.0), -60 * 16, 120 * 16);
    p.drawArc(QRectF(8.0, 3.5, 9.0, 13.0), -60 * 16, 120 * 16);
}

void DrawHelp(QPainter& p) {
    const QPointF c(10, 10);
    QRadialGradient g(c - QPointF(3, 4), 12);
    g.setColorAt(0, QColor(90, 130, 230));
    g.setColorAt(1, QColor(20, 50, 150));
    p.setPen(Pen(QColor(10, 26, 90), 1));
    p.setBrush(g);
    p.drawEllipse(c, 8.5, 8.5);
    QFont f;
    f.setFamily(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // In grid units like everything else here, so the mark grows with the icon.
    f.setPixelSize(13);
    QPainterPath mark;
    // The mark becomes an outline, so it can be centred by the box of its actual shape rather than
    // by font metrics. It stays in the middle even when another font takes the place of the named
    // one.
    mark.addText(0, 0, f, QStringLiteral("?"));
    const QRectF box = mark.boundingRect();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(mark.translated(c - box.center()));
}

// There is no default case: a button added to the enum without a case here gets an empty,
// transparent icon.
void Draw(QPainter& p, ToolbarButton which) {
    switch (which) {
    case ToolbarButton::New:
        DrawNew(p);
        break;
    case ToolbarButton::Open:
        DrawOpen(p);
        break;
    case ToolbarButton::Close:
        DrawClose(p);
        break;
    case ToolbarButton::Erase:
        DrawErase(p);
        break;
    case ToolbarButton::Mix:
        DrawMix(p);
        break;
    case ToolbarButton::Graph:
        DrawGraph(p);
        break;
    case ToolbarButton::Options:
        DrawOptions(p);
        break;
    case ToolbarButton::Sound:
        DrawSound(p);
        break;
    case ToolbarButton::Help:
        DrawHelp(p);
        break;
    }
}

// A disabled button's icon: grey and faint, its shapes still readable.
void Grey(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (!a) continue;
            // Premultiplied: the grey of the colour, kept within the new alpha.
            const int grey = (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32;
            const int na = a * 2 / 5;
            // Colours darker than the rest are lifted by a quarter of the alpha. Opaque black
            // becomes 25 at alpha 102, while opaque white would reach 127 and is cut to 102, since
            // a premultiplied colour must not exceed its alpha.
            const int ng = std::min(na, grey * 2 / 5 + na / 4);
            line[x] = qRgba(ng, ng, ng, na);
        }
    }
}

// Draws the icon afresh at each requested size instead of scaling a stored picture. The on or off
// state makes no difference, and of the modes just Disabled looks different.
class DeckIconEngine : public QIconEngine {
public:
    explicit DeckIconEngine(ToolbarButton which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The target rectangle is in logical units, so its size is multiplied by the device's
        // ratio to get one icon pixel per screen pixel.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, Render(rect.size() * ratio, mode, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The same square that Render produces, so the reported size agrees with the picture
        // delivered.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return Render(size, mode, 1.0);
    }
    // QIcon asks for the size in device pixels, with the ratio they are for.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return Render(size, mode, scale);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Suggestions for callers that ask; Render accepts other sizes as well.
        return {kToolbarIcon, kToolbarIcon * 2};
    }
    QString key() const override { return QStringLiteral("ZDeckIcon"); }
    // The caller owns the copy. which_ is the engine's whole state, so nothing else has to be
    // carried over.
    QIconEngine* clone() const override { return new DeckIconEngine(which_); }
    bool isNull() override { return false; }

private:
    // The icon drawn square into the smaller side of pixels, for a screen of that ratio.
    QPixmap Render(const QSize& pixels, QIcon::Mode mode, qreal ratio) const {
        // A request for 40 x 24 gives a 24 x 24 icon, drawn at a scale of 1.2. An empty size gives
        // a null pixmap.
        const int side = std::min(pixels.width(), pixels.height());
        if (side <= 0) return {};
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before shapes are blended
        // onto it.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished before Grey changes the
            // pixels and the image becomes a pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(side / 20.0, side / 20.0);
            Draw(p, which_);
        }
        if (mode == QIcon::Disabled) Grey(image);
        // Set after the drawing: a ratio set earlier would scale the painter a second time, on top
        // of side / 20.
        image.setDevicePixelRatio(ratio);
        return QPixmap::fromImage(image);
    }

    ToolbarButton which_;
};

} // namespace

QIcon ToolbarIcon(ToolbarButton which) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new DeckIconEngine(which));
}

} // namespace ZDeckPictures
