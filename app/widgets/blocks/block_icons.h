#pragma once

// Small line icons of the note's block cards and menus, drawn with the painter so they
// need no icon font: file kinds, open in a new window, close, link, book, lock, fold
// chevron, copy, save, alignment, replace, delete, rotate.

#include "utils/app_api.h"
#include <QColor>
#include <QRectF>

class QPainter;

namespace skerrow::rich {

enum class BlockIcon {
    file, pdf, archive, audio, movie, openInNew, close, link, book, lock, chevronDown,
    copy, save, alignLeft, alignCenter, alignRight, replace, deleteOutline, rotateRight,
    cut, paste, selectAll, minus
};

SKERROW_APP_API void paintBlockIcon(QPainter& painter, BlockIcon icon, const QRectF& box, const QColor& color);

// The icon of an attached file from its name's ending (compared in lower case).
SKERROW_APP_API BlockIcon iconForFilename(const QString& name);

}  // namespace skerrow::rich
