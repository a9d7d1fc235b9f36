#pragma once

// The help window: the program's help page (resources/htmlhelp/TaveloLite.htm) in a browser of
// its own, beside the recorder. One window for the whole run: Help (F1) brings it forward.

#include <QWidget>

#include <string>

class QTextBrowser;

class fHelp : public QWidget {
    Q_OBJECT
public:
    // Shows the page at the given path.
    explicit fHelp(const QString& page, QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

// Where the help page is: beside the program in a build, in the install's share folder
// otherwise; empty when it is in neither.
std::string HelpPagePath();

// The Help command: shows the help window (made at the first call and kept for the run) and
// brings it to the front. When the page cannot be found nothing happens and no message is
// shown; the answer is then null.
fHelp* ShowHelp(QWidget* parent = nullptr);
