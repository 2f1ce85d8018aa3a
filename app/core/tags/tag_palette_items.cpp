#include "core/tags/tag_palette_items.h"

#include "config/s.h"

#include <algorithm>

namespace skerrow {

QList<TagPaletteItem> buildTagPaletteItems(const QList<TagNode>& liveTags, bool withCentre) {
    QList<TagPaletteItem> items;
    items.reserve(liveTags.size() + 2);
    if (withCentre)
        items.push_back({QStringLiteral("action:open_center"),
                         localized(QStringLiteral("Tag Management Center"), QStringLiteral("标签管理中心")),
                         localized(QStringLiteral("Tree"), QStringLiteral("树状")), TagPaletteAction::openTagCenter,
                         std::nullopt});
    items.push_back({QStringLiteral("action:create_tag"),
                     localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")), std::nullopt,
                     TagPaletteAction::createTag, std::nullopt});
    QList<const TagNode*> sorted;
    sorted.reserve(liveTags.size());
    for (const TagNode& t : liveTags) sorted.push_back(&t);
    // Code-unit order, as QString's operator< compares.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TagNode* a, const TagNode* b) { return a->name < b->name; });
    for (const TagNode* t : sorted) {
        std::optional<QString> subtitle;
        if (!t->parents.isEmpty()) subtitle = QStringLiteral("→ ") + t->parents.join(QStringLiteral(", "));
        items.push_back({QStringLiteral("tag:") + t->tagId, t->name, subtitle, TagPaletteAction::editStyle, t->tagId});
    }
    return items;
}

QList<TagPaletteItem> filterTagPaletteItems(const QList<TagPaletteItem>& items, const QString& query) {
    if (query.isEmpty()) return items;
    const QString q = query.toLower();
    QList<TagPaletteItem> out;
    for (const TagPaletteItem& item : items)
        if (item.title.toLower().contains(q) || (item.subtitle && item.subtitle->toLower().contains(q)))
            out.push_back(item);
    return out;
}

int stepTagPaletteSelection(int index, int step, int count) {
    if (count <= 0) return 0;
    return ((index + step) % count + count) % count;
}

}  // namespace skerrow
