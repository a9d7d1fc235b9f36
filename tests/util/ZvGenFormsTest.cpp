/*
 * Checks ZvGen's helpers for windows: centring, saving and restoring a placement, the program
 * name, text colour and the system information message. A placement travels through the settings
 * as text, filed under the widget's object name, so two widgets with the same name share it. Each
 * settings test uses a name of its own, because stored values could otherwise reach another test.
 * Centred works out the expected position separately from CentreForm.
 */
#include "startup/ZvSettings.h"
#include "ui/UiTest.h"
#include "util/ZvGen.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ZvGenFormsTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// Where the middle of the screen puts a window of this size; halves go to the even neighbour.
QPoint Centred(QSize size) {
    // On a 1024x768 screen a 201x99 window leaves 411.5 and 334.5, which become 412 and 334.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return screen.topLeft() +
           QPoint(static_cast<int>(std::nearbyint((screen.width() - size.width()) / 2.0)),
                  static_cast<int>(std::nearbyint((screen.height() - size.height()) / 2.0)));
}

TEST_F(ZvGenFormsTest, CentreFormPutsTheWindowInTheMiddleKeepingItsSize) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Odd sizes bring out the rounding of halves. The oversized one gives -150 across and, when
    // the screen height is even, -20.5 down, which becomes -20.
    const QSize sizes[] = {
        {200, 100}, {201, 99}, {screen.width() + 300, screen.height() + 41}, {1, 1}};
    for (const QSize size : sizes) {
        QWidget w;
        w.resize(size);
        w.move(3, 5);
        ZvGen::CentreForm(&w);
        EXPECT_EQ(w.pos(), Centred(size)) << size.width() << "x" << size.height();
        EXPECT_EQ(w.size(), size);
    }
    // Larger than the screen: negative left and top, kept as they come.
    QWidget big;
    big.resize(screen.width() + 300, screen.height() + 300);
    ZvGen::CentreForm(&big);
    EXPECT_LT(big.x(), screen.left());
    EXPECT_LT(big.y(), screen.top());
}

TEST_F(ZvGenFormsTest, CentreFormLeavesAWindowInsideAnMdiAreaAlone) {
    QMdiArea area;
    area.resize(600, 400);
    // The subwindow takes over the label and the area owns the subwindow, so neither is deleted
    // here.
    auto* inner = new QLabel(QStringLiteral("child"));
    QMdiSubWindow* sub = area.addSubWindow(inner);
    sub->setGeometry(10, 20, 100, 80);
    const QRect before = sub->geometry();
    ZvGen::CentreForm(sub);
    ZvGen::CentreForm(inner);
    EXPECT_EQ(sub->geometry(), before);
}

TEST_F(ZvGenFormsTest, PlacementIsSavedAndRestoredByTheFormsName) {
    ZvGen gen;
    QWidget a;
    a.setObjectName(QStringLiteral("fPlacedTwice"));
    a.setGeometry(37, 41, 310, 220);
    gen.SaveFormPositionToSettings(&a);
    // Compared with the position the form reports, not with the 37 asked for, since the window
    // system may place it elsewhere.
    EXPECT_EQ(GetSetting("fPlacedTwice", "Left", ""), std::to_string(a.x()));
    EXPECT_EQ(GetSetting("fPlacedTwice", "Height", ""), "220");

    QWidget b;
    b.setObjectName(QStringLiteral("fPlacedTwice"));
    // Starts at a different size, so a restore that did nothing would be noticed.
    b.resize(50, 60);
    gen.MoveFormFromSettings(&b);
    EXPECT_EQ(b.pos(), a.pos());
    EXPECT_EQ(b.size(), a.size());
}

TEST_F(ZvGenFormsTest, WithoutAStoredLeftTheFormIsCentredAndNothingElseIsRead) {
    ZvGen gen;
    // The other keys hold what could not be read as numbers: they must not be looked at.
    SaveSetting("fNeverPlaced", "Top", "junk");
    SaveSetting("fNeverPlaced", "Width", "junk");
    QWidget w;
    w.setObjectName(QStringLiteral("fNeverPlaced"));
    w.resize(120, 90);
    // Reading "junk" as a number would raise the type error, so the absence of an error shows that
    // the missing Left ended the restore early.
    EXPECT_NO_THROW(gen.MoveFormFromSettings(&w));
    EXPECT_EQ(w.pos(), Centred(QSize(120, 90)));
    EXPECT_EQ(w.size(), QSize(120, 90));
}

TEST_F(ZvGenFormsTest, MissingSizeKeysKeepTheFormsSize) {
    ZvGen gen;
    // Left has to be present, or the form would be centred and Top ignored.
    SaveSetting("fOnlyPlaced", "Left", "15");
    SaveSetting("fOnlyPlaced", "Top", "25");
    QWidget w;
    w.setObjectName(QStringLiteral("fOnlyPlaced"));
    w.resize(140, 70);
    gen.MoveFormFromSettings(&w);
    EXPECT_EQ(w.pos(), QPoint(15, 25));
    EXPECT_EQ(w.size(), QSize(140, 70));
}

TEST_F(ZvGenFormsTest, StoredTextThatIsNotANumberIsATypeError) {
    ZvGen gen;
    // Trailing letters, empty text and exponent notation are all refused, and so is a whole number
    // too large for 32 bits. Left is valid each time, so that the restore gets as far as Top.
    for (const char* bad : {"12a", "", "1e3", "99999999999"}) {
        SaveSetting("fBadPlace", "Left", "10");
        SaveSetting("fBadPlace", "Top", bad);
        QWidget w;
        w.setObjectName(QStringLiteral("fBadPlace"));
        try {
            gen.MoveFormFromSettings(&w);
            ADD_FAILURE() << "no error for \"" << bad << "\"";
        } catch (const ZvError& e) {
            EXPECT_EQ(e.Number(), 13) << bad;
        }
    }
}

TEST_F(ZvGenFormsTest, BlankAppnameMeansTheExecutablesName) {
    ZvGen gen;
    for (const char* blank : {"", " ", "    "}) {
        gen.setAppname(blank);
        EXPECT_EQ(gen.Appname(), program_invocation_short_name) << '"' << blank << '"';
    }
    // Spaces count as blank only when there is nothing else; a real name keeps its outer spaces.
    gen.setAppname(" My Recorder ");
    EXPECT_EQ(gen.Appname(), " My Recorder ");
}

TEST_F(ZvGenFormsTest, SetTextColourColoursEveryControl) {
    QLabel a, b;
    const QColor colour(12, 34, 56);
    // The null entry must be skipped without ending the loop, which the check on b after it
    // proves.
    ZvGen::SetTextColour(colour, {&a, nullptr, &b});
    for (QLabel* l : {&a, &b}) EXPECT_EQ(l->palette().color(QPalette::WindowText), colour);
}

TEST_F(ZvGenFormsTest, SystemInfoIsUnavailable) {
    std::vector<std::string> said;
    ZvGen::ShowSystemInfo(nullptr, [&](const std::string& text) { said.push_back(text); });
    EXPECT_EQ(said, std::vector<std::string>{"System Information Is Unavailable At This Time"});
}

} // namespace
