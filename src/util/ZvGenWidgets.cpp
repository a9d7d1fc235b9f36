/*
 * Selects and removes list entries by their text and keeps the application's mouse pointer. The
 * list methods treat a null control as a failed search, and both kinds of control share one
 * selection routine that reaches them through small callbacks. The pointer methods work on a stack
 * of earlier shapes: each change saves the current shape, each restore takes one back, and a
 * single function passes the result to Qt.
 */
#include "util/ZvGen.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QListWidget>
#include <QPaintDevice>
#include <functional>

namespace {

// The comparison respects letter case and the first match wins. False means the text was not
// found, even if the default was selected: with items "A" and "B", wanted "b" and default 1, "B"
// is selected and the result is false.
template <typename Select>
bool SelectMatching(int count, const std::function<QString(int)>& text, const std::string& wanted,
                    int defaultItem, Select select) {
    const QString key = QString::fromStdString(wanted);
    for (int i = 0; i < count; ++i) {
        if (text(i) == key) {
            select(i);
            return true;
        }
    }
    // An index that is not an item is the failure the caller is told of; nothing is selected.
    if (defaultItem != -1 && defaultItem >= 0 && defaultItem < count) select(defaultItem);
    return false;
}

Qt::CursorShape ShapeFor(int pointer) {
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 11: return Qt::WaitCursor;
    case 13: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

bool ZvGen::SelectItemInListBox(QComboBox* pControl, const std::string& pSearchString, int pDefaultItemNo) {
    if (!pControl) return false;
    return SelectMatching(
        pControl->count(), [&](int i) { return pControl->itemText(i); }, pSearchString, pDefaultItemNo,
        [&](int i) { pControl->setCurrentIndex(i); });
}

bool ZvGen::SelectItemInListBox(QListWidget* pControl, const std::string& pSearchString, int pDefaultItemNo) {
    if (!pControl) return false;
    return SelectMatching(
        pControl->count(), [&](int i) { return pControl->item(i)->text(); }, pSearchString,
        pDefaultItemNo, [&](int i) { pControl->setCurrentRow(i); });
}

bool ZvGen::RemoveFromListbox(QComboBox* poList, const std::string& pItem) {
    if (!poList) return false;
    // findText gives the first match or -1, so of several equal entries only the first is removed.
    const int at = poList->findText(QString::fromStdString(pItem), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) return false;
    poList->removeItem(at);
    return true;
}

bool ZvGen::RemoveFromListbox(QListWidget* poList, const std::string& pItem) {
    if (!poList) return false;
    const QString key = QString::fromStdString(pItem);
    for (int i = 0; i < poList->count(); ++i) {
        if (poList->item(i)->text() == key) {
            // takeItem hands ownership of the item to the caller, hence the delete. Returning at
            // once also avoids going on with indexes that have just shifted.
            delete poList->takeItem(i);
            return true;
        }
    }
    return false;
}

int ZvGen::GetColourDepth(const QPaintDevice* pHdc) { return pHdc ? pHdc->depth() : 0; }

void ZvGen::ApplyPointer(int shape) {
    if (shape == currentPointer_) return;
    // Recorded before the application check, so MousePointer and the stack stay right even when
    // there is no GUI to show the shape.
    currentPointer_ = shape;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    // Qt keeps its own stack of override cursors; the loop above empties it, so at most one entry
    // remains and the history lives in pointerStack_ alone. Shape 0 sets no override, and widgets
    // show their own cursors again.
    if (shape != 0) QApplication::setOverrideCursor(QCursor(ShapeFor(shape)));
}

void ZvGen::SetMousePointerTo(int pNewMousePointer) {
    // Pushed even when the shape does not change, so that every call pairs with one restore. After
    // setting 11 twice, the first restore leaves 11 and the second brings back 0.
    pointerStack_.push_back(currentPointer_);
    ApplyPointer(pNewMousePointer);
}

void ZvGen::RestoreMousePointer() {
    // A restore without a matching set falls back to the default pointer.
    if (pointerStack_.empty()) {
        ApplyPointer(0);
        return;
    }
    const int shape = pointerStack_.back();
    pointerStack_.pop_back();
    ApplyPointer(shape);
}
