/*
 * Reads the startup and About windows as a user would, through their labels, title, buttons and
 * pictures. Version data starts in a ZvAppInfo, goes to ZvProduct or straight to fAbout, and is
 * checked as the text it becomes. The page and picture tests keep one window open, so their clicks
 * build on one another and their order matters. The modal test queues its click before showing the
 * window, since that call blocks until the window closes.
 */
#include "ui/presentation/ZvProduct.h"
#include "ui/UiTest.h"
#include "ui/presentation/ZvAppInfo.h"
#include "ui/presentation/fAbout.h"
#include "ui/presentation/fStartup.h"
#include "util/ZvGen.h"

#include "ZvVersion.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ZvAppInfo Version(int major, int minor, int revision) {
    ZvAppInfo app = ZvAppInfo::Program();
    app.Major = major;
    app.Minor = minor;
    app.Revision = revision;
    return app;
}

class ZvProductTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is built.
    void SetUp() override { uitest::App(); }
};

TEST_F(ZvProductTest, VersionTextsInEveryWindow) {
    struct Case {
        int major, minor, revision;
        const char* version;
        const char* caption;
    };
    // The label text begins with a space, which the caption does not show twice. A zero revision
    // is still written out, and 12 is one number, not two digits.
    const Case cases[] = {
        {2, 0, 7, " Version 2.0.7", "About TaveloLite Ver 2.0.7"},
        {1, 12, 0, " Version 1.12.0", "About TaveloLite Ver 1.12.0"},
    };
    for (const Case& c : cases) {
        const ZvAppInfo app = Version(c.major, c.minor, c.revision);
        ZvProduct product;
        product.ShowStartupApp(app);
        ASSERT_NE(product.Startup(), nullptr);
        EXPECT_EQ(product.Startup()->lVersion()->text().toStdString(), c.version);
        // Clearing must leave Startup() null, so the next case begins with no window left from
        // this one.
        product.ClearStartup();
        EXPECT_EQ(product.Startup(), nullptr);

        fAbout about(app);
        EXPECT_EQ(about.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(about.lVersion()->text().toStdString(), c.version);
        EXPECT_EQ(about.lProductName()->text(), app.ProductName);
        EXPECT_EQ(about.lComments()->text(), app.Comments);
        EXPECT_EQ(about.lRights()->text(), app.LegalCopyright);
    }
}

TEST_F(ZvProductTest, ProgramVersionIsTheBuildsVersion) {
    const ZvAppInfo app = ZvAppInfo::Program();
    EXPECT_EQ(app.Major, TAVELO_VERSION_MAJOR);
    EXPECT_EQ(app.Minor, TAVELO_VERSION_MINOR);
    EXPECT_EQ(app.Revision, TAVELO_VERSION_REVISION);
    // The build states its version twice, as three numbers and as a text; this fails if the two
    // drift apart.
    EXPECT_EQ(ZvProduct::VersionText(app.Major, app.Minor, app.Revision),
              QStringLiteral(" Version ") + QStringLiteral(TAVELO_VERSION_TEXT));
}

TEST_F(ZvProductTest, AboutPagesTurnWithPrevAndNext) {
    fAbout about(ZvAppInfo::Program());
    struct Step {
        QPushButton* press;
        int page;
        bool prev, next;
    };
    EXPECT_EQ(about.PageIndex(), 0);
    EXPECT_FALSE(about.cPrev()->isEnabled());
    EXPECT_TRUE(about.cNext()->isEnabled());
    // The steps run on from page 0 as 1, 2, 1, 0, 1. Page 2 is the last, so Next goes dead there,
    // as Prev does on page 0.
    const Step steps[] = {
        {about.cNext(), 1, true, true}, {about.cNext(), 2, true, false},
        {about.cPrev(), 1, true, true}, {about.cPrev(), 0, false, true},
        {about.cNext(), 1, true, true},
    };
    for (const Step& s : steps) {
        s.press->click();
        EXPECT_EQ(about.PageIndex(), s.page);
        EXPECT_EQ(about.cPrev()->isEnabled(), s.prev) << "page " << s.page;
        EXPECT_EQ(about.cNext()->isEnabled(), s.next) << "page " << s.page;
    }
}

TEST_F(ZvProductTest, RightsDocumentOrItsOneLineNotice) {
    fAbout about(ZvAppInfo::Program());
    // Found beside the program: the document itself.
    const QString shown = about.RightsBox()->toPlainText();
    EXPECT_NE(shown, fAbout::RightsNotice());
    EXPECT_TRUE(shown.contains(QStringLiteral("without warranty")));

    // A failed load returns false and also replaces the document already shown with the notice, so
    // the box never keeps the earlier text.
    EXPECT_FALSE(about.LoadRightsDocument(QStringLiteral("/nonexistent/TaveloLiteRights.html")));
    EXPECT_EQ(about.RightsBox()->toPlainText(), fAbout::RightsNotice());
    EXPECT_FALSE(about.LoadRightsDocument(QString()));
    EXPECT_EQ(about.RightsBox()->toPlainText(), fAbout::RightsNotice());
}

TEST_F(ZvProductTest, SystemInfoSaysThereIsNone) {
    fAbout about(ZvAppInfo::Program());
    std::vector<std::string> said;
    about.setMessagePrompter([&](const std::string& text) { said.push_back(text); });
    about.cmdSysInfo()->click();
    EXPECT_EQ(said, std::vector<std::string>{"System Information Is Unavailable At This Time"});
}

TEST_F(ZvProductTest, ClickingTheFrontPictureBringsTheOtherForward) {
    fAbout about(ZvAppInfo::Program());
    // childAt finds visible children only, so the window has to be shown before the pictures can
    // be looked up.
    about.show();
    ASSERT_EQ(about.FrontPicture(), 1);
    for (int expected : {3, 1, 3}) {
        // Looked up afresh on every pass: the same point belongs to whichever picture is now in
        // front, so the clicks alternate between 3 and 1.
        QWidget* front = about.childAt(QPoint(80, 40));
        ASSERT_NE(front, nullptr);
        QTest::mouseClick(front, Qt::LeftButton);
        EXPECT_EQ(about.FrontPicture(), expected);
    }
}

TEST_F(ZvProductTest, AboutWindowIsModalAndReturnsWhenClosed) {
    bool seen = false;
    // Press OK once the window is up; guard against waiting for ever if it never shows.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<fAbout*>(QApplication::activeModalWidget());
        seen = about != nullptr;
        if (about) about->Command1()->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // Must start before the blocking call below; after 10 seconds it closes the modal window, and
    // the test then fails on seen instead of hanging.
    guard.start(10000);
    ZvProduct().ShowAboutApp(ZvAppInfo::Program());
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
