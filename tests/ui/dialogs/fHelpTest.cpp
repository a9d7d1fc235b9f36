#include "DialogTestSupport.h"

#include "ui/dialogs/fHelp.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>

using namespace dialogtest;

TEST_F(DialogTest, HelpShowsTheProgramsOwnPageInOneWindow) {
    const std::string page = HelpPagePath();
    ASSERT_FALSE(page.empty()) << "the help page is beside the program";
    fHelp* help = ShowHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "TaveloLite - Help");
    const QString text = help->Browser()->toPlainText();
    for (const char* part :
         {"Your first recording", "overdub", "Mixing down", "The tool bar", "The transport",
          "The track strips", "The switches", "Positioning", "The protect tab", "Messages",
          "Mixing Completed", "No tracks have been selected for playback!", "Keys", "Ctrl+Q"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
    EXPECT_EQ(ShowHelp(), help) << "a second Help brings the same window forward";

    // Every link inside the page leads somewhere in it.
    QFile file(QString::fromStdString(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"%1\"").arg(target))) << target.toStdString();
    }
    EXPECT_GT(links, 5);
    help->close();
}
