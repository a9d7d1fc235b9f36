/*
 * Places windows, remembers their geometry in the settings, recolours control texts and shows the
 * system information notice. Saving and restoring meet only through the settings store: both
 * derive the section from the window in the same way and use the same four keys. A window with no
 * stored place is centred instead. Apart from the application name, no state is held here.
 */
#include "util/ZvGen.h"

#include "startup/ZvSettings.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <filesystem>

namespace {

// Looks at the widget itself and its direct parent, since a widget set into a QMdiSubWindow
// becomes that window's child. qobject_cast takes a null parent and gives null; w itself must not
// be null.
bool InsideMdiArea(const QWidget* w) {
    return qobject_cast<const QMdiSubWindow*>(w) ||
           qobject_cast<const QMdiSubWindow*>(w->parentWidget());
}

// Windows without an object name share one section per class, so the last one saved sets the place
// for all of them.
std::string SectionOf(const QWidget* f) {
    const QString name = f->objectName();
    return (name.isEmpty() ? QString::fromLatin1(f->metaObject()->className()) : name)
        .toStdString();
}

int WholeNumber(const std::string& text) {
    const auto n = ParseWholeNumber(text);
    // 13 is the number the platform gives its own type error.
    if (!n || *n < INT32_MIN || *n > INT32_MAX) throw ZvError(13, "ZvGen", "Type mismatch");
    return static_cast<int>(*n);
}

std::string ExecutableBaseName() {
    // applicationFilePath needs an application object, so before one exists the path is read from
    // the /proc link. Both ways drop only the last extension; a failed read gives an empty name.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.stem().string();
}

} // namespace

void ZvGen::CentreForm(QWidget* frm) {
    if (!frm || InsideMdiArea(frm)) return;
    QScreen* screen = frm->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = frm->frameGeometry().size();
    // Halves go to the even neighbour, as every real-to-whole conversion of the program does.
    const int left = static_cast<int>(std::nearbyint(area.width() / 2.0 - size.width() / 2.0));
    const int top = static_cast<int>(std::nearbyint(area.height() / 2.0 - size.height() / 2.0));
    frm->move(area.left() + left, area.top() + top);
}

void ZvGen::MoveFormFromSettings(QWidget* f) const {
    if (!f) return;
    const std::string section = SectionOf(f);
    const std::string left = GetSetting(section, "Left", "missing");
    // Left alone decides whether a place was saved; the other keys have defaults of their own.
    if (left == "missing") {
        CentreForm(f);
        return;
    }
    // All four values are converted before the window is touched, so one that throws leaves it
    // where it was.
    const int x = WholeNumber(left);
    const int y = WholeNumber(GetSetting(section, "Top", "0"));
    const int w = WholeNumber(GetSetting(section, "Width", std::to_string(f->width())));
    const int h = WholeNumber(GetSetting(section, "Height", std::to_string(f->height())));
    f->move(x, y);
    f->resize(w, h);
}

void ZvGen::SaveFormPositionToSettings(const QWidget* f) const {
    if (!f) return;
    const std::string section = SectionOf(f);
    // x and y include the window frame while width and height do not, which is just what move and
    // resize expect on restoring.
    SaveSetting(section, "Left", std::to_string(f->x()));
    SaveSetting(section, "Top", std::to_string(f->y()));
    SaveSetting(section, "Width", std::to_string(f->width()));
    SaveSetting(section, "Height", std::to_string(f->height()));
}

void ZvGen::setAppname(const std::string& name) {
    if (name.find_first_not_of(' ') == std::string::npos)
        appname_ = ExecutableBaseName();
    else
        appname_ = name;
}

void ZvGen::SetTextColour(const QColor& pColour, const std::vector<QWidget*>& pControls) {
    for (QWidget* w : pControls) {
        if (!w) continue;
        QPalette pal = w->palette();
        // Widgets take their text colour from different roles: labels from WindowText, input
        // fields from Text, buttons from ButtonText. Without a colour group setColor changes the
        // active, inactive and disabled states together.
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(role, pColour);
        w->setPalette(pal);
    }
}

void ZvGen::ShowSystemInfo(QWidget* parent,
                           const std::function<void(const std::string&)>& showMessage) {
    if (showMessage) {
        showMessage(kSystemInfoUnavailable);
        return;
    }
    // A message box needs a QApplication, so under a plain core application, or none, the call
    // ends silently. The callback above works without one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty()) title = QStringLiteral("TaveloLite");
    QMessageBox::information(parent, title, QString::fromLatin1(kSystemInfoUnavailable),
                             QMessageBox::Ok);
}
