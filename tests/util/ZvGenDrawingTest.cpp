/*
 * Paints with ZvGen's drawing helpers on a small image filled with one known colour, then reads
 * single pixels back. Draw supplies the image and painter, and ExpectDots compares chosen points,
 * so a dot that still has the fill colour shows that a helper stayed within its lines. Helpers
 * that should look alike are compared as whole images. The gradient helpers also change the colour
 * variables passed to them, and those end values are checked as well. The last test looks up
 * picture files instead of drawing.
 */
#include "ui/UiTest.h"
#include "util/ZvGen.h"
#include "util/ZvResources.h"

#include <QPainter>
#include <QPixmap>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLight(192, 192, 192);
const QColor kDark(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kBack(10, 200, 10); // the surface before drawing

class ZvGenDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// Gives each call a fresh image, so nothing painted by one helper can show up in the result of
// another.
QImage Draw(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter p(&image);
    paint(p);
    return image;
}

struct Dot {
    int x, y;
    QColor colour;
};

// Uses EXPECT, so one run reports every wrong dot of a shape; the name and position in the message
// tell them apart.
void ExpectDots(const QImage& image, std::initializer_list<Dot> dots, const char* what) {
    for (const Dot& d : dots)
        EXPECT_EQ(uitest::Pixel(image, d.x, d.y), d.colour) << what << " at " << d.x << "," << d.y;
}

TEST_F(ZvGenDrawingTest, TileCoversTheWholeOutput) {
    // A tile whose every pixel differs, so a misplaced copy shows.
    QImage tileImage(7, 5, QImage::Format_RGB32);
    // Red runs from 0 to 180 and green from 0 to 200, which gives 35 different colours without
    // passing 255.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) tileImage.setPixel(x, y, qRgb(x * 30, y * 50, 99));
    const QPixmap tile = QPixmap::fromImage(tileImage);
    // Sizes a whole number of tiles, rounding down, rounding up, and smaller than the tile.
    for (const QSize size :
         {QSize(70, 50), QSize(30, 17), QSize(38, 13), QSize(3, 2), QSize(10, 3)}) {
        // 38x13 is 5.4 tiles by 2.6, so a tile count rounded to nearest would be 5 across and
        // leave a bare strip at the right. The pixel at (37,12) must equal tile pixel (2,2).
        const QImage out = Draw(size, [&](QPainter& p) { ZvGen::Tile(tile, p, size); });
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), tileImage.pixel(x % 7, y % 5))
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
    }
    // An empty tile draws nothing.
    const QImage untouched =
        Draw(QSize(5, 5), [](QPainter& p) { ZvGen::Tile(QPixmap(), p, QSize(5, 5)); });
    // A null pixmap is 0 by 0, so it gives no tile size to divide the area by; the surface must
    // come through unchanged.
    EXPECT_EQ(uitest::Pixel(untouched, 2, 2), kBack);
}

TEST_F(ZvGenDrawingTest, BevelsAroundAControl) {
    const QRect cnt(10, 10, 20, 10); // right edge 29, bottom edge 19
    const QImage sunken = Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::Control3D(p, cnt); });
    // Ring 1 from (9,9) to (30,20), ring 2 from (8,8) to (31,21); later sides own the corners.
    ExpectDots(sunken,
               {{15, 9, kBlack},
                {9, 15, kBlack},
                {30, 15, kLight},
                {15, 20, kLight},
                {30, 9, kLight},
                {9, 20, kBlack},
                {9, 9, kBlack},
                {30, 20, kLight},
                {15, 8, kDark},
                {8, 15, kDark},
                {31, 15, kWhite},
                {15, 21, kWhite},
                {31, 8, kWhite},
                {8, 21, kDark},
                {15, 15, kBack},
                {32, 15, kBack}},
               "Control3D");
    // The two names must paint the same picture, so the dots above cover both; a change to one has
    // to be made to the other.
    EXPECT_EQ(Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::ControlThreeD(p, cnt); }), sunken);

    // Differs from Control3D in the inner ring, whose top and left are light grey instead of
    // black; the outer ring's dark and white stay.
    const QImage light = Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::ControlLight3D(p, cnt); });
    ExpectDots(light, {{15, 9, kLight}, {9, 15, kLight}, {15, 8, kDark}, {31, 15, kWhite}},
               "ControlLight3D");
    EXPECT_EQ(Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::ControlLightThreeD(p, cnt); }), light);

    // A single ring at the outer distance: (15,9), where Control3D has its inner ring, stays
    // untouched. The top line runs one pixel past the right side, to x = 32, while the right side
    // stops at y = 21.
    const QImage raised = Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::Control3DRaise(p, cnt); });
    ExpectDots(raised,
               {{15, 8, kWhite},
                {32, 8, kWhite},
                {31, 15, kDark},
                {15, 21, kDark},
                {8, 15, kWhite},
                {8, 21, kWhite},
                {31, 21, kDark},
                {31, 22, kBack},
                {33, 8, kBack},
                {15, 9, kBack}},
               "Control3DRaise");
    // Light grey lands on the same lines that Control3DRaise uses, including the extra pixel at
    // (32,8), so a raised edge can be painted over without leaving a remnant there.
    const QImage removed =
        Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::ControlUnThreeD(p, cnt); });
    ExpectDots(removed, {{15, 8, kLight}, {32, 8, kLight}, {31, 15, kLight}, {8, 21, kLight}},
               "ControlUnThreeD");
    // Adds a light inner ring to the raised edge. The right side is one pixel longer than in
    // Control3DRaise: (31,22) is dark here and bare there.
    const QImage both =
        Draw(QSize(50, 40), [&](QPainter& p) { ZvGen::ControlThreeDRaise(p, cnt); });
    ExpectDots(
        both, {{15, 9, kLight}, {15, 8, kWhite}, {31, 15, kDark}, {31, 22, kDark}, {31, 23, kBack}},
        "ControlThreeDRaise");
}

TEST_F(ZvGenDrawingTest, EdgesInsideASurface) {
    // The last column is 29 and the last row 19; these helpers draw inward from the surface's own
    // border, not around a control.
    const QSize size(30, 20);
    const QImage in = Draw(size, [&](QPainter& p) { ZvGen::ControlIn3D(p, size); });
    ExpectDots(in,
               {{10, 0, kDark},
                {0, 10, kDark},
                {29, 10, kWhite},
                {10, 19, kWhite},
                {10, 1, kBlack},
                {1, 10, kBlack},
                {28, 10, kLight},
                {10, 18, kLight},
                {10, 10, kBack}},
               "ControlIn3D");
    // Both pixels of an edge have the same colour, unlike ControlIn3D. At the mixed corners the
    // left side keeps (0,19) white and the right side keeps (29,0) dark.
    const QImage form = Draw(size, [&](QPainter& p) { ZvGen::FormThreeD(p, size); });
    ExpectDots(form,
               {{10, 0, kWhite},
                {10, 1, kWhite},
                {28, 10, kDark},
                {29, 10, kDark},
                {10, 18, kDark},
                {1, 10, kWhite},
                {0, 19, kWhite},
                {29, 0, kDark},
                {10, 10, kBack}},
               "FormThreeD");
    // The two bars are sampled at x = 5 along their top and bottom rows, where StatusBar3D has two
    // lines at the top and ToolBar3D has one.
    const QImage status = Draw(size, [&](QPainter& p) { ZvGen::StatusBar3D(p, size); });
    ExpectDots(status,
               {{5, 0, kLight}, {5, 1, kWhite}, {5, 18, kDark}, {5, 19, kBlack}, {5, 10, kBack}},
               "StatusBar3D");
    const QImage tool = Draw(size, [&](QPainter& p) { ZvGen::ToolBar3D(p, size); });
    ExpectDots(tool, {{5, 0, kWhite}, {5, 1, kBack}, {5, 18, kDark}, {5, 19, kBlack}}, "ToolBar3D");
}

TEST_F(ZvGenDrawingTest, VertGradientPaintsResPlusOneBandsAndHandsBackItsColours) {
    struct Case {
        double r, g, b, depth;
        int res;
        double rEnd, gEnd, bEnd;
    };
    // Step = (smallest component - depth) / res, taken off after every band; red and green at
    // 0 stay there and never go below it, blue has no floor.
    const Case cases[] = {
        {200, 100, 50, 10, 1, 120, 20, -30},
        {0, 100, 60, 20, 4, 0, 125, 85}, // the smallest is red's 0: a negative step brightens
        {30, 200, 100, 0, 2, 0, 155, 55},
    };
    for (const Case& c : cases) {
        // Copies, because VertGradient writes the end colours back into its arguments and the
        // case's start values are needed for the check of the first band.
        double r = c.r, g = c.g, b = c.b;
        const QImage out = Draw(QSize(10, 40), [&](QPainter& p) {
            ZvGen::VertGradient(p, QSize(10, 40), r, g, b, c.depth, c.res);
        });
        EXPECT_DOUBLE_EQ(r, c.rEnd);
        EXPECT_DOUBLE_EQ(g, c.gEnd);
        EXPECT_DOUBLE_EQ(b, c.bEnd);
        EXPECT_EQ(uitest::Pixel(out, 5, 0), QColor(int(c.r), int(c.g), int(c.b)));
    }
    // With res 0 the step would be a division by zero; nothing is painted and the three colours
    // come back as they were.
    double r = 1, g = 2, b = 3;
    const QImage none = Draw(
        QSize(10, 10), [&](QPainter& p) { ZvGen::VertGradient(p, QSize(10, 10), r, g, b, 0, 0); });
    EXPECT_EQ(uitest::Pixel(none, 5, 5), kBack);
    EXPECT_EQ(r + g + b, 6);
}

TEST_F(ZvGenDrawingTest, RedAndBlueGradients) {
    // 30 red bands of 4 rows: each a whole 6 darker (5.75 rounded off a whole number).
    const QImage red =
        Draw(QSize(10, 120), [](QPainter& p) { ZvGen::RedGradient(p, QSize(10, 120)); });
    // Row 4k + 2 lies inside band k, away from its borders. Band 10 is read at row 42 and must be
    // 230 - 60 = 170.
    for (int k : {0, 1, 10, 29})
        EXPECT_EQ(uitest::Pixel(red, 5, 4 * k + 2), QColor(230 - 6 * k, 0, 0)) << k;

    // 51 blue bands of 2 rows; blue and red fall by 160/66 rounded each band.
    int r = 10, g = 0;
    const QImage blue =
        Draw(QSize(10, 100), [&](QPainter& p) { ZvGen::BlueGradient(p, QSize(10, 100), r, g); });
    EXPECT_EQ(uitest::Pixel(blue, 5, 0), QColor(10, 0, 160));
    // Row 3 is in the second band: 160 - 2.42 = 157.58 gives 158, and red 10 - 2.42 = 7.58 gives
    // 8.
    EXPECT_EQ(uitest::Pixel(blue, 5, 3), QColor(8, 0, 158));
    // Red would be far below zero after 51 steps of 2.42; it is held at 0 and handed back so.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
}

TEST_F(ZvGenDrawingTest, ResourcesAreFoundBesideTheProgram) {
    const std::string found = FindProgramResource("pictures/tile.svg");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(found));
    // Going up twice drops the file name and "pictures", which leaves the resource folder itself.
    EXPECT_EQ(std::filesystem::path(found).parent_path().parent_path(),
              std::filesystem::path(ResourceFolderBesideProgram()));
    EXPECT_EQ(FindProgramResource("pictures/no-such.svg"), "");
    // An empty name must not be answered with the resource folder, although that folder exists.
    EXPECT_EQ(FindProgramResource(""), "");
}

} // namespace
