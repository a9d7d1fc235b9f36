/*
 * Drives a ZTwoWaySwitch with synthetic mouse and key events and judges it by its Value, the
 * signals its host receives and the colour of a painted pixel. Tests of input and of host writes
 * build a Rig, which gives each look its own solid colour and records the signals in order. Tests
 * of colour fills, small pictures and stored properties use bare switches instead. A widget or
 * pixmap needs the application object, so the fixture asks for it before each test body runs.
 */
#include "ui/controls/ZTwoWaySwitch.h"
#include "ui/UiTest.h"
#include "ui/controls/ZImageList.h"
#include "ui/controls/ZPropertyBag.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pictures of one colour each, so a look can be told by any pixel.
const QColor kOffPicture(200, 0, 0);
const QColor kOnPicture(0, 200, 0);
const QColor kDownPicture(0, 0, 200);
const QColor kGrayedPicture(90, 90, 90);

// The default size equals that of the Rig's switch, so a borderless switch is covered completely.
// QPixmap needs a running GUI application, so call this only from within a test.
QPixmap Solid(const QColor& c, QSize size = QSize(40, 20)) {
    QPixmap pm(size);
    pm.fill(c);
    return pm;
}

// A switch with a picture for every look, and a record of what it tells its host.
struct Rig {
    // Declared before the switch, which keeps a pointer to it: members are destroyed in reverse
    // order, so the list outlives its user.
    ZImageList list;
    ZTwoWaySwitch sw;
    std::vector<std::string> events;
    // Stays -1 until a Click arrives, a number that no test expects as a switch value.
    int valueSeenByClick = -1;

    explicit Rig(int border = 0) {
        // The order of this list fixes the picture numbers, which count from 1: off is 1, on 2,
        // down 3 and grayed 4, as the setters below use them.
        for (const QColor& c : {kOffPicture, kOnPicture, kDownPicture, kGrayedPicture})
            list.Add(Solid(c));
        sw.resize(40, 20);
        sw.setBorderStyle(border);
        sw.setImageOff(1);
        sw.setImageOn(2);
        sw.setImageDown(3);
        sw.setImageGrayed(4);
        sw.setListImages(&list);
        // Value is read inside the handler, which lets a test prove that the switch has already
        // changed when Click is raised. The handlers capture this, so a Rig has to stay where it
        // was built.
        QObject::connect(&sw, &ZTwoWaySwitch::Click, [this] {
            events.push_back("Click");
            valueSeenByClick = sw.Value();
        });
        QObject::connect(&sw, &ZTwoWaySwitch::MouseDown,
                         [this](short, short, float, float) { events.push_back("Down"); });
        QObject::connect(&sw, &ZTwoWaySwitch::MouseMove,
                         [this](short, short, float, float) { events.push_back("Move"); });
        QObject::connect(&sw, &ZTwoWaySwitch::MouseUp,
                         [this](short, short, float, float) { events.push_back("Up"); });
    }
    // Paints the switch afresh and samples the middle of the image, away from a border, where the
    // solid picture identifies the look.
    QColor Look() {
        const QImage image = uitest::Painted(sw);
        return uitest::Pixel(image, image.width() / 2, image.height() / 2);
    }
    void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(&sw, b, Qt::NoModifier, at);
    }
    void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(&sw, b, Qt::NoModifier, at);
    }
    void DragTo(QPoint at) { uitest::Move(sw, at, Qt::LeftButton); }
};

using Events = std::vector<std::string>;

class ZTwoWaySwitchTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

TEST_F(ZTwoWaySwitchTest, PressDragOutAndReleaseChangesNothing) {
    Rig r;
    r.Press(QPoint(10, 10));
    EXPECT_TRUE(r.sw.Pressed());
    EXPECT_EQ(r.Look(), kDownPicture);
    // x = 60 lies beyond the 40 pixel wide switch. The look falls back to off while the button is
    // still held, and the value has not been touched yet.
    r.DragTo(QPoint(60, 10));
    EXPECT_EQ(r.Look(), kOffPicture);
    r.Release(QPoint(60, 10));
    EXPECT_FALSE(r.sw.Pressed());
    EXPECT_EQ(r.sw.Value(), 0);
    EXPECT_EQ(r.Look(), kOffPicture);
    // No moves while pressed, no MouseUp and no Click for a release outside.
    EXPECT_EQ(r.events, (Events{"Down"}));
}

TEST_F(ZTwoWaySwitchTest, DragOutAndBackInThenReleaseToggles) {
    Rig r;
    r.Press(QPoint(10, 10));
    // y = 40 lies below the 20 pixel high switch. Leaving it does not cancel the press: coming
    // back shows the down picture again, and the release then counts.
    r.DragTo(QPoint(10, 40));
    EXPECT_EQ(r.Look(), kOffPicture);
    r.DragTo(QPoint(12, 12));
    EXPECT_EQ(r.Look(), kDownPicture);
    r.Release(QPoint(12, 12));
    EXPECT_EQ(r.sw.Value(), 1);
    EXPECT_EQ(r.Look(), kOnPicture);
    EXPECT_EQ(r.events, (Events{"Down", "Up", "Click"}));
    EXPECT_EQ(r.valueSeenByClick, 1);
}

TEST_F(ZTwoWaySwitchTest, ClickTurnsOnWhateverIsNotOn) {
    // Only 1 turns to 0. The grayed 2 and the 7, which has no look of its own, both turn to 1, so
    // the toggle is not a plain swap of 0 and 1.
    struct Case {
        int before;
        int after;
        QColor look;
    };
    for (const Case& c : {Case{0, 1, kOnPicture}, Case{1, 0, kOffPicture}, Case{2, 1, kOnPicture},
                          Case{7, 1, kOnPicture}}) {
        // A new Rig for each case keeps the record down to the signals of one click.
        Rig r;
        r.sw.setValue(c.before);
        QTest::mouseClick(&r.sw, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        EXPECT_EQ(r.sw.Value(), c.after) << c.before;
        EXPECT_EQ(r.Look(), c.look) << c.before;
        EXPECT_EQ(r.events, (Events{"Down", "Up", "Click"})) << c.before;
    }
}

TEST_F(ZTwoWaySwitchTest, RightAndBottomEdgesCountAsInside) {
    // The far edge is counted one past the last pixel. Without a border, x = 40 is inside and 41
    // is not. With one, the inner area starts at 1 and is 38 wide, so 1 + 38 = 39 is still inside
    // while 40 and 0 are outside.
    struct Case {
        int border;
        QPoint release;
        bool toggles;
    };
    // Without a border the inner area is 40 x 20; with one it is 38 x 18, one pixel in.
    const Case cases[] = {
        {0, {40, 10}, true},  {0, {20, 20}, true},  {0, {40, 20}, true},  {0, {0, 0}, true},
        {0, {41, 10}, false}, {0, {20, 21}, false}, {0, {-1, 10}, false}, {0, {20, -1}, false},
        {1, {39, 19}, true},  {1, {40, 10}, false}, {1, {1, 1}, true},    {1, {0, 10}, false},
    };
    for (const Case& c : cases) {
        Rig r(c.border);
        r.Press(QPoint(10, 10));
        r.Release(c.release);
        EXPECT_EQ(r.sw.Value(), c.toggles ? 1 : 0)
            << c.border << " " << c.release.x() << "," << c.release.y();
        // The press has recorded "Down", so back() has an element even when the release outside
        // adds nothing.
        EXPECT_EQ(r.events.back() == "Click", c.toggles);
    }
}

TEST_F(ZTwoWaySwitchTest, HostWritesOfValueDrawButRaiseNothing) {
    Rig r;
    // The writes pass through on, off and grayed and end at on, so the look must follow the last
    // one.
    for (int v : {1, 0, 2, 1}) r.sw.setValue(v);
    EXPECT_EQ(r.Look(), kOnPicture);
    r.sw.setValue(2);
    EXPECT_EQ(r.Look(), kGrayedPicture);
    EXPECT_TRUE(r.events.empty());
}

TEST_F(ZTwoWaySwitchTest, DisabledSwitchReportsTheMouseButNeverToggles) {
    Rig r;
    r.sw.setValue(1);
    r.sw.setSwitchEnabled(false);
    EXPECT_TRUE(r.sw.isEnabled());   // the widget itself stays enabled to hear the mouse
    EXPECT_EQ(r.Look(), kOnPicture); // disabling keeps the look
    // No button is down yet, so this move is reported, unlike the moves during a press.
    uitest::Move(r.sw, QPoint(5, 5));
    r.Press(QPoint(10, 10));
    EXPECT_FALSE(r.sw.Pressed());
    EXPECT_EQ(r.Look(), kOnPicture);
    r.Release(QPoint(10, 10));
    EXPECT_EQ(r.sw.Value(), 1);
    EXPECT_EQ(r.events, (Events{"Move", "Down", "Up"}));

    // A press under way when the switch is disabled ends with the release.
    r.sw.setSwitchEnabled(true);
    // The switch is disabled between press and release. If that release did not clear the pressed
    // state, the switch would still count as pressed once enabled again.
    r.Press(QPoint(10, 10));
    r.sw.setSwitchEnabled(false);
    r.Release(QPoint(10, 10));
    r.sw.setSwitchEnabled(true);
    EXPECT_FALSE(r.sw.Pressed());
    EXPECT_EQ(r.sw.Value(), 1);
    // Emptied so that the next check sees the last move alone. Its arrival is a second proof that
    // the press has ended, since moves are held back during one.
    r.events.clear();
    uitest::Move(r.sw, QPoint(6, 6));
    EXPECT_EQ(r.events, (Events{"Move"}));
}

TEST_F(ZTwoWaySwitchTest, SpaceWorksTheSwitchOnlyWhenItIsEnabled) {
    Rig r;
    // Sends the event straight to the switch, so no keyboard focus is needed. A QKeyEvent starts
    // out accepted, and false therefore means that the switch ignored it and left it for its
    // parent.
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&r.sw, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(r.sw.Value(), 1);
    EXPECT_EQ(r.Look(), kOnPicture);
    EXPECT_EQ(r.events, (Events{"Click"}));
    EXPECT_EQ(r.valueSeenByClick, 1);
    // Other keys, and every key to a switch that is off, go on to the window.
    EXPECT_FALSE(key(Qt::Key_R));
    // Space counts only without a modifier; with Control held it is left alone like a foreign key.
    EXPECT_FALSE(key(Qt::Key_Space, Qt::ControlModifier));
    r.sw.setSwitchEnabled(false);
    EXPECT_FALSE(key(Qt::Key_Space));
    EXPECT_EQ(r.sw.Value(), 1);
    EXPECT_EQ(r.events, (Events{"Click"}));
}

TEST_F(ZTwoWaySwitchTest, OnlyTheLeftButtonWorksTheSwitch) {
    Rig r;
    // The right button is reported to the host as Down and Up, but it neither presses the switch
    // nor leads to a Click.
    r.Press(QPoint(10, 10), Qt::RightButton);
    EXPECT_FALSE(r.sw.Pressed());
    EXPECT_EQ(r.Look(), kOffPicture);
    r.Release(QPoint(10, 10), Qt::RightButton);
    EXPECT_EQ(r.sw.Value(), 0);
    EXPECT_EQ(r.events, (Events{"Down", "Up"}));
}

TEST_F(ZTwoWaySwitchTest, LooksWithoutAPictureAreColourFills) {
    // No list: the fills. A number beyond the list: the previous look stays.
    ZTwoWaySwitch sw;
    sw.resize(30, 30);
    sw.setBackColor(QColor(10, 20, 30));
    sw.setForeColor(QColor(40, 50, 60));
    sw.setImageOn(3);
    auto look = [&] { return uitest::Pixel(uitest::Painted(sw), 15, 15); };
    sw.setValue(1);
    EXPECT_EQ(look(), QColor(40, 50, 60));
    sw.setValue(0);
    EXPECT_EQ(look(), QColor(10, 20, 30));

    auto list = std::make_unique<ZImageList>();
    list->Add(Solid(kOffPicture, QSize(30, 30)));
    sw.setImageOff(1);
    sw.setListImages(list.get());
    EXPECT_EQ(look(), kOffPicture);
    // The list holds one picture, so number 3 finds none and the red off picture stays, although
    // the value is now 1.
    sw.setValue(1); // picture 3 is not in the list
    EXPECT_EQ(look(), kOffPicture);
    // Number 0 stands for no picture at all, unlike a number beyond the list: the look becomes the
    // ForeColor fill.
    sw.setImageOn(0);
    sw.setValue(1);
    EXPECT_EQ(look(), QColor(40, 50, 60));

    // A list that goes away leaves the switch with its fills.
    list.reset();
    // ImageOff is still 1 here, yet the BackColor fill appears. The switch has to notice that the
    // list is gone, or this redraw would follow a dangling pointer.
    sw.setValue(0);
    EXPECT_EQ(look(), QColor(10, 20, 30));
}

TEST_F(ZTwoWaySwitchTest, SmallerPictureSitsTopLeftOnTheSurface) {
    ZImageList list;
    list.Add(Solid(kOnPicture, QSize(10, 10)));
    ZTwoWaySwitch sw; // the surface takes the new switch's BackColor, white
    sw.resize(30, 30);
    sw.setImageOn(1);
    // A colour unlike the white surface, so the pixel at (20, 20), outside the 10 x 10 picture,
    // would show it if the fill were drawn under the picture.
    sw.setForeColor(QColor(1, 2, 3));
    sw.setListImages(&list);
    sw.setValue(1);
    const QImage image = uitest::Painted(sw);
    EXPECT_EQ(uitest::Pixel(image, 2, 2), kOnPicture);
    EXPECT_EQ(uitest::Pixel(image, 20, 20), QColor(255, 255, 255));
}

TEST_F(ZTwoWaySwitchTest, PropertiesSurviveAWriteAndARead) {
    ZPropertyBag empty;
    ZTwoWaySwitch fresh;
    fresh.WriteProperties(empty);
    EXPECT_TRUE(empty.Names().isEmpty());

    // The values below differ from a new switch's, and the four picture numbers differ from one
    // another, so two of them swapped on writing or reading would be caught. The list is empty:
    // the numbers are kept whether or not such pictures exist.
    ZImageList list;
    ZTwoWaySwitch a;
    a.setSwitchEnabled(false);
    a.setBorderStyle(1);
    a.setValue(2);
    a.setImageOn(4);
    a.setImageOff(2);
    a.setImageGrayed(7);
    a.setImageDown(6);
    a.setBackColor(QColor(1, 2, 3));
    a.setForeColor(QColor(4, 5, 6));
    a.setGrayColor(QColor(7, 8, 9));
    a.setListImages(&list);
    ZPropertyBag bag;
    a.WriteProperties(bag);
    // The list is a pointer to a live object, so it is left out of the bag and the reading switch
    // starts without one.
    EXPECT_FALSE(bag.Contains(QStringLiteral("ListImages")));

    ZTwoWaySwitch b;
    b.ReadProperties(bag);
    EXPECT_EQ(b.SwitchEnabled(), a.SwitchEnabled());
    EXPECT_EQ(b.BorderStyle(), a.BorderStyle());
    EXPECT_EQ(b.Value(), a.Value());
    EXPECT_EQ(b.ImageOn(), a.ImageOn());
    EXPECT_EQ(b.ImageOff(), a.ImageOff());
    EXPECT_EQ(b.ImageGrayed(), a.ImageGrayed());
    EXPECT_EQ(b.ImageDown(), a.ImageDown());
    EXPECT_EQ(b.BackColor(), a.BackColor());
    EXPECT_EQ(b.ForeColor(), a.ForeColor());
    EXPECT_EQ(b.GrayColor(), a.GrayColor());
    EXPECT_EQ(b.ListImages(), nullptr);

    // A form that does hold a list reference hands it over on reading.
    bag.setValue(QStringLiteral("ListImages"), QVariant::fromValue<QObject*>(&list));
    // The bag carries the list as a plain QObject pointer, and reading has to turn it back into
    // the same ZImageList.
    b.ReadProperties(bag);
    EXPECT_EQ(b.ListImages(), &list);
}

} // namespace
