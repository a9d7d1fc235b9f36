/*
 * Drives the track fader and pan with made-up key, wheel and mouse events and checks the value,
 * the place of the cap and the painted look. Key and Wheel report whether the slider accepted the
 * event, since an event it leaves goes on to its parent. Mouse tests aim by CapRect, which follows
 * the value, so they set the value first and read the rectangle afterwards. The last two tests
 * cover a slider that is switched off, before a drag and in the middle of one.
 */
#include "ui/controls/ZDeckSlider.h"
#include "ui/UiTest.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ZDeckSliderTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// Made without a parent, so the unique_ptr is the only owner. It also keeps Key and Wheel honest:
// with no parent to pass an event on to, the accepted flag is the slider's own answer.
std::unique_ptr<ZDeckSlider> Fader() {
    return std::unique_ptr<ZDeckSlider>(NewTrackFader(nullptr));
}

std::unique_ptr<ZDeckSlider> Pan() {
    return std::unique_ptr<ZDeckSlider>(NewTrackPan(nullptr));
}

// A key as the window system delivers it; true when the slider took it.
bool Key(QWidget& w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

// One notch of the wheel, turned away from the user (up) or towards.
bool Wheel(QWidget& w, bool up) {
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    // Qt counts wheel turns in eighths of a degree, so 120 is a notch of 15 degrees. The pixel
    // delta is left null, as with a plain mouse wheel.
    QWheelEvent e(at, w.mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

TEST_F(ZDeckSliderTest, FactoriesMakeTheMainWindowsFaderAndPan) {
    QWidget strip;
    ZDeckSlider* fader = NewTrackFader(&strip);
    ZDeckSlider* pan = NewTrackPan(&strip);
    struct Case {
        ZDeckSlider* slider;
        Qt::Orientation orientation;
        int min, max, small, large;
        QSize size;
    };
    for (const Case& c : {Case{fader, Qt::Vertical, 0, 256, 1, 16, QSize(41, 78)},
                          Case{pan, Qt::Horizontal, -32, 32, 1, 5, QSize(49, 17)}}) {
        EXPECT_EQ(c.slider->parentWidget(), &strip);
        EXPECT_EQ(c.slider->orientation(), c.orientation);
        EXPECT_EQ(c.slider->minimum(), c.min);
        EXPECT_EQ(c.slider->maximum(), c.max);
        EXPECT_EQ(c.slider->singleStep(), c.small);
        EXPECT_EQ(c.slider->pageStep(), c.large);
        EXPECT_EQ(c.slider->size(), c.size);
        EXPECT_EQ(c.slider->sizeHint(), c.size);
        EXPECT_TRUE(c.slider->SliderEnabled());
    }
}

TEST_F(ZDeckSliderTest, FaderHasZeroAtTheTopAndPanItsCentreInTheMiddle) {
    auto fader = Fader();
    fader->setValue(0);
    const QRect top = fader->CapRect();
    fader->setValue(256);
    const QRect bottom = fader->CapRect();
    EXPECT_LE(top.top(), 2);
    // The last row is height - 1, so this allows the cap to end two rows short, the same margin as
    // at the top: 75 or more for a height of 78.
    EXPECT_GE(bottom.bottom(), fader->height() - 3);
    EXPECT_TRUE(fader->rect().contains(top) && fader->rect().contains(bottom));

    auto pan = Pan();
    pan->setValue(0);
    // QRectF keeps the half pixel that QRect::center() would round away: the middle of a pan 49
    // wide is 24.5.
    EXPECT_NEAR(QRectF(pan->CapRect()).center().x(), pan->width() / 2.0, 0.5);
    pan->setValue(-32);
    EXPECT_LE(pan->CapRect().left(), 2);
    pan->setValue(32);
    EXPECT_GE(pan->CapRect().right(), pan->width() - 3);
}

// The keys and the wheel move the cap the way they point: up on the fader is towards 0.
TEST_F(ZDeckSliderTest, KeysAndWheelMoveTheCapTheWayTheyPoint) {
    struct Case {
        bool fader;
        int key; // 0: the wheel, turned up
        int after;
    };
    // The fader starts at 100 and the pan at 10. A page is 16 on the fader, giving 84 and 116, and
    // 5 on the pan, giving 15. A wheel notch is three single steps, Qt's default, giving 97 and
    // 13.
    const Case cases[] = {
        {true, Qt::Key_Up, 99},
        {true, Qt::Key_Down, 101},
        {true, Qt::Key_PageUp, 84},
        {true, Qt::Key_PageDown, 116},
        {true, 0, 97},
        {false, Qt::Key_Right, 11},
        {false, Qt::Key_Left, 9},
        {false, Qt::Key_PageUp, 15},
        {false, 0, 13},
    };
    for (const Case& c : cases) {
        auto s = c.fader ? Fader() : Pan();
        s->setValue(c.fader ? 100 : 10);
        const bool taken = c.key ? Key(*s, c.key) : Wheel(*s, true);
        EXPECT_TRUE(taken) << c.fader << " " << c.key;
        EXPECT_EQ(s->value(), c.after) << c.fader << " " << c.key;
    }
    // The wheel's notch is the platform's few steps; what matters is the direction.
    auto fader = Fader();
    fader->setValue(100);
    const int capTop = fader->CapRect().top();
    for (int notch = 0; notch < 10; ++notch) Wheel(*fader, true);
    // Ten notches of three steps take the value from 100 to 70, which is 7 to 8 of the roughly 66
    // pixels the cap can travel. More than 3 pixels is therefore a real move, not rounding.
    EXPECT_LT(fader->CapRect().top(), capTop - 3);
}

TEST_F(ZDeckSliderTest, DraggingTheCapMovesItAndClickingTheSlotPages) {
    auto fader = Fader();
    fader->resize(41, 78);
    fader->setValue(56);
    QSignalSpy moved(fader.get(), &QSlider::sliderMoved);
    QSignalSpy changed(fader.get(), &QSlider::valueChanged);

    const QPoint grip = fader->CapRect().center();
    QTest::mousePress(fader.get(), Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_TRUE(fader->isSliderDown());
    uitest::Move(*fader, grip + QPoint(0, 20), Qt::LeftButton);
    QTest::mouseRelease(fader.get(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 20));
    EXPECT_FALSE(fader->isSliderDown());
    // 20 / 66 * 256 is about 77 steps, so the value lands near 133. The bound of 116 leaves room
    // for a cap of slightly different height.
    EXPECT_GT(fader->value(), 56 + 60); // 20 of some 66 pixels of travel over 256 steps
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_FALSE(changed.isEmpty());
    // The cap is where the mouse left it.
    EXPECT_NEAR(fader->CapRect().center().y(), grip.y() + 20, 1);

    // A click on the slot away from the cap steps a page towards the click.
    fader->setValue(56);
    const QPoint below(fader->width() / 2, fader->CapRect().bottom() + 15);
    QTest::mouseClick(fader.get(), Qt::LeftButton, Qt::NoModifier, below);
    // One page of 16 from 56. QSlider repeats the page while the button stays down, but mouseClick
    // releases at once, so there is just one.
    EXPECT_EQ(fader->value(), 72);
}

TEST_F(ZDeckSliderTest, SliderThatIsOffLeavesMouseWheelAndKeysToTheWindow) {
    auto fader = Fader();
    fader->setValue(56);
    const QImage on = uitest::Painted(*fader);
    fader->setSliderEnabled(false);
    EXPECT_FALSE(fader->SliderEnabled());
    EXPECT_TRUE(fader->isEnabled());        // it still hears the mouse for the help line
    EXPECT_NE(uitest::Painted(*fader), on); // drawn grey

    QSignalSpy changed(fader.get(), &QSlider::valueChanged);
    const QPoint grip = fader->CapRect().center();
    QTest::mousePress(fader.get(), Qt::LeftButton, Qt::NoModifier, grip);
    uitest::Move(*fader, grip + QPoint(0, 20), Qt::LeftButton);
    QTest::mouseRelease(fader.get(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 20));
    // This point is on the slot well below the cap, where a slider that is on would step a page.
    QTest::mouseClick(fader.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 75));
    EXPECT_FALSE(Wheel(*fader, true));
    // Home and End would jump to an end of the range, so the value check below would show it if
    // either got through.
    for (int key : {Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        EXPECT_FALSE(Key(*fader, key)) << key;
    EXPECT_EQ(fader->value(), 56);
    // Has to be checked before the host's setValue below, which emits valueChanged itself.
    EXPECT_TRUE(changed.isEmpty());

    // The host still sets it.
    fader->setValue(80);
    EXPECT_EQ(fader->value(), 80);
    fader->setSliderEnabled(true);
    // A fader that was never off serves as the reference. It needs the same value, since the cap's
    // place is part of the picture.
    auto same = Fader();
    same->setValue(80);
    EXPECT_EQ(uitest::Painted(*fader), uitest::Painted(*same));
}

TEST_F(ZDeckSliderTest, DragCutShortBySwitchingOffEndsWithTheRelease) {
    auto fader = Fader();
    fader->setValue(56);
    const QPoint grip = fader->CapRect().center();
    QTest::mousePress(fader.get(), Qt::LeftButton, Qt::NoModifier, grip);
    fader->setSliderEnabled(false);
    uitest::Move(*fader, grip + QPoint(0, 10), Qt::LeftButton);
    // The release has to reach the slider although it is off by now, or it would stay down and
    // keep hold of the cap.
    QTest::mouseRelease(fader.get(), Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 10));
    EXPECT_FALSE(fader->isSliderDown());
    EXPECT_EQ(fader->value(), 56);
    // Switched on again, a mouse passing over without a button moves nothing.
    fader->setSliderEnabled(true);
    // QSlider drags by what was pressed, not by the buttons a move reports. A press left over from
    // the cut drag would therefore show here as a jump of over 100 steps.
    uitest::Move(*fader, grip + QPoint(0, 30));
    EXPECT_EQ(fader->value(), 56);
}

} // namespace
