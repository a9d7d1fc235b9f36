#pragma once

// What the program says about itself: the title its windows and messages carry, its product
// name, its version and the texts of its version information. The version numbers come from
// the build (the project's version), the one place that defines them.

#include <QString>

struct ZvAppInfo {
    QString Title;
    QString ProductName;
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
    QString Comments;
    QString LegalCopyright;

    // This program's own.
    static ZvAppInfo Program();
};
