#include "ui/controls/ZBarMeter.h"
#include "ui/UiTest.h"
#include "ui/controls/ZPropertyBag.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QColor kCyan(0, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kSurface(128, 128, 128);

std::unique_ptr<ZBarMeter> NewMeter(const ZPropertyBag& bag, QSize size) {
    auto m = std::make_unique<ZBarMeter>();
    m->resize(size);
    m->ReadProperties(bag);
    return m;
}

// The main window's meter, from its one factory.
std::unique_ptr<ZBarMeter> TrackMeter() {
    return std::unique_ptr<ZBarMeter>(NewTrackMeter(nullptr));
}

// One lit bar as the picture shows it: its lowest row and its colour.
struct Run {
    int y;
    QColor colour;
};

// The lit bars, bottom up, read from the painted control along its middle column.
std::vector<Run> LitBars(ZBarMeter& m, const QColor& surface) {
    const QImage image = uitest::Painted(m);
    const int b = m.BorderStyle() == 1 ? 1 : 0;
    const int x = image.width() / 2;
    std::vector<Run> runs;
    bool inRun = false;
    for (int y = image.height() - 1 - b; y >= b; --y) {
        const QColor c = uitest::Pixel(image, x, y);
        const bool lit = c != surface;
        if (lit && !inRun) runs.push_back({y, c});
        if (lit && inRun) {
            EXPECT_EQ(c, runs.back().colour) << "one bar in two colours at row " << y;
        }
        inRun = lit;
    }
    return runs;
}

// Where each bar is: the rows of a fresh meter of the same set-up with every bar lit.
std::vector<int> BarRows(std::unique_ptr<ZBarMeter> full, const QColor& surface) {
    full->Display(full->LogScale() ? 1 << 30 : full->Max() * 4);
    std::vector<int> rows;
    for (const Run& r : LitBars(*full, surface)) rows.push_back(r.y);
    return rows;
}

class ZBarMeterTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

TEST_F(ZBarMeterTest, TrackMeterHasTheMainWindowsSetUp) {
    QWidget strip;
    ZBarMeter* m = NewTrackMeter(&strip);
    EXPECT_EQ(m->parentWidget(), &strip);
    EXPECT_EQ(m->size(), QSize(12, 51));
    EXPECT_EQ(m->NoOfBars(), 16);
    EXPECT_EQ(m->Max(), 32767);
    EXPECT_EQ(m->RedLine(), 16384);
    EXPECT_TRUE(m->LogScale());
    EXPECT_EQ(m->LogFactor(), 6); // read as properties, not set one by one
    EXPECT_EQ(m->ForeColor(), kCyan);
    EXPECT_EQ(m->BackColor(), kSurface);
    EXPECT_EQ(m->SurfaceColour(), kSurface);
    EXPECT_EQ(m->RedlineColour(), kRed);
    EXPECT_EQ(m->BorderStyle(), 1);
    EXPECT_TRUE(m->MeterEnabled());
}

TEST_F(ZBarMeterTest, MainWindowMeterLightsBarsOnItsLogScale) {
    struct Case {
        int value;
        int bars;
    };
    const Case cases[] = {{2999, 0}, {3000, 4}, {5000, 4}, {7000, 8}, {16384, 12}, {32767, 16}};
    // Each level from a fresh meter, and all of them one after the other on one meter, where
    // each rise repaints from the level before.
    auto rising = TrackMeter();
    for (const Case& c : cases) {
        auto fresh = TrackMeter();
        fresh->setValue(c.value);
        rising->setValue(c.value);
        for (ZBarMeter* m : {fresh.get(), rising.get()}) {
            const auto bars = LitBars(*m, kSurface);
            ASSERT_EQ(static_cast<int>(bars.size()), c.bars) << "value " << c.value;
            for (int j = 0; j < c.bars; ++j)
                EXPECT_EQ(bars[j].colour, j >= 11 ? kRed : kCyan)
                    << "value " << c.value << " bar " << j;
        }
    }
}

TEST_F(ZBarMeterTest, LinearMeterShowsOnlyWholeSteps) {
    // Max 100 over 32 bars: 3 value units a bar.
    ZPropertyBag bag;
    bag.setValue(QStringLiteral("BackColor"), kSurface);
    bag.setValue(QStringLiteral("ForeColor"), kCyan);
    auto m = NewMeter(bag, QSize(40, 200));
    ASSERT_EQ(m->ValueStep(), 3);

    m->setValue(5);
    EXPECT_EQ(m->ShownLevel(), 5);
    EXPECT_EQ(LitBars(*m, kSurface).size(), 1u);

    const auto painted = m->RectanglesPainted();
    const QImage before = uitest::Painted(*m);
    m->setValue(7); // two units: less than a step from the shown 5
    EXPECT_EQ(m->RectanglesPainted(), painted);
    EXPECT_EQ(m->ShownLevel(), 5);
    EXPECT_EQ(uitest::Painted(*m), before);

    m->setValue(8); // a whole step from 5
    EXPECT_EQ(m->ShownLevel(), 8);
    EXPECT_EQ(LitBars(*m, kSurface).size(), 2u);
}

TEST_F(ZBarMeterTest, FallingLeavesExactlyTheLowerBarsLit) {
    // A log meter with factor 4 (12 bars over ln(40000 / 2000)), which can show 10 and 7 bars.
    ZPropertyBag bag;
    bag.setValue(QStringLiteral("BackColor"), kSurface);
    bag.setValue(QStringLiteral("ForeColor"), kCyan);
    bag.setValue(QStringLiteral("NoOfBars"), 12);
    bag.setValue(QStringLiteral("Max"), 40000);
    bag.setValue(QStringLiteral("RedLine"), 40000);
    bag.setValue(QStringLiteral("LogScale"), true);
    const QSize size(20, 120);
    auto m = NewMeter(bag, size);
    ASSERT_EQ(m->LogFactor(), 4);
    const auto rows = BarRows(NewMeter(bag, size), kSurface);

    m->setValue(26000); // 13 -> floor(4 ln 13) = 10 bars
    ASSERT_EQ(LitBars(*m, kSurface).size(), 10u);
    m->setValue(12000); // 6 -> floor(4 ln 6) = 7 bars
    const auto lit = LitBars(*m, kSurface);
    ASSERT_EQ(lit.size(), 7u);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(lit[j].y, rows[j]) << "bar " << j;

    const auto painted = m->RectanglesPainted();
    m->Display(12000);
    m->Refresh();
    EXPECT_EQ(m->RectanglesPainted(), painted);
}

TEST_F(ZBarMeterTest, AnUpdatePaintsOnlyTheBarsItCrosses) {
    auto m = TrackMeter();
    m->setValue(7000); // 8 bars
    struct Step {
        int value;
        int most; // rectangles: the bars crossed, and on a rise the highest lit bar again
    };
    for (const Step& s : {Step{16384, 5}, Step{7000, 4}, Step{32767, 9}, Step{3000, 12}}) {
        const auto before = m->RectanglesPainted();
        m->setValue(s.value);
        EXPECT_LE(m->RectanglesPainted() - before, s.most) << s.value;
        EXPECT_GT(m->RectanglesPainted() - before, 0) << s.value;
    }
}

TEST_F(ZBarMeterTest, UnchangedLevelPaintsNothing) {
    auto m = TrackMeter();
    m->setValue(7000);
    const auto painted = m->RectanglesPainted();
    const QImage before = uitest::Painted(*m);
    // Each of these is 4 after dividing by 2000 and rounding: 8 bars, as shown.
    m->setValue(7000);
    m->setValue(7999);
    m->Display(8500);
    EXPECT_EQ(m->RectanglesPainted(), painted);
    EXPECT_EQ(uitest::Painted(*m), before);
}

TEST_F(ZBarMeterTest, DisablingClearsTheSurfaceAndEnablingBringsBarsBackAsTheLevelChanges) {
    auto m = TrackMeter();
    const auto rows = BarRows(TrackMeter(), kSurface);
    m->setValue(16384); // 12 bars

    m->setMeterEnabled(false);
    const QColor grey(192, 192, 192);
    EXPECT_EQ(m->SurfaceColour(), grey);
    EXPECT_TRUE(LitBars(*m, grey).empty());

    m->setMeterEnabled(true);
    EXPECT_EQ(m->SurfaceColour(), kSurface);
    EXPECT_TRUE(LitBars(*m, kSurface).empty());
    EXPECT_EQ(m->ShownLevel(), 12);

    // The next rise paints from the level it still knows: the highest bar it had and those
    // above it.
    m->setValue(32767);
    const auto lit = LitBars(*m, kSurface);
    ASSERT_EQ(lit.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lit[k].y, rows[11 + k]);
}

TEST_F(ZBarMeterTest, ResizeRedrawsTheValueWithTheNewGeometry) {
    auto m = TrackMeter();
    m->setValue(32767);
    ASSERT_EQ(LitBars(*m, kSurface).size(), 16u);

    // A new bar count waits for the next resize.
    m->setNoOfBars(8);
    m->setValue(16384);
    m->setValue(32767);
    EXPECT_EQ(LitBars(*m, kSurface).size(), 16u);

    m->resize(12, 99);
    const auto lit = LitBars(*m, kSurface);
    EXPECT_EQ(lit.size(), 8u);
    EXPECT_EQ(m->ShownLevel(), 16);
}

TEST_F(ZBarMeterTest, ValueIsKeptWithinTheRange) {
    struct Case {
        int set;
        int kept;
    };
    for (const Case c :
         {Case{-5, 0}, Case{0, 0}, Case{100, 100}, Case{101, 100}, Case{1 << 30, 100}}) {
        ZBarMeter m;
        m.resize(20, 100);
        m.setValue(c.set);
        EXPECT_EQ(m.Value(), c.kept) << c.set;
        EXPECT_EQ(m.ShownLevel(), c.kept) << c.set;
    }
}

TEST_F(ZBarMeterTest, FewerValueUnitsThanBarsStillShowTheLevel) {
    // Max 10 over 32 bars would give 0 units a bar, and nothing could be divided by it.
    ZPropertyBag bag;
    bag.setValue(QStringLiteral("BackColor"), kSurface);
    bag.setValue(QStringLiteral("ForeColor"), kCyan);
    bag.setValue(QStringLiteral("Max"), 10);
    auto m = NewMeter(bag, QSize(20, 200));
    m->setValue(5);
    EXPECT_EQ(LitBars(*m, kSurface).size(), 5u);
    m->setValue(2);
    EXPECT_EQ(LitBars(*m, kSurface).size(), 2u);
}

TEST_F(ZBarMeterTest, MetersWithoutAUsableLogarithmLoadAndShow) {
    for (int max : {2000, 0, -5, 1000}) {
        ZPropertyBag bag;
        bag.setValue(QStringLiteral("Max"), max);
        bag.setValue(QStringLiteral("LogScale"), true);
        auto m = NewMeter(bag, QSize(20, 100));
        m->setValue(max);
        m->Display(1 << 30);
        m->Display(-(1 << 30));
        if (max <= 0 || max == 2000) {
            EXPECT_EQ(m->LogFactor(), 2) << max;
        }
    }
}

TEST_F(ZBarMeterTest, ExtremeDisplayValuesPaintOnlyVisibleBars) {
    // From far below the surface to far above it: billions of bars crossed, a few dozen seen.
    const QColor surface(112, 112, 112); // a loaded meter's default
    const QSize size(20, 100);
    auto m = NewMeter(ZPropertyBag(), size);
    const auto before = m->RectanglesPainted();
    m->Display(INT32_MIN);
    m->Display(INT32_MAX);
    const auto rows = BarRows(NewMeter(ZPropertyBag(), size), surface);
    EXPECT_LE(m->RectanglesPainted() - before, static_cast<std::int64_t>(rows.size()) + 2);
    EXPECT_EQ(LitBars(*m, surface).size(), rows.size());
}

TEST_F(ZBarMeterTest, PropertiesSurviveAWriteAndARead) {
    std::unique_ptr<ZBarMeter> track = TrackMeter();
    ZBarMeter& a = *track;
    a.setMeterEnabled(false);
    a.setRedlineColour(QColor(255, 128, 0));
    a.setBackColor(QColor(10, 20, 30));
    a.setValue(30000);
    ZPropertyBag bag;
    a.WriteProperties(bag);

    ZBarMeter b;
    b.resize(12, 51);
    b.ReadProperties(bag);
    EXPECT_EQ(b.ForeColor(), a.ForeColor());
    EXPECT_EQ(b.MeterEnabled(), a.MeterEnabled());
    EXPECT_EQ(b.BorderStyle(), a.BorderStyle());
    EXPECT_EQ(b.Value(), a.Value());
    EXPECT_EQ(b.NoOfBars(), a.NoOfBars());
    EXPECT_EQ(b.Max(), a.Max());
    EXPECT_EQ(b.RedLine(), a.RedLine());
    EXPECT_EQ(b.RedlineColour(), a.RedlineColour());
    EXPECT_EQ(b.LogScale(), a.LogScale());
    EXPECT_EQ(b.BackColor(), a.BackColor());
    EXPECT_EQ(b.SurfaceColour(), a.SurfaceColour());
    EXPECT_EQ(b.LogFactor(), 6);
    EXPECT_EQ(uitest::Painted(b), uitest::Painted(a));
}

TEST_F(ZBarMeterTest, NewMeterWritesOnlyItsSurface) {
    // A new meter differs from the write defaults only in its surface colour; the BackColor
    // property equals its own default and is not written over it.
    ZBarMeter m;
    ZPropertyBag bag;
    m.WriteProperties(bag);
    EXPECT_EQ(bag.Names(), QStringList{QStringLiteral("BackColor")});
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("BackColor"), QColor()).value<QColor>(), kSurface);

    // Read back, both readings of that one key give the surface colour.
    ZBarMeter loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.SurfaceColour(), kSurface);
    EXPECT_EQ(loaded.BackColor(), kSurface);
    EXPECT_EQ(loaded.ForeColor(), QColor(0, 208, 208));
    EXPECT_EQ(loaded.NoOfBars(), 32);
}

TEST_F(ZBarMeterTest, MouseMovesReachTheHostInInnerCoordinatesEnabledOrNot) {
    auto m = TrackMeter();
    std::vector<std::pair<float, float>> moves;
    QObject::connect(m.get(), &ZBarMeter::MouseMove, [&](short, short, float x, float y) {
        moves.push_back({x, y});
    });
    uitest::Move(*m, QPoint(5, 20));
    m->setMeterEnabled(false);
    EXPECT_TRUE(m->isEnabled()); // the help line explains a meter that is off, too
    uitest::Move(*m, QPoint(6, 21));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], std::make_pair(4.0f, 19.0f)); // inside the one-pixel border
    EXPECT_EQ(moves[1], std::make_pair(5.0f, 20.0f));
}

TEST_F(ZBarMeterTest, TheWidgetsEnabledStateIsNotTheMeters) {
    // Qt's own enabled state, set through a QWidget pointer or by a container, leaves the
    // meter's look alone.
    QWidget strip;
    ZBarMeter* m = NewTrackMeter(&strip);
    m->setValue(32767);
    const QImage lit = uitest::Painted(*m);
    static_cast<QWidget*>(m)->setEnabled(false);
    strip.setEnabled(false);
    EXPECT_TRUE(m->MeterEnabled());
    EXPECT_EQ(m->SurfaceColour(), kSurface);
    strip.setEnabled(true);
    static_cast<QWidget*>(m)->setEnabled(true);
    EXPECT_EQ(uitest::Painted(*m), lit);
}

} // namespace
