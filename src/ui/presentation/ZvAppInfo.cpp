/*
 * Fills in the program's fixed texts and its version numbers. Each call builds a new object, so a
 * caller can change its copy freely.
 */
#include "ui/presentation/ZvAppInfo.h"

#include "ZvVersion.h"

ZvAppInfo ZvAppInfo::Program() {
    ZvAppInfo app;
    app.Title = QStringLiteral("TaveloLite");
    app.ProductName = QStringLiteral("TaveloLite");
    app.Major = TAVELO_VERSION_MAJOR;
    app.Minor = TAVELO_VERSION_MINOR;
    app.Revision = TAVELO_VERSION_REVISION;
    app.Comments = QStringLiteral("MultiTrack Digital Sound Recorder");
    app.LegalCopyright = QStringLiteral("Copyright \u00A9 the TaveloLite developers");
    return app;
}
