/*
 * Builds the version texts and shows the splash and about windows. The splash belongs to this
 * object and stays up until ClearStartup or the destructor, while the about window lives only
 * within one modal call. Pending events are run after each change so the screen follows at once.
 */
#include "ui/presentation/ZvProduct.h"

#include "ui/presentation/fAbout.h"
#include "ui/presentation/fStartup.h"

#include <QCoreApplication>

ZvProduct::ZvProduct() = default;
// Defined here, where fStartup is a complete type, because destroying the unique_ptr needs it.
ZvProduct::~ZvProduct() = default;

QString ZvProduct::VersionText(int major, int minor, int revision) {
    return QStringLiteral(" Version %1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString ZvProduct::AboutCaption(const QString& productName, int major, int minor, int revision) {
    return QStringLiteral("About %1 Ver %2.%3.%4")
        .arg(productName)
        .arg(major)
        .arg(minor)
        .arg(revision);
}

void ZvProduct::ShowStartupApp(const ZvAppInfo& pApp) {
    startup_ = std::make_unique<fStartup>();
    startup_->setVersionText(VersionText(pApp.Major, pApp.Minor, pApp.Revision));
    startup_->show();
    QCoreApplication::processEvents();
}

void ZvProduct::ClearStartup() {
    if (startup_) startup_->close();
    startup_.reset();
    QCoreApplication::processEvents();
}

void ZvProduct::ShowAboutApp(const ZvAppInfo& pApp, QWidget* parent) {
    {
        // The inner block destroys the dialog before the events below are run.
        fAbout about(pApp, parent);
        about.exec();
    }
    QCoreApplication::processEvents();
}

void ZvProduct::ShowAbout(const QString& pProductName, int pMajor, int pMinor, int pRevision,
                          const QString& pComments, QWidget* parent) {
    ZvAppInfo app = ZvAppInfo::Program();
    app.ProductName = pProductName;
    app.Major = pMajor;
    app.Minor = pMinor;
    app.Revision = pRevision;
    app.Comments = pComments;
    ShowAboutApp(app, parent);
}
