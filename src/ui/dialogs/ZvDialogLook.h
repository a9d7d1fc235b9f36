#pragma once

// The look the dialogs share with the recorder's face: the deck's grey panel, its dark
// lettering, the system's sans-serif at the size of the window's own labels, and places
// given in twips (15 to a pixel at 96 dpi) as the window's layout gives them.

#include <QFont>
#include <QRect>

class QWidget;

namespace zvlook {

constexpr int Tw(int twips) {
    return (twips + 7) / 15;
}
inline QRect TwRect(int left, int top, int width, int height) {
    return QRect(Tw(left), Tw(top), Tw(width), Tw(height));
}

// The system's sans-serif at 8.25 points (bold when asked).
QFont DialogFont(bool bold = false);

// A fixed dialog window: title bar with a close button only, the deck's colours and font.
void MakeDeckDialog(QWidget* dialog);

// Colours a label's text.
void SetTextColour(QWidget* w, const QColor& colour);

} // namespace zvlook
