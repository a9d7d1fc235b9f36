/*
 * Paints the panel's picture as tiles, or plain grey while none is set.
 */
#include "ui/main/ZTiledPanel.h"

#include "util/ZvGen.h"

#include <QPainter>

void ZTiledPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (tile_.isNull())
        p.fillRect(rect(), QColor(128, 128, 128));
    else
        ZvGen::Tile(tile_, p, size());
}
