#include "widgets/sticker_tile_grid.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>

namespace skerrow {

StickerTileGrid::StickerTileGrid(QWidget* parent, int columns) : QWidget(parent), layout_(new QGridLayout(this)), columns_(columns) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void StickerTileGrid::addTile(QAbstractButton* tile, std::function<void()> onDelete) {
    const int n = int(tiles_.size());
    tile->setParent(this);
    tile->setFocusPolicy(Qt::StrongFocus);
    tile->installEventFilter(this);
    layout_->addWidget(tile, n / columns_, n % columns_);
    tiles_ << tile;
    deletes_ << std::move(onDelete);
}

void StickerTileGrid::focusTile(int i) {
    if (tiles_.isEmpty()) return;
    tiles_[std::clamp(i, 0, int(tiles_.size()) - 1)]->setFocus(Qt::TabFocusReason);
}

bool StickerTileGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int i = int(tiles_.indexOf(static_cast<QAbstractButton*>(watched)));
    if (i < 0) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return QWidget::eventFilter(watched, event);
    const int last = int(tiles_.size()) - 1;
    switch (key->key()) {
    case Qt::Key_Left: focusTile(i - 1); return true;
    case Qt::Key_Right: focusTile(i + 1); return true;
    case Qt::Key_Up:
        if (i - columns_ < 0) return QWidget::eventFilter(watched, event);  // up to the chips
        focusTile(i - columns_);
        return true;
    case Qt::Key_Down: focusTile(std::min(i + columns_, last)); return true;
    case Qt::Key_Home: focusTile(0); return true;
    case Qt::Key_End: focusTile(last); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: tiles_[i]->click(); return true;
    case Qt::Key_Delete:
        if (deletes_[i]) {
            deletes_[i]();
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
