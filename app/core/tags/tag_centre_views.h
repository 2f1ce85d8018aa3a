#pragma once

// What the tag centre's views show, decided without widgets: the tree's rows, the list's and
// cards' order, the cloud's sizes and order, the card tooltip and the evidence figures.

#include "core/tags/tag_inference.h"
#include "core/tags/tag_node.h"
#include "utils/ordered_map.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

class TagGraph;
class TagServiceV2;

// The views' search: the lower-cased name contains the lower-cased query; empty keeps all.
bool tagMatchesQuery(const TagNode& tag, const QString& query);

// One tree row in pre-order: the tag, its depth and the parent it hangs under.
struct TagTreeRow {
    QString tagId;
    int depth = 0;
    std::optional<QString> treeParentId;
    bool manualLink = false;  // treeParentId is one of the tag's manual parents
    int childCount = 0;       // effective children shown under it
    friend bool operator==(const TagTreeRow&, const TagTreeRow&) = default;
};

// Every live tag once: the roots' subtrees in root order, then the tags no root reaches (an
// effective-parent loop) at the top level in graph order. A path set stops any loop.
QList<TagTreeRow> buildTagTreeRows(const TagGraph& graph);

enum class TagSortOption { name, children };
// The list view's order: by name (code units) or by effective children, then by name.
QList<TagNode> sortTagsForList(QList<TagNode> tags, const TagGraph& graph, TagSortOption option, bool ascending);

// The card view's order: names compared code unit by code unit ("Zeta" before "alpha").
QList<TagNode> sortTagsForCards(QList<TagNode> tags);

struct CloudEntry {
    QString tagId;
    double sizeFactor = 1;  // 0.85 to 1.35
};
// w = notes x 0.5 + 1 + manual children x 0.3; factor = w / max(W, 1) x 0.5 + 0.85; the tags in
// an order shuffled by SeededRandom(42), the same for the same list.
QList<CloudEntry> buildTagCloud(const QList<TagNode>& tags, const TagGraph& graph, const OrderedMap<qint64>& noteCounts);

// "Just now", "<n> m ago", "<n> h ago", "<n> days ago", then "<month>/<day>".
QString formatTagLastUsed(const QDateTime& time, const QDateTime& now);

// The card's tooltip: Includes, Belongs to (or the inferred parent), last used; lines joined.
QString tagCardTooltip(const TagServiceV2& service, const QString& tagId, const QDateTime& now);

// Percentages with halves going up: decimals 0 for the badge, 1 in the evidence dialog.
QString evidencePercent(double share, int decimals);

}  // namespace skerrow

namespace skerrow {

struct TagRenameOutcome;

struct TagCentreMessage {
    QString text;
    bool error = false;
    friend bool operator==(const TagCentreMessage&, const TagCentreMessage&) = default;
};
// What the page says after a rename: "Rename: a → b", "Tag "b" already exists" (also for a
// binned id), "Rename failed: <reason>"; nothing for an unchanged name or a missing tag.
std::optional<TagCentreMessage> tagRenameMessage(const TagRenameOutcome& outcome, const QString& oldId,
                                                 const QString& newId);

}  // namespace skerrow
