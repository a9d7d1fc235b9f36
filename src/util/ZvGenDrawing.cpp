/*
 * Paints tiled pixmaps, bevels and colour gradients on a painter the caller supplies. Everything
 * but the tiling ends in Fill, where inclusive corners become a QRect. Bevels around a control
 * take its rectangle and draw outside it; bevels on a surface take its size and draw inside its
 * edges. The gradients work out one colour per step and hand it to Band. Nothing is kept between
 * calls, but overlapping pixels belong to whatever is drawn last, so the order of the calls is
 * part of the result.
 */
#include "util/ZvGen.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLightGray(192, 192, 192);
const QColor kDarkGray(128, 128, 128);
const QColor kBlack(0, 0, 0);

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Both primitives take their corners inclusive, in either order.
void Fill(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    // The QRect made from two points includes both of them, so equal corners still paint one
    // pixel. Sorting the coordinates lets callers run a side backwards, as Ring does for its
    // bottom and left.
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                     QPoint(std::max(x1, x2), std::max(y1, y2))),
               c);
}
// Every line here runs along a row or a column, so a one-pixel rectangle draws it exactly.
void Line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c) {
    Fill(p, x1, y1, x2, y2, c);
}

// The outline at distance d around cnt, sides in the order top, right, bottom, left, so the
// later sides own the shared corners.
void Ring(QPainter& p, const QRect& cnt, int d, const QColor& top, const QColor& right,
          const QColor& bottom, const QColor& left) {
    const int l = cnt.left() - d, t = cnt.top() - d;
    // The -1 makes the far corner inclusive. For a control at left 10 with width 20, covering
    // columns 10 to 29, d = 1 gives l = 9 and r = 30, the columns just outside it.
    const int r = cnt.left() + cnt.width() + d - 1, b = cnt.top() + cnt.height() + d - 1;
    Line(p, l, t, r, t, top);
    Line(p, r, t, r, b, right);
    Line(p, r, b, l, b, bottom);
    Line(p, l, b, l, t, left);
}

// Like Ring, but with its corners given directly and two colours. The left side is drawn last, so
// the top-left and bottom-left corners take topLeft, while the top-right one takes bottomRight.
void Outline(QPainter& p, int l, int t, int r, int b, const QColor& topLeft,
             const QColor& bottomRight) {
    Line(p, l, t, r, t, topLeft);
    Line(p, r, t, r, b, bottomRight);
    Line(p, r, b, l, b, bottomRight);
    Line(p, l, b, l, t, topLeft);
}

// Dark above and to the left, white below and to the right: the control looks pressed in. It lies
// at distance 2, leaving distance 1 for the ring its callers draw.
void SunkenDoubleRing(QPainter& p, const QRect& cnt) {
    Ring(p, cnt, 2, kDarkGray, kWhite, kWhite, kDarkGray);
}

// The raised edge: one-unit rectangles on the ring at distance 2.
void RaisedEdge(QPainter& p, const QRect& cnt, const QColor& light, const QColor& dark,
                int rightBottom) {
    const int L = cnt.left(), T = cnt.top(), W = cnt.width(), H = cnt.height();
    Fill(p, L - 2, T - 2, L + W + 2, T - 2, light);
    // rightBottom is the last row of the right side, given by the caller because the raised styles
    // end it on different rows. For a control at top 10 with height 20, a value of top + height +
    // 1 is row 31, the row of the bottom line.
    Fill(p, L + W + 1, T - 2, L + W + 1, rightBottom, dark);
    Fill(p, L - 2, T + H + 1, L + W + 1, T + H + 1, dark);
    // Drawn last, so the lower-left corner is light; the upper-right one is dark because the right
    // side covers the end of the top line.
    Fill(p, L - 2, T - 2, L - 2, T + H + 1, light);
}

// Clamping comes after rounding and matters for VertGradient, whose Blue may fall below 0; QColor
// accepts components from 0 to 255 only.
QColor Rgb(double r, double g, double b) {
    auto clamp = [](double v) { return std::clamp(Round(v), 0, 255); };
    return QColor(clamp(r), clamp(g), clamp(b));
}

// The last row is inclusive and is also the first row of the next band, which paints over it. With
// a height of 100 in 30 bands the first covers rows 0 to 3 and the second rows 3 to 7, so rounding
// leaves no gaps. Bands must therefore be drawn from the top down.
void Band(QPainter& p, double y, double height, int width, const QColor& c) {
    Fill(p, 0, Round(y), width, Round(y + height), c);
}

} // namespace

void ZvGen::Tile(const QPixmap& pTile, QPainter& pOutput, const QSize& outputSize) {
    // The tile's size in pixels of the surface, whatever the screen's pixel ratio.
    const QSize tile = pTile.deviceIndependentSize().toSize();
    // An empty pixmap would make the divisions below divide by zero.
    if (tile.isEmpty()) return;
    // An output 75 wide with tiles 30 wide gives 2.5, rounded to 2; columns 0 to 2 are then drawn
    // and reach 90.
    const int nx = Round(static_cast<double>(outputSize.width()) / tile.width());
    const int ny = Round(static_cast<double>(outputSize.height()) / tile.height());
    // Rounding to the nearest still covers the output: nx + 1 tiles always reach past it.
    for (int i = 0; i <= ny; ++i)
        for (int j = 0; j <= nx; ++j)
            pOutput.drawPixmap(tile.width() * j, tile.height() * i, pTile);
}

void ZvGen::Control3D(QPainter& Frm, const QRect& cnt) {
    Ring(Frm, cnt, 1, kBlack, kLightGray, kLightGray, kBlack);
    SunkenDoubleRing(Frm, cnt);
}

void ZvGen::ControlThreeD(QPainter& Frm, const QRect& cnt) {
    Control3D(Frm, cnt);
}

void ZvGen::ControlLight3D(QPainter& Frm, const QRect& cnt) {
    Ring(Frm, cnt, 1, kLightGray, kLightGray, kLightGray, kLightGray);
    SunkenDoubleRing(Frm, cnt);
}

void ZvGen::ControlLightThreeD(QPainter& Frm, const QRect& cnt) {
    ControlLight3D(Frm, cnt);
}

void ZvGen::Control3DRaise(QPainter& Frm, const QRect& cnt) {
    RaisedEdge(Frm, cnt, kWhite, kDarkGray, cnt.top() + cnt.height() + 1);
}

// Uses the same geometry as Control3DRaise with light gray on every side, so it covers exactly the
// pixels that method drew.
void ZvGen::ControlUnThreeD(QPainter& Frm, const QRect& cnt) {
    RaisedEdge(Frm, cnt, kLightGray, kLightGray, cnt.top() + cnt.height() + 1);
}

void ZvGen::ControlThreeDRaise(QPainter& Frm, const QRect& cnt) {
    Ring(Frm, cnt, 1, kLightGray, kLightGray, kLightGray, kLightGray);
    RaisedEdge(Frm, cnt, kWhite, kDarkGray, cnt.top() + cnt.height() + 2);
}

void ZvGen::ControlIn3D(QPainter& cnt, const QSize& size) {
    const int SW = size.width(), SH = size.height();
    // The outer frame lies on the surface's outermost pixels and the second one pixel further in.
    // Both are dark at the top left, which makes the surface itself look sunken.
    Outline(cnt, 0, 0, SW - 1, SH - 1, kDarkGray, kWhite);
    Outline(cnt, 1, 1, SW - 2, SH - 2, kBlack, kLightGray);
}

void ZvGen::FormThreeD(QPainter& Frm, const QSize& size) {
    const int SW = size.width(), SH = size.height();
    // Each edge is two pixels thick. The white left edge comes last and keeps the lower-left
    // corner, while the dark right edge takes the upper-right one.
    Fill(Frm, 0, 0, SW - 1, 1, kWhite);
    Fill(Frm, SW - 2, 0, SW - 1, SH - 1, kDarkGray);
    Fill(Frm, 0, SH - 2, SW - 1, SH - 1, kDarkGray);
    Fill(Frm, 0, 0, 1, SH - 1, kWhite);
}

void ZvGen::StatusBar3D(QPainter& cnt, const QSize& size) {
    const int SW = size.width(), SH = size.height();
    // Only rows are drawn, with no vertical sides. The four rows are distinct from a height of 4
    // upwards; on a lower surface the later lines cover the earlier ones.
    Line(cnt, 0, 0, SW - 1, 0, kLightGray);
    Line(cnt, 0, 1, SW - 1, 1, kWhite);
    Line(cnt, 0, SH - 1, SW - 1, SH - 1, kBlack);
    Line(cnt, 0, SH - 2, SW - 1, SH - 2, kDarkGray);
}

void ZvGen::ToolBar3D(QPainter& cnt, const QSize& size) {
    const int SW = size.width(), SH = size.height();
    Line(cnt, 0, 0, SW - 1, 0, kWhite);
    Line(cnt, 0, SH - 1, SW - 1, SH - 1, kBlack);
    Line(cnt, 0, SH - 2, SW - 1, SH - 2, kDarkGray);
}

void ZvGen::VertGradient(QPainter& Frm, const QSize& size, double& Red, double& Green, double& Blue,
                         double Depth, int res) {
    if (res < 1) return;
    // The smallest component sets the step for all three, so they fall by equal amounts and that
    // one reaches Depth at the last band. With 200, 100, 150, a Depth of 50 and a res of 10, m is
    // 100 and the step 5. A Depth above m makes the step negative and the colours brighten.
    const int m = std::min({Round(Red), Round(Green), Round(Blue)});
    const double step = (m - Depth) / res;
    const double bandHeight = static_cast<double>(size.height()) / res;
    double y = 0;
    // Runs res + 1 times; the extra band starts at the bottom edge. The caller's values therefore
    // drop by res + 1 steps, in the example above by 55, to 145, 45 and 95.
    for (int i = 0; i <= res; ++i) {
        Band(Frm, y, bandHeight, size.width(), Rgb(Red, Green, Blue));
        Blue -= step;
        // A red or green of 0 stays 0, even when the step is negative, and neither falls below 0.
        // Blue has no such floor.
        if (Red != 0) Red = std::max(0.0, Red - step);
        if (Green != 0) Green = std::max(0.0, Green - step);
        y += bandHeight;
    }
}

void ZvGen::RedGradient(QPainter& window, const QSize& size) {
    const double bandHeight = size.height() / 30.0;
    int red = 230;
    double y = 0;
    for (int i = 0; i < 30; ++i) {
        Band(window, y, bandHeight, size.width(), QColor(red, 0, 0));
        // Rounding at each turn makes the real drop 6: 230 - 5.75 = 224.25 becomes 224. The
        // thirtieth band is drawn with 56.
        red = std::max(0, Round(red - 5.75));
        y += bandHeight;
    }
}

void ZvGen::BlueGradient(QPainter& frm, const QSize& size, int& red, int& green) {
    const double bandHeight = size.height() / 50.0;
    const double drop = 160.0 / 66.0;
    int blue = 160;
    double y = 0;
    for (int i = 0; i <= 50; ++i) {
        Band(frm, y, bandHeight, size.width() + 300, Rgb(red, green, blue));
        // The drop is about 2.42, but rounding back to int each time makes it 2, so blue goes from
        // 160 to 60 over the 51 bands. Red and green fall alike from the caller's values and stop
        // at 0.
        blue = Round(blue - drop);
        if (red != 0) red = std::max(0, Round(red - drop));
        if (green != 0) green = std::max(0, Round(green - drop));
        y += bandHeight;
    }
}
