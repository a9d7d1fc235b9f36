/*
 * Checks that the scroll bar control keeps its limits and value itself, apart from the QScrollBar
 * inside it, which follows the control's size. Properties travel through a ZPropertyBag from one
 * control to a second, and the two are then compared.
 */
#include "ui/controls/ZHScrollbar.h"
#include "ui/UiTest.h"
#include "ui/controls/ZPropertyBag.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ZHScrollbarTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

TEST_F(ZHScrollbarTest, NewControlHoldsItsDefaultsAndStoresNothing) {
    ZHScrollbar s;
    EXPECT_FALSE(s.Enabled());
    EXPECT_EQ(s.Min(), ZCurrency{});
    EXPECT_EQ(s.Max(), ZCurrency{});
    EXPECT_EQ(s.Value(), ZCurrency{});
    ZPropertyBag bag;
    s.WriteProperties(bag);
    EXPECT_TRUE(bag.Names().isEmpty());
}

TEST_F(ZHScrollbarTest, ValuesAreHeldNotPassedOnAndSurviveAWriteAndARead) {
    ZHScrollbar a;
    a.setEnabled(true);
    a.setMin(ZCurrency{-12345});
    a.setMax(ZCurrency::FromUnits(5000000000LL)); // beyond 32 bits
    a.setValue(ZCurrency{7});
    // The inner bar stays at 0 in a range of 0 to 100, although the control now holds -12345, 7
    // and a maximum that a 32-bit int could not carry.
    EXPECT_EQ(a.HScroll1()->minimum(), 0);
    EXPECT_EQ(a.HScroll1()->maximum(), 100);
    EXPECT_EQ(a.HScroll1()->value(), 0);

    ZPropertyBag bag;
    a.WriteProperties(bag);
    ZHScrollbar b;
    b.ReadProperties(bag);
    EXPECT_TRUE(b.Enabled());
    EXPECT_EQ(b.Min(), a.Min());
    EXPECT_EQ(b.Max(), a.Max());
    EXPECT_EQ(b.Value(), a.Value());
}

TEST_F(ZHScrollbarTest, InnerScrollBarFillsTheControl) {
    ZHScrollbar s;
    s.resize(200, 20);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    EXPECT_EQ(s.HScroll1()->geometry(), QRect(0, 0, 200, 20));
    // A visible widget gets its resize event within resize(), so this check needs no wait.
    s.resize(120, 16);
    EXPECT_EQ(s.HScroll1()->geometry(), QRect(0, 0, 120, 16));
}

} // namespace
