#include "ui/dialogs/fHelp.h"

#include "ui/dialogs/ZvPrompter.h"
#include "util/ZvGen.h"
#include "util/ZvResources.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

fHelp::fHelp(const QString& page, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("fHelp"));
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - Help"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // Links out of the page (none today) go to the desktop's browser; the page's own anchors
    // stay here.
    browser_->setOpenExternalLinks(true);
    browser_->setSource(QUrl::fromLocalFile(page));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 720);
}

std::string HelpPagePath() {
    return FindProgramResource("htmlhelp/TaveloLite.htm");
}

fHelp* ShowHelp(QWidget* parent) {
    static QPointer<fHelp> window;
    if (!window) {
        const std::string page = HelpPagePath();
        if (page.empty()) return nullptr;
        // Lives for the rest of the run, as the recorder's own window does.
        window = new fHelp(QString::fromStdString(page), parent);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ZvGen::CentreForm(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
