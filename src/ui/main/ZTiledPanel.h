#pragma once

// A panel of the deck: its picture tiled over the whole area, from the top-left corner.

#include <QPixmap>
#include <QWidget>

class ZTiledPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZTiledPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    void setTile(const QPixmap& tile) {
        tile_ = tile;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap tile_;
};
