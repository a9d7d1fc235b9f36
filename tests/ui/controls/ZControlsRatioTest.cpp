// The controls on screens of two densities: an offscreen desktop of a normal screen and a
// high-density one (device pixel ratio 2) side by side, and windows moved from one to the
// other. Its own program, as the screens are chosen when the application starts.

#include "support/TestSupport.h"
#include "ui/UiTest.h"
#include "ui/controls/ZBarMeter.h"
#include "ui/controls/ZDeckPictures.h"
#include "ui/controls/ZDeckSlider.h"
#include "ui/controls/ZImageList.h"
#include "ui/controls/ZTwoWaySwitch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

namespace {

QApplication& TwoScreenApp() {
    static QApplication* app = [] {
        const auto config = testsupport::TestRoot() / "two-screens.json";
        std::ofstream(config) << R"({"screens": [
            {"name": "normal", "x": 0, "y": 0, "width": 800, "height": 600,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "dense", "x": 800, "y": 0, "width": 800, "height": 600,
             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})";
        static std::string platform = "offscreen:configfile=" + config.string();
        static int argc = 3;
        static char name[] = "tavelo-test", option[] = "-platform";
        static char* argv[] = {name, option, platform.data(), nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QScreen* Screen(int ratio) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() == ratio) return s;
    return nullptr;
}

// Shows the window on the screen of that ratio and lets it paint there.
void ShowOn(QWidget& window, int ratio) {
    QScreen* screen = Screen(ratio);
    ASSERT_NE(screen, nullptr) << "no screen of ratio " << ratio;
    window.show();
    window.windowHandle()->setScreen(screen);
    window.move(screen->geometry().topLeft() + QPoint(20, 20));
    QCoreApplication::processEvents();
    window.repaint();
    ASSERT_EQ(window.devicePixelRatioF(), ratio);
}

class ZControlsRatioTest : public ::testing::Test {
protected:
    void SetUp() override {
        TwoScreenApp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
    }
};

// Each picture in the colour of the ratio it was painted at, so a look tells its density.
QColor RatioColour(qreal ratio) {
    return ratio == 1 ? QColor(200, 0, 0) : ratio == 2 ? QColor(0, 200, 0) : QColor(0, 0, 200);
}

TEST_F(ZControlsRatioTest, SwitchFacesArePaintedAtTheScreensDensityWhereverTheWindowGoes) {
    std::map<std::pair<qreal, int>, int> painted;
    ZImageList list(2, [&](int index, qreal ratio) {
        ++painted[{ratio, index}];
        QPixmap pm(QSize(30, 20) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(RatioColour(ratio));
        return pm;
    });
    QWidget window;
    window.resize(100, 60);
    auto* sw = new ZTwoWaySwitch(&window);
    sw->setGeometry(10, 10, 30, 20);
    sw->setImageOff(1);
    sw->setImageOn(2);
    sw->setListImages(&list);
    auto look = [&] {
        const QImage image = uitest::Painted(*sw);
        return uitest::Pixel(image, image.width() / 2, image.height() / 2);
    };

    ShowOn(window, 2);
    EXPECT_EQ(sw->Surface().devicePixelRatio(), 2);
    EXPECT_EQ(sw->Surface().size(), QSize(60, 40));
    EXPECT_EQ(look(), RatioColour(2));
    sw->setValue(1);
    EXPECT_EQ(look(), RatioColour(2));

    // Moved to the normal screen, the look at hand is painted again for it, and again back.
    ShowOn(window, 1);
    EXPECT_EQ(sw->Surface().size(), QSize(30, 20));
    EXPECT_EQ(look(), RatioColour(1));
    ShowOn(window, 2);
    EXPECT_EQ(look(), RatioColour(2));
    EXPECT_EQ(sw->Value(), 1);
    // Each face was painted at most once for each density: the list keeps what it painted.
    EXPECT_EQ(painted.size(), 4u);
    for (const auto& [face, times] : painted)
        EXPECT_EQ(times, 1) << face.first << " " << face.second;
}

TEST_F(ZControlsRatioTest, MeterSurfaceFollowsTheScreenAndKeepsShowingTheLevel) {
    QWidget window;
    window.resize(40, 80);
    ZBarMeter* meter = NewTrackMeter(&window);
    meter->move(10, 10);
    meter->setValue(16384); // 12 bars
    auto litRows = [&] {
        // Device rows of the lit bars' colour along the middle column.
        const QImage image = uitest::Painted(*meter);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = uitest::Pixel(image, image.width() / 2, y);
            if (c == QColor(0, 255, 255) || c == QColor(255, 0, 0)) ++rows;
        }
        return rows;
    };
    ShowOn(window, 1);
    const int rowsAtOne = litRows();
    ASSERT_GT(rowsAtOne, 0);

    ShowOn(window, 2);
    EXPECT_EQ(meter->Surface().devicePixelRatio(), 2);
    EXPECT_EQ(meter->Surface().size(), QSize(10, 49) * 2); // inside the border
    EXPECT_EQ(litRows(), 2 * rowsAtOne);
    meter->setValue(32767);
    meter->setValue(16384);
    EXPECT_EQ(litRows(), 2 * rowsAtOne);

    ShowOn(window, 1);
    EXPECT_EQ(meter->Surface().devicePixelRatio(), 1);
    EXPECT_EQ(litRows(), rowsAtOne);
}

// The deck's own lists on a dense screen: the switch asks for its faces at ratio 2 and shows
// them pixel for pixel.
TEST_F(ZControlsRatioTest, DeckFacesOnADenseScreenAreTheHighDensityPictures) {
    QWidget window;
    window.resize(100, 60);
    auto* list = ZDeckPictures::TransportKey(ZDeckPictures::Key::Play, &window);
    auto* sw = new ZTwoWaySwitch(&window);
    sw->setGeometry(QRect(QPoint(5, 5), ZDeckPictures::kPlayKey));
    sw->setImageOff(ZDeckPictures::KeyOff);
    sw->setListImages(list);
    ShowOn(window, 2);
    const QImage face =
        list->ListImage(ZDeckPictures::KeyOff, 2.0).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(face.size(), ZDeckPictures::kPlayKey * 2);
    QImage shown = uitest::Painted(*sw);
    shown.setDevicePixelRatio(1);
    ASSERT_EQ(shown.size(), face.size());
    EXPECT_EQ(shown, face);
}

TEST_F(ZControlsRatioTest, SliderPaintsAtTheScreensDensity) {
    // A cap drawn at ratio 2 has detail a doubled ratio-1 picture cannot have: some device
    // pixel differs from its neighbour in the pair that one window pixel would have made.
    QWidget window;
    window.resize(100, 120);
    ZDeckSlider* fader = NewTrackFader(&window);
    fader->move(10, 10);
    fader->setValue(100);
    ShowOn(window, 2);
    const QImage image = uitest::Painted(*fader);
    ASSERT_EQ(image.size(), fader->size() * 2);
    bool finer = false;
    for (int y = 0; y + 1 < image.height() && !finer; y += 2)
        for (int x = 0; x + 1 < image.width() && !finer; x += 2)
            finer = image.pixel(x, y) != image.pixel(x + 1, y) ||
                    image.pixel(x, y) != image.pixel(x, y + 1);
    EXPECT_TRUE(finer);
}

} // namespace
