#include "ui/controls/ZDeckPictures.h"
#include "ui/UiTest.h"
#include "ui/controls/ZImageList.h"

#include <gtest/gtest.h>

namespace {

using namespace ZDeckPictures;

bool Opaque(const QPixmap& pm) {
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255) return false;
    return true;
}

class ZDeckPicturesTest : public ::testing::Test {
protected:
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
    const Case cases[] = {
        {"small", SmallSwitches(&owner), SelectorGrayed, kSmallSwitch},
        {"wide", WideSwitches(&owner), InputDown, kWideSwitch},
        {"stop", TransportKey(Key::Stop, &owner), KeyGrayed, kStopKey},
        {"rec", TransportKey(Key::Record, &owner), KeyGrayed, kRecordKey},
        {"play", TransportKey(Key::Play, &owner), PlayRecording, kPlayKey},
        {"tab", ProtectTab(&owner), TabGrayed, kProtectTab},
    };
    for (const Case& c : cases) {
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
    differ(small, {RecordOff, PlaybackOff}, "selectors");
    auto* wide = WideSwitches(&owner);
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
    EXPECT_TRUE(SvgPicture(QStringLiteral("pictures/no-such-picture.svg"), QSize(10, 10)).isNull());
}

} // namespace
