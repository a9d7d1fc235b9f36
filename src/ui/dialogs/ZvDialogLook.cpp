#include "ui/dialogs/ZvDialogLook.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace zvlook {

QFont DialogFont(bool bold) {
    QFont f; // the system's sans-serif
    f.setPointSizeF(8.25);
    f.setBold(bold);
    return f;
}

void MakeDeckDialog(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    QPalette pal = dialog->palette();
    const QColor panel(192, 192, 192);
    const QColor ink(32, 32, 32);
    pal.setColor(QPalette::Window, panel);
    pal.setColor(QPalette::Button, QColor(204, 204, 204));
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::ButtonText, ink);
    pal.setColor(QPalette::Text, ink);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(236, 236, 236));
    pal.setColor(QPalette::Highlight, QColor(0, 0, 128));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    pal.setColor(QPalette::Light, QColor(255, 255, 255));
    pal.setColor(QPalette::Midlight, QColor(221, 221, 221));
    pal.setColor(QPalette::Mid, QColor(160, 160, 160));
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    pal.setColor(QPalette::Shadow, QColor(64, 64, 64));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    dialog->setFont(DialogFont());
}

void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

} // namespace zvlook
