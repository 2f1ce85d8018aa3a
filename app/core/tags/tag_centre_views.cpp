#include "core/tags/tag_centre_views.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_view_hash.h"
#include "utils/seeded_random.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace skerrow {

bool tagMatchesQuery(const TagNode& tag, const QString& query) {
    return query.isEmpty() || tag.name.toLower().contains(query.toLower());
}

namespace {

// Views of the graph's own ids: the graph does not change while the rows are built.
void appendSubtree(const TagGraph& graph, const QString& id, int depth, const std::optional<QString>& parent,
                   TagViewSet& onPath, TagViewSet& shown, QList<TagTreeRow>& out) {
    const TagNode* node = graph.node(id);
    if (!node || onPath.contains(QStringView(node->tagId))) return;
    const QStringView self(node->tagId);
    onPath.insert(self);
    shown.insert(self);
    QStringList children = graph.getEffectiveChildren(id);
    children.removeIf([&](const QString& c) { return onPath.contains(QStringView(c)) || !graph.node(c); });
    TagTreeRow row{id, depth, parent, parent && node->parents.contains(*parent), int(children.size())};
    out.push_back(row);
    for (const QString& c : children) appendSubtree(graph, c, depth + 1, id, onPath, shown, out);
    onPath.erase(self);
}

}  // namespace

QList<TagTreeRow> buildTagTreeRows(const TagGraph& graph) {
    QList<TagTreeRow> out;
    TagViewSet onPath;
    TagViewSet shown;
    for (const QString& root : graph.getRoots()) appendSubtree(graph, root, 0, std::nullopt, onPath, shown, out);
    // A loop through an inferred link leaves its tags under no root: they stand at the top.
    for (const TagNode& n : graph.nodes())
        if (!shown.contains(QStringView(n.tagId))) appendSubtree(graph, n.tagId, 0, std::nullopt, onPath, shown, out);
    return out;
}

QList<TagNode> sortTagsForList(QList<TagNode> tags, const TagGraph& graph, TagSortOption option, bool ascending) {
    // The child counts are taken once, beside the tags, and the sort moves indices.
    std::vector<int> children(std::size_t(tags.size()), 0);
    if (option == TagSortOption::children)
        for (qsizetype i = 0; i < tags.size(); ++i)
            children[std::size_t(i)] = int(graph.getEffectiveChildren(tags[i].tagId).size());
    std::vector<qsizetype> order(std::size_t(tags.size()));
    for (qsizetype i = 0; i < tags.size(); ++i) order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (option == TagSortOption::children) {
            const int ca = children[std::size_t(a)], cb = children[std::size_t(b)];
            if (ca != cb) return ascending ? ca < cb : ca > cb;
        }
        const int c = QString::compare(tags[a].name, tags[b].name, Qt::CaseSensitive);
        return ascending || option == TagSortOption::children ? c < 0 : c > 0;
    });
    QList<TagNode> out;
    out.reserve(tags.size());
    for (qsizetype i : order) out.push_back(std::move(tags[i]));
    return out;
}

QList<TagNode> sortTagsForCards(QList<TagNode> tags) {
    std::stable_sort(tags.begin(), tags.end(), [](const TagNode& a, const TagNode& b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return tags;
}

QList<CloudEntry> buildTagCloud(const QList<TagNode>& tags, const TagGraph& graph, const OrderedMap<qint64>& noteCounts) {
    QHash<QString, int> manualChildren;
    for (const TagNode& n : graph.nodes())
        for (const QString& p : n.parents) manualChildren[p] += 1;
    QList<CloudEntry> out;
    QList<double> weights;
    double most = 1.0;
    for (const TagNode& t : tags) {
        const double w = double(noteCounts.value(t.tagId, 0)) * 0.5 + 1 + manualChildren.value(t.tagId) * 0.3;
        weights.push_back(w);
        most = std::max(most, w);
    }
    for (int i = 0; i < tags.size(); ++i) out.push_back({tags[i].tagId, weights[i] / most * 0.5 + 0.85});
    SeededRandom random(42);
    for (qsizetype i = out.size() - 1; i > 0; --i) std::swap(out[i], out[qsizetype(random.nextBelow(quint64(i) + 1))]);
    return out;
}

QString formatTagLastUsed(const QDateTime& time, const QDateTime& now) {
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60) return localized(QStringLiteral("Just now"), QStringLiteral("刚刚"));
    if (seconds < 3600)
        return localized(QStringLiteral("%1 m ago"), QStringLiteral("%1 分钟前")).arg(seconds / 60);
    if (seconds < 86400)
        return localized(QStringLiteral("%1 h ago"), QStringLiteral("%1 小时前")).arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return localizedCount(seconds / 86400, QStringLiteral("%1 day ago"), QStringLiteral("%1 days ago"),
                              QStringLiteral("%1天前"))
            .arg(seconds / 86400);
    return QStringLiteral("%1/%2").arg(time.date().month()).arg(time.date().day());
}

QString tagCardTooltip(const TagServiceV2& service, const QString& tagId, const QDateTime& now) {
    const std::optional<TagNode> tag = service.getTag(tagId);
    if (!tag) return {};
    const TagGraph& graph = service.graph();
    QStringList lines;
    const QStringList children = graph.getEffectiveChildren(tagId);
    if (!children.isEmpty()) {
        QStringList names;
        for (const QString& c : children) {
            if (names.size() == 8) break;
            if (const TagNode* n = graph.node(c)) names << n->name;
        }
        if (!names.isEmpty()) {
            QString line = localized(QStringLiteral("Includes"), QStringLiteral("包含")) + QStringLiteral(": ") +
                           names.join(QStringLiteral(", "));
            if (children.size() > 8) line += QStringLiteral(", +%1").arg(children.size() - 8);
            lines << line;
        }
    }
    const QString belongs = localized(QStringLiteral("Belongs to"), QStringLiteral("所属")) + QStringLiteral(": ");
    if (!tag->parents.isEmpty()) {
        QStringList names;
        for (const QString& p : tag->parents)
            if (const TagNode* n = graph.node(p)) names << n->name;
        if (!names.isEmpty()) lines << belongs + names.join(QStringLiteral(", "));
    } else if (const std::optional<QString> inferred = graph.getInferredParent(tagId)) {
        if (const TagNode* n = graph.node(*inferred))
            lines << belongs + n->name + QStringLiteral(" (") +
                         localized(QStringLiteral("inferred"), QStringLiteral("推断")) + QStringLiteral(")");
    }
    if (tag->lastUsedAt) lines << formatTagLastUsed(QDateTime::fromMSecsSinceEpoch(*tag->lastUsedAt), now);
    return lines.join(QLatin1Char('\n'));
}

QString evidencePercent(double share, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::floor(share * 100 * scale + 0.5) / scale;
    return QString::number(rounded, 'f', decimals) + QLatin1Char('%');
}

}  // namespace skerrow

#include "core/tags/tag_rename.h"

namespace skerrow {

std::optional<TagCentreMessage> tagRenameMessage(const TagRenameOutcome& outcome, const QString& oldId,
                                                 const QString& newId) {
    switch (outcome.status) {
        case TagRenameStatus::renamed:
        case TagRenameStatus::oldKept:
            return TagCentreMessage{localized(QStringLiteral("Rename"), QStringLiteral("重命名")) + QStringLiteral(": ") +
                                        oldId + QStringLiteral(" → ") + newId.trimmed(),
                                    false};
        case TagRenameStatus::exists:
        case TagRenameStatus::binned:
            return TagCentreMessage{localized(QStringLiteral("Tag \"%1\" already exists"), QStringLiteral("标签 \"%1\" 已存在"))
                                        .arg(newId.trimmed()),
                                    true};
        case TagRenameStatus::failed:
            return TagCentreMessage{
                localized(QStringLiteral("Rename failed: "), QStringLiteral("重命名失败：")) + outcome.error, true};
        case TagRenameStatus::unchanged:
        case TagRenameStatus::missing:
            break;
    }
    return std::nullopt;
}

}  // namespace skerrow
