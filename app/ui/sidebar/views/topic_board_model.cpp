#include "ui/sidebar/views/topic_board_model.h"

#include "config/s.h"

#include <QHash>
#include <algorithm>

namespace skerrow::topics {

BoardModel buildBoardModel(const explorer::EntryList& notes, const QStringList& selected, int topN,
                           const std::function<QStringList(const NoteEntry&)>& tagsOf,
                           const std::function<TopicRole(const NoteEntry&)>& roleOf) {
    BoardModel m;
    if (notes.empty()) {
        m.empty = true;
        return m;
    }
    QStringList order;
    QHash<QString, explorer::EntryList> index;
    for (const explorer::Entry& n : notes) {
        QStringList seen;
        for (const QString& raw : tagsOf(*n)) {
            const QString name = raw.trimmed();
            // " a " and "a" on one note are one topic, and the note stands in it once.
            if (name.isEmpty() || seen.contains(name)) continue;
            seen << name;
            auto it = index.find(name);
            if (it == index.end()) {
                order << name;
                it = index.insert(name, {});
            }
            it->push_back(n);
        }
    }
    if (order.isEmpty()) {
        m.fallback = true;
        return m;
    }
    for (const QString& name : order) m.ranked.push_back({name, int(index.value(name).size())});
    std::stable_sort(m.ranked.begin(), m.ranked.end(), [](const RankedTopic& a, const RankedTopic& b) { return a.count > b.count; });
    const RankedTopic top = m.ranked.front();
    if (topN > 0 && int(m.ranked.size()) > topN) m.ranked.resize(std::size_t(topN));
    m.current = top.name;
    for (const QString& s : selected)
        if (index.contains(s)) {
            m.current = s;
            break;
        }
    m.topicNotes = index.value(m.current);
    std::stable_sort(m.topicNotes.begin(), m.topicNotes.end(),
                     [](const explorer::Entry& a, const explorer::Entry& b) { return a->updated() > b->updated(); });
    for (const explorer::Entry& n : m.topicNotes) m.lanes[std::size_t(roleOf(*n))].push_back(n);
    return m;
}

QString laneLabel(TopicRole role) {
    switch (role) {
    case TopicRole::task: return localized(QStringLiteral("Tasks"), QStringLiteral("任务"));
    case TopicRole::project: return localized(QStringLiteral("Projects"), QStringLiteral("项目"));
    case TopicRole::idea: return localized(QStringLiteral("Ideas"), QStringLiteral("灵感"));
    case TopicRole::diary: return localized(QStringLiteral("Diary"), QStringLiteral("日记"));
    case TopicRole::reference: return localized(QStringLiteral("Reference"), QStringLiteral("参考"));
    case TopicRole::other: break;
    }
    return localized(QStringLiteral("Other"), QStringLiteral("其他"));
}

QString laneGlyph(TopicRole role) {
    switch (role) {
    case TopicRole::task: return QStringLiteral("check_circle");
    case TopicRole::project: return QStringLiteral("work");
    case TopicRole::idea: return QStringLiteral("lightbulb");
    case TopicRole::diary: return QStringLiteral("book");
    case TopicRole::reference: return QStringLiteral("menu_book");
    case TopicRole::other: break;
    }
    return QStringLiteral("folder");
}

}  // namespace skerrow::topics
