#pragma once

// The rows of the tag palette and its filter: built once per opening from the live tags, then
// scanned for the query on every keystroke (a plain substring test, no ranking).

#include "core/tags/tag_node.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

enum class TagPaletteAction { openTagCenter, createTag, editStyle };

struct TagPaletteItem {
    QString id;  // "action:open_center", "action:create_tag" or "tag:<id>"
    QString title;
    std::optional<QString> subtitle;
    TagPaletteAction action = TagPaletteAction::editStyle;
    std::optional<QString> tagId;

    bool isAction() const { return id.startsWith(QStringLiteral("action:")); }
};

// The action rows first (the tag centre row only with withCentre), then a row per tag in
// code-unit order of its name, its subtitle "→ " and its parent ids.
QList<TagPaletteItem> buildTagPaletteItems(const QList<TagNode>& liveTags, bool withCentre);

// Rows whose lower-cased title or subtitle holds the lower-cased query, in list order; all of
// them for an empty query.
QList<TagPaletteItem> filterTagPaletteItems(const QList<TagPaletteItem>& items, const QString& query);

// The selection after an arrow key (step +1 or -1), wrapping; 0 with no rows.
int stepTagPaletteSelection(int index, int step, int count);

}  // namespace skerrow
