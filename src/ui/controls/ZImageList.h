#pragma once

// A list of pictures that switches draw their faces from. Pictures are numbered from 1; many
// switches may share one list, and a switch whose list goes away falls back to colour fills.
//
// A list either holds the pictures it was given, or paints them on demand at whatever device
// pixel ratio a switch asks for (keeping each one it painted), so a switch on a high-density
// screen, or one that moves to another screen, shows crisp faces.

#include <QList>
#include <QObject>
#include <QPixmap>
#include <functional>
#include <map>
#include <vector>

class ZImageList : public QObject {
    Q_OBJECT
public:
    // Picture number index (1..count) at a device pixel ratio; a null pixmap when it cannot be
    // had.
    using Painter = std::function<QPixmap(int index, qreal ratio)>;

    explicit ZImageList(QObject* parent = nullptr) : QObject(parent) {}
    // A painted list of count pictures; ratio is the one ListImage(index) answers with.
    ZImageList(int count, Painter painter, qreal ratio = 1.0, QObject* parent = nullptr)
        : QObject(parent), count_(count), painter_(std::move(painter)), ratio_(ratio) {}

    // Appends to a list of given pictures; a painted list keeps its own.
    void Add(const QPixmap& picture) {
        if (!painter_) pictures_.append(picture);
    }
    int Count() const { return painter_ ? count_ : static_cast<int>(pictures_.size()); }
    // The picture numbered index, or a null pixmap when there is no such item or it holds no
    // picture.
    QPixmap ListImage(int index) const { return ListImage(index, ratio_); }
    // The same for a device pixel ratio: painted at that ratio by a painted list; as it was
    // given by the other kind.
    QPixmap ListImage(int index, qreal ratio) const {
        if (index < 1 || index > Count()) return {};
        if (!painter_) return pictures_.at(index - 1);
        std::vector<QPixmap>& painted = painted_[ratio];
        if (painted.empty()) painted.resize(static_cast<std::size_t>(count_));
        QPixmap& picture = painted[static_cast<std::size_t>(index - 1)];
        if (picture.isNull()) picture = painter_(index, ratio);
        return picture;
    }

private:
    QList<QPixmap> pictures_;
    int count_ = 0;
    Painter painter_;
    qreal ratio_ = 1.0;
    mutable std::map<qreal, std::vector<QPixmap>> painted_;
};
