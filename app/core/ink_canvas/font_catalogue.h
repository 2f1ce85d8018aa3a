#pragma once

// The built-in list of font families offered by the font pickers (the text box's font panel,
// and the page and editor style pickers): 61 families in five language groups, and the
// search that the panel's field runs over them.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

struct FontCatalogueGroup {
    QString key;  // "monospace", "cjk_sc", "cjk_jp", "cjk_kr", "western"
    int first = 0;
    int last = 0;  // inclusive
};

const QStringList& fontCatalogueFamilies();
const QList<FontCatalogueGroup>& fontCatalogueGroups();
// "Monospace" / "等宽字体" and the like; an unknown key is shown as it is.
QString fontCatalogueGroupLabel(const QString& key);
// "System Default" / "系统默认": the entry that stands for no family.
QString fontCatalogueDefaultLabel();

// One row of the searched list: the default entry, a divider, a group's header or a family.
struct FontCatalogueRow {
    enum class Kind { defaultEntry, divider, header, family };
    Kind kind = Kind::family;
    QString text;                   // the label, the header or the family name
    std::optional<QString> family;  // what picking the row sets (none: the default)
    bool selected = false;
};

// The rows for a search (trimmed, case ignored) with the box's family marked; empty when
// nothing matches.
QList<FontCatalogueRow> fontCatalogueSearch(const QString& query, const std::optional<QString>& current);

}  // namespace skerrow
