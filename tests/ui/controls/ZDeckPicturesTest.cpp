/*
 * Checks the pictures of ZDeckPictures by their pixels: size, opacity, lightness and difference
 * from one another. The list tests take a list from its factory, ask it for faces by number and
 * turn each pixmap into a QImage to read. Sizes are compared in two units, device pixels and
 * window pixels, which differ by the picture's ratio. The cassette tests tie the picture to the
 * areas laid over it, so the drawing and those rectangles have to change together.
 */
#include "ui/controls/ZDeckPictures.h"
#include "ui/UiTest.h"
#include "ui/controls/ZImageList.h"

#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

using namespace ZDeckPictures;

// Converting to ARGB32 gives a picture without an alpha channel 255 at each pixel, so it counts as
// opaque. One pixel of 254 is enough for false. An empty image has no pixel to fail on and gives
// true, so callers check for null first.
bool Opaque(const QPixmap& pm) {
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255) return false;
    return true;
}

class ZDeckPicturesTest : public ::testing::Test {
protected:
    // A QPixmap needs a running application, so this comes before the test bodies make any
    // picture.
    void SetUp() override { uitest::App(); }
};

// Every list the main window numbers its switch faces in: as many faces as it numbers, each
// the size of its switch and opaque, so no switch shows its own fill through a face.
TEST_F(ZDeckPicturesTest, ListsHoldAFaceForEveryNumberAtTheSwitchSize) {
    QObject owner;
    struct Case {
        const char* name;
        ZImageList* list;
        int count;
        QSize size;
    };
    // The count is the number of the list's last face, since faces are numbered from 1. A list
    // that gets a new last face needs its entry here changed as well.
    const Case cases[] = {
        {"small", SmallSwitches(&owner), SelectorGrayed, kSmallSwitch},
        {"wide", WideSwitches(&owner), InputDown, kWideSwitch},
        {"stop", TransportKey(Key::Stop, &owner), KeyGrayed, kStopKey},
        {"rec", TransportKey(Key::Record, &owner), KeyGrayed, kRecordKey},
        {"play", TransportKey(Key::Play, &owner), PlayRecording, kPlayKey},
        {"tab", ProtectTab(&owner), TabGrayed, kProtectTab},
    };
    for (const Case& c : cases) {
        // A wrong count ends the test here, before the loop could ask the list for a number it
        // does not have.
        ASSERT_EQ(c.list->Count(), c.count) << c.name;
        for (int i = 1; i <= c.count; ++i) {
            const QPixmap pm = c.list->ListImage(i);
            ASSERT_FALSE(pm.isNull()) << c.name << " " << i;
            EXPECT_EQ(pm.deviceIndependentSize().toSize(), c.size) << c.name << " " << i;
            EXPECT_TRUE(Opaque(pm)) << c.name << " " << i;
        }
    }
}

// A musician tells the states apart at a glance: no two faces of one switch are the same.
TEST_F(ZDeckPicturesTest, FacesOfOneSwitchDiffer) {
    QObject owner;
    // Compares each face with those before it, so four faces make 0 + 1 + 2 + 3 = 6 comparisons.
    // EXPECT lets the rest go on, and one run names all the pairs that look alike.
    auto differ = [](ZImageList* list, std::initializer_list<int> faces, const char* name) {
        QList<QImage> seen;
        for (int i : faces) {
            const QImage image = list->ListImage(i).toImage();
            for (const QImage& other : seen) EXPECT_NE(image, other) << name << " face " << i;
            seen.append(image);
        }
    };
    auto* small = SmallSwitches(&owner);
    differ(small, {RecordOff, RecordOn, RecordDown, SelectorGrayed}, "record selector");
    differ(small, {PlaybackOff, PlaybackOn, PlaybackDown, SelectorGrayed}, "playback selector");
    // The two selectors share one list, and the calls above compare only within a selector. This
    // one tells the selectors themselves apart.
    differ(small, {RecordOff, PlaybackOff}, "selectors");
    auto* wide = WideSwitches(&owner);
    // Off and on faces stand in pairs below DelayDown, and from DelayDown on there is one pressed
    // face for each pair. The pair that starts at 3 is compared as 3, 4 and DelayDown + (3 - 1) /
    // 2 = DelayDown + 1.
    for (int off = DelayOff; off < DelayDown; off += 2)
        differ(wide, {off, off + 1, DelayDown + (off - 1) / 2}, "wide");
    differ(TransportKey(Key::Play, &owner), {KeyOff, KeyOn, KeyDown, KeyGrayed, PlayRecording},
           "play");
    differ(TransportKey(Key::Stop, &owner), {KeyOff, KeyOn, KeyDown, KeyGrayed}, "stop");
    differ(TransportKey(Key::Record, &owner), {KeyOff, KeyOn, KeyDown, KeyGrayed}, "rec");
    differ(ProtectTab(&owner), {TabProtected, TabRecordable, TabDown, TabGrayed}, "tab");
}

TEST_F(ZDeckPicturesTest, HighDensityFacesKeepTheirWindowSize) {
    QObject owner;
    // The ratio doubles the device pixels but not the window size, so a layout that goes by the
    // window size stays the same on a dense screen.
    const QPixmap pm = SmallSwitches(&owner, 2.0)->ListImage(RecordOn);
    EXPECT_EQ(pm.size(), kSmallSwitch * 2);
    EXPECT_EQ(pm.deviceIndependentSize().toSize(), kSmallSwitch);
}

TEST_F(ZDeckPicturesTest, PicturesFromTheResourcesLoad) {
    for (auto which : {Cassette::LogoAlone, Cassette::Cassette, Cassette::CassetteAndLogo}) {
        const QPixmap pm = CassettePicture(which);
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.size(), kCassette);
    }
    EXPECT_EQ(BackgroundTile().size(), kTile);
    EXPECT_EQ(ProductPicture(1, QSize(154, 63)).size(), QSize(154, 63));
    EXPECT_EQ(SplashPicture(QSize(467, 259)).size(), QSize(467, 259));
    // A name that is not in the resources has to give a null pixmap, not a blank one of the asked
    // size, or the null checks in these tests could not notice a picture that failed to load.
    EXPECT_TRUE(SvgPicture(QStringLiteral("pictures/no-such-picture.svg"), QSize(10, 10)).isNull());
}

// Every picture that takes a ratio: at ratios 1 and 2 the size of its place in the window,
// made of that many device pixels.
TEST_F(ZDeckPicturesTest, NewPicturesAreMadeAtRatiosOneAndTwo) {
    for (qreal ratio : {1.0, 2.0}) {
        struct Case {
            QString name;
            QPixmap picture;
            QSize size;
        };
        // The 3 by 2 plate is the edge case: with hardly any room to draw in, it still has to come
        // out at exactly 3 by 2, or 6 by 4 device pixels at ratio 2.
        std::vector<Case> cases = {
            {"cassette", CassettePicture(Cassette::Cassette, ratio), kCassette},
            {"plate", CaptionPlate(QSize(52, 17), ratio), QSize(52, 17)},
            {"small plate", CaptionPlate(QSize(3, 2), ratio), QSize(3, 2)},
        };
        // The cast checks nothing, so this 9 has to be kept in step with ToolbarButton by hand, as
        // does the one in the icon test below.
        for (int b = 0; b < 9; ++b) {
            const QIcon icon = ToolbarIcon(static_cast<ToolbarButton>(b));
            for (auto mode : {QIcon::Normal, QIcon::Disabled})
                cases.push_back({QStringLiteral("icon %1 mode %2").arg(b).arg(mode),
                                 icon.pixmap(kToolbarIcon, ratio, mode), kToolbarIcon});
        }
        for (const Case& c : cases) {
            ASSERT_FALSE(c.picture.isNull()) << qPrintable(c.name) << " at " << ratio;
            EXPECT_EQ(c.picture.size(), c.size * ratio) << qPrintable(c.name) << " at " << ratio;
            // Both checks are needed: a picture with twice the pixels but its ratio left at 1
            // would pass the one above and be shown at double size.
            EXPECT_EQ(c.picture.devicePixelRatio(), ratio) << qPrintable(c.name);
        }
    }
}

// Nine icons a musician tells apart: each draws something, no two alike, and a disabled
// button's icon is fainter than its enabled one.
TEST_F(ZDeckPicturesTest, ToolbarIconsAreDistinctAndGreyWhenDisabled) {
    // Summing alpha measures area and strength together: two half-transparent pixels weigh about
    // as much as one opaque pixel. That is how a fainter icon of the same shape gets a lower sum.
    auto ink = [](const QImage& image) {
        qint64 alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) alpha += qAlpha(image.pixel(x, y));
        return alpha;
    };
    QList<QImage> seen;
    for (int b = 0; b < 9; ++b) {
        const QIcon icon = ToolbarIcon(static_cast<ToolbarButton>(b));
        EXPECT_FALSE(icon.isNull());
        const QImage normal = icon.pixmap(kToolbarIcon).toImage();
        const QImage grey = icon.pixmap(kToolbarIcon, 1.0, QIcon::Disabled).toImage();
        // The bound is 20 * 20 * 255 / 6 = 17000, the weight of about 67 opaque pixels.
        EXPECT_GT(ink(normal), 20 * 20 * 255 / 6) << b; // a sixth of the square at least
        EXPECT_LT(ink(grey), ink(normal)) << b;
        for (const QImage& other : seen) EXPECT_NE(normal, other) << b;
        seen.append(normal);
        // A grey icon has no colour left.
        const QImage g = grey.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x) {
                const QRgb c = g.pixel(x, y);
                // A fully transparent pixel shows no colour, whatever its red, green and blue
                // hold.
                if (qAlpha(c) == 0) continue;
                // Green and blue are each held to within 2 of red: (120, 121, 122) passes as grey,
                // (120, 120, 123) does not.
                ASSERT_LE(std::abs(qRed(c) - qBlue(c)), 2) << b;
                ASSERT_LE(std::abs(qRed(c) - qGreen(c)), 2) << b;
            }
    }
}

// The pass's time and progress bar sit on the cassette's dark band: dark under both, the
// light label just outside it, and everything within the picture.
TEST_F(ZDeckPicturesTest, CassetteBandIsWhereTheTimeAndProgressGo) {
    const QRect time = CassetteTimeArea();
    const QRect progress = CassetteProgressArea();
    const QRect picture(QPoint(0, 0), kCassette);
    EXPECT_TRUE(picture.contains(time));
    EXPECT_TRUE(picture.contains(progress));
    EXPECT_FALSE(time.intersects(progress));
    // At 96 dots per inch, 9.75 points are 9.75 * 96 / 72 = 13 pixels, so 15 rows leave two to
    // spare.
    EXPECT_GE(time.height(), 15); // bold 9.75 points
    EXPECT_LE(progress.height(), 6);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = CassettePicture(Cassette::Cassette, ratio).toImage();
        // Takes window coordinates and reads one device pixel: at ratio 2, (10, 7) reads (20, 14),
        // the top left of the four that make up that window pixel.
        auto lightness = [&](int x, int y) {
            return QColor(image.pixel(qFloor(x * ratio), qFloor(y * ratio))).lightness();
        };
        for (const QRect& area : {time, progress})
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ASSERT_LT(lightness(x, y), 50) << x << "," << y << " at " << ratio;
        // The label's paper above the band and below it.
        EXPECT_GT(lightness(time.center().x(), time.top() - 3), 180);
        // Together with the line above, this pins the band from outside: a few rows beyond the two
        // areas the picture is already light, so neither the band nor the areas can be moved
        // alone.
        EXPECT_GT(lightness(progress.center().x(), progress.bottom() + 5), 180);
    }
}

TEST_F(ZDeckPicturesTest, CassetteProgressIsAThinLitBarWithoutText) {
    QProgressBar bar;
    StyleCassetteProgress(&bar);
    bar.resize(CassetteProgressArea().size());
    // A QProgressBar runs from 0 to 100 by default, so 50 fills the left half. The samples at a
    // quarter and three quarters of the width lie well clear of the edge between lit and unlit.
    bar.setValue(50);
    EXPECT_FALSE(bar.isTextVisible());
    const QImage image = uitest::Painted(bar);
    const int y = image.height() / 2;
    const QColor lit = uitest::Pixel(image, image.width() / 4, y);
    const QColor unlit = uitest::Pixel(image, image.width() * 3 / 4, y);
    EXPECT_GT(lit.green(), 150);
    EXPECT_GT(lit.blue(), 150);
    EXPECT_LT(lit.red(), 100);
    EXPECT_LT(unlit.lightness(), 20);
}

} // namespace
