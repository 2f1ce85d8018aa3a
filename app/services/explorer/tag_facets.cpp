#include "services/explorer/tag_facets.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/note_catalog.h"

#include <algorithm>
#include <array>

namespace skerrow::explorer {

namespace {

void newestFirst(EntryList& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const Entry& a, const Entry& b) { return a->updated() > b->updated(); });
}

constexpr std::array<SemanticColor, 8> kFamilies = {SemanticColor::work,     SemanticColor::learning,
                                                    SemanticColor::creative, SemanticColor::personal,
                                                    SemanticColor::health,   SemanticColor::finance,
                                                    SemanticColor::travel,   SemanticColor::social};

QColor uncategorizedColor(Brightness b) {
    return b == Brightness::light ? QColor::fromRgba(0xFF4B5563) : QColor::fromRgba(0xFF9CA3AF);
}

void finish(FacetGroup& g, const OrderedMap<qint64>& counts) {
    std::sort(g.tags.begin(), g.tags.end());  // QString's < compares code units
    g.total = 0;
    for (const QString& t : g.tags) g.total += counts.value(t, 0);
}

}  // namespace

OrderedMap<qint64> countListedTags(const EntryList& notes, const TagNames& names) {
    OrderedMap<qint64> counts;
    for (const Entry& n : notes)
        for (const QString& tag : entryTags(*n, names))
            if (!isDateFilterLabel(tag)) ++counts[tag];
    return counts;
}

EntryList tagFilterResults(const EntryList& notes, const QSet<QString>& selected, const TagNames& names) {
    EntryList out;
    if (selected.isEmpty()) return out;
    QSet<QString> lower;
    for (const QString& s : selected) lower.insert(s.toLower());
    for (const Entry& n : notes) {
        const QStringList tags = entryTags(*n, names);
        if (std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return lower.contains(t.toLower()); }))
            out.push_back(n);
    }
    newestFirst(out);
    return out;
}

QList<TaggedNote> taggedNotes(const EntryList& notes, const TagNames& names) {
    QList<TaggedNote> out;
    out.reserve(qsizetype(notes.size()));
    for (const Entry& n : notes) {
        QStringList tags = entryTags(*n, names);
        tags.removeIf([](const QString& t) { return isDateFilterLabel(t); });
        out.append({n->id(), std::move(tags)});  // the insights tell notes apart by this key alone
    }
    return out;
}

bool isDomainSemantic(SemanticColor color) {
    return std::find(kFamilies.begin(), kFamilies.end(), color) != kFamilies.end();
}

QString familyLabel(const QString& id) {
    static const QHash<QString, std::pair<const char*, const char*>> labels = {
        {QStringLiteral("work"), {"Work", "工作"}},         {QStringLiteral("learning"), {"Learning", "学习"}},
        {QStringLiteral("creative"), {"Creative", "创意"}}, {QStringLiteral("personal"), {"Personal", "个人"}},
        {QStringLiteral("health"), {"Health", "健康"}},     {QStringLiteral("finance"), {"Finance", "财务"}},
        {QStringLiteral("travel"), {"Travel", "旅行"}},     {QStringLiteral("social"), {"Social", "社交"}},
    };
    const auto it = labels.constFind(id);
    if (it == labels.constEnd()) return localized(QStringLiteral("Uncategorized"), QStringLiteral("未分类"));
    return localized(QString::fromUtf8(it->first), QString::fromUtf8(it->second));
}

QList<FacetGroup> groupBySemanticColor(const OrderedMap<qint64>& counts,
                                       const std::function<TagStyle(const QString&)>& styleOf, Brightness brightness) {
    std::array<QStringList, kFamilies.size() + 1> lists;  // the last: no family
    for (const auto& [tag, count] : counts) {
        const std::optional<SemanticColor> semantic = styleOf(tag).semantic;
        std::size_t slot = kFamilies.size();
        if (semantic && isDomainSemantic(*semantic))
            slot = std::size_t(std::find(kFamilies.begin(), kFamilies.end(), *semantic) - kFamilies.begin());
        lists[slot].append(tag);
    }
    QList<FacetGroup> groups;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].isEmpty()) continue;
        FacetGroup g;
        if (i < kFamilies.size()) {
            g.id = semanticColorName(kFamilies[i]);
            g.color = semanticPalette(kFamilies[i]).forBrightness(brightness);
        } else {
            g.id = QStringLiteral("uncategorized");
            g.color = uncategorizedColor(brightness);
        }
        g.label = familyLabel(g.id);
        g.tags = lists[i];
        finish(g, counts);
        groups.append(std::move(g));
    }
    return groups;
}

QList<FacetGroup> groupByDomains(const OrderedMap<qint64>& counts, const QList<TagDomain>& domains,
                                 Brightness brightness) {
    QList<FacetGroup> groups;
    QSet<QString> inDomain;
    for (const TagDomain& d : domains) {
        FacetGroup g;
        for (const QString& id : d.tagIds) {
            inDomain.insert(id);
            if (counts.contains(id) && !g.tags.contains(id)) g.tags.append(id);
        }
        if (g.tags.isEmpty()) continue;
        g.id = d.id;
        g.label = d.label;
        g.icon = d.resolveIcon();
        g.color = d.resolveColor(brightness);
        finish(g, counts);
        groups.append(std::move(g));
    }
    FacetGroup rest;
    for (const auto& [tag, count] : counts)
        if (!inDomain.contains(tag)) rest.tags.append(tag);
    if (!rest.tags.isEmpty()) {
        rest.id = QStringLiteral("uncategorized");
        rest.label = familyLabel(rest.id);
        rest.color = uncategorizedColor(brightness);
        finish(rest, counts);
        groups.append(std::move(rest));
    }
    return groups;
}

UsageLists usageLists(const OrderedMap<qint64>& counts, const TagServiceV2& service) {
    UsageLists out;
    for (const QString& t : service.getRecentTags(15))
        if (counts.contains(t)) out.recent.append(t);
    for (const QString& t : service.getHotTags(15))
        if (counts.contains(t)) out.hot.append(t);
    QSet<QString> known;
    for (const QString& t : service.getRecentTags(20)) known.insert(t);
    for (const QString& t : service.getHotTags(20)) known.insert(t);
    std::vector<std::pair<QString, qint64>> candidates;
    for (const auto& [tag, count] : counts)
        if (!known.contains(tag)) candidates.emplace_back(tag, count);
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < candidates.size() && i < 10; ++i) out.suggested.append(candidates[i].first);
    return out;
}

QString relativeAge(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = now.toMSecsSinceEpoch() - time.toMSecsSinceEpoch();
    const qint64 minutes = ms / 60000;  // cut towards zero, also for times ahead of now
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("m");
    const qint64 hours = minutes / 60;
    if (hours < 24) return QString::number(hours) + QStringLiteral("h");
    const qint64 days = hours / 24;
    if (days < 7) return QString::number(days) + QStringLiteral("d");
    if (days < 30) return QString::number(days / 7) + QStringLiteral("w");
    if (days < 365) return QString::number(days / 30) + QStringLiteral("mo");
    return time.toLocalTime().toString(QStringLiteral("yy/MM"));
}

EntryList notesOfTag(const EntryList& notes, const QString& tag, const TagNames& names) {
    EntryList out;
    const QString lower = tag.toLower();
    for (const Entry& n : notes) {
        const QStringList tags = entryTags(*n, names);
        if (std::any_of(tags.begin(), tags.end(), [&](const QString& t) { return t.toLower() == lower; })) out.push_back(n);
    }
    newestFirst(out);
    return out;
}

TagCardTags tagCardTags(const QStringList& allTags, const QHash<QString, int>& freq) {
    QStringList byUse = allTags;
    std::stable_sort(byUse.begin(), byUse.end(), [&](const QString& a, const QString& b) {
        const int fa = freq.value(a, 0), fb = freq.value(b, 0);
        if (fa != fb) return fa > fb;
        return a < b;
    });
    TagCardTags out;
    out.chips = byUse.mid(0, 6);
    const QSet<QString> chipSet(out.chips.begin(), out.chips.end());
    for (const QString& t : allTags)
        if (!chipSet.contains(t)) out.rest.append(t);
    return out;
}

QStringList matchingTags(const QStringList& rest, const QString& text) {
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty()) return rest;
    QStringList out;
    for (const QString& t : rest)
        if (t.toLower().contains(needle)) out.append(t);
    return out;
}

}  // namespace skerrow::explorer
