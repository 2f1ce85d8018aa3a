#pragma once

// What the icon selector and the style editor offer: thirteen categories of
// named icons, the quick emoji list, and the filter of the selector's grid.

#include "core/tags/tag_style.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

struct IconCategory {
    QString key;
    std::optional<QString> labelEn;  // nature and objects have none: the chip shows the key
    std::optional<QString> labelZh;
    QStringList names;
};

// The catalogue in order: 13 categories, 121 names, every one in TagIcon's table.
const QList<IconCategory>& iconCatalog();
// The 32 quick emoji, shared by the selector and the style editor.
const QStringList& quickEmojis();
// The chip label of a category for the current language (the key itself when it has none).
QString iconCategoryLabel(const IconCategory& category);

// The grid for a query (already lower case) and a category key ("all", a
// catalogue key or "emoji"): matching material icons in catalogue order, then,
// with an empty query under "all" or "emoji", the emoji.
QList<TagIcon> filterIcons(const QString& query, const QString& category);

}  // namespace skerrow
