#pragma once

// A grid of tiles that answers the keyboard: arrows move between tiles, Home and End go to the
// ends, Enter picks the tile, Delete asks for its removal (library tiles).

#include "utils/app_api.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QGridLayout;

namespace skerrow {

class SKERROW_APP_API StickerTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit StickerTileGrid(QWidget* parent = nullptr, int columns = 8);
    void addTile(QAbstractButton* tile, std::function<void()> onDelete = {});
    int count() const { return int(tiles_.size()); }
    QAbstractButton* tile(int i) const { return tiles_.value(i); }
    void focusTile(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* layout_;
    int columns_;
    QList<QAbstractButton*> tiles_;
    QList<std::function<void()>> deletes_;
};

}  // namespace skerrow
