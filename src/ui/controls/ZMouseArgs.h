#pragma once

// The arguments the controls pass with their mouse events: button and shift state as the
// small bit sets hosts expect (left 1, right 2, middle 4; Shift 1, Ctrl 2, Alt 4).

#include <QMouseEvent>

namespace zmouse {

inline short Buttons(Qt::MouseButtons b) {
    short v = 0;
    if (b & Qt::LeftButton) v |= 1;
    if (b & Qt::RightButton) v |= 2;
    if (b & Qt::MiddleButton) v |= 4;
    return v;
}

inline short Shift(Qt::KeyboardModifiers m) {
    short v = 0;
    if (m & Qt::ShiftModifier) v |= 1;
    if (m & Qt::ControlModifier) v |= 2;
    if (m & Qt::AltModifier) v |= 4;
    return v;
}

} // namespace zmouse
