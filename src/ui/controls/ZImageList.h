#pragma once

// A list of pictures that switches draw their faces from. Pictures are numbered from 1; many
// switches may share one list, and a switch whose list goes away falls back to colour fills.

#include <QList>
#include <QObject>
#include <QPixmap>

class ZImageList : public QObject {
    Q_OBJECT
public:
    explicit ZImageList(QObject* parent = nullptr) : QObject(parent) {}

    void Add(const QPixmap& picture) { pictures_.append(picture); }
    int Count() const { return static_cast<int>(pictures_.size()); }
    // The picture numbered index, or a null pixmap when there is no such item or it holds no
    // picture.
    QPixmap ListImage(int index) const {
        if (index < 1 || index > pictures_.size()) return {};
        return pictures_.at(index - 1);
    }

private:
    QList<QPixmap> pictures_;
};
