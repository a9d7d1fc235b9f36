#pragma once

// Presents the program: the splash window while it starts, the about window on request.
// Each use makes a ZvProduct, calls one method and lets it go.

#include "ui/presentation/ZvAppInfo.h"

#include <QString>
#include <memory>

class QWidget;
class fStartup;

class ZvProduct {
public:
    ZvProduct();
    ~ZvProduct();
    ZvProduct(const ZvProduct&) = delete;
    ZvProduct& operator=(const ZvProduct&) = delete;

    // " Version 2.0.7": the text every window shows, with its leading space.
    static QString VersionText(int major, int minor, int revision);
    // "About TaveloLite Ver 2.0.7".
    static QString AboutCaption(const QString& productName, int major, int minor, int revision);

    // Shows the splash without waiting and lets it paint at once.
    void ShowStartupApp(const ZvAppInfo& pApp);
    void ClearStartup();
    fStartup* Startup() const { return startup_.get(); }

    // The about window, modal; returns when it has been closed.
    void ShowAboutApp(const ZvAppInfo& pApp, QWidget* parent = nullptr);
    void ShowAbout(const QString& pProductName, int pMajor, int pMinor, int pRevision,
                   const QString& pComments, QWidget* parent = nullptr);

private:
    std::unique_ptr<fStartup> startup_;
};
