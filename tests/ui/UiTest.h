#pragma once

// Helpers for tests of windows and controls: the program's one QApplication, pixels, and
// mouse moves without a button held (QTest would move the system's cursor for those).

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>

namespace uitest {

// Made on first use, after the test main has chosen the offscreen platform, and kept for the
// whole run.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "tavelo-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The widget as it paints itself.
inline QImage Painted(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor Pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

inline void Move(QWidget& w, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::NoButton, held,
                  Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(&w, &e);
}

} // namespace uitest
