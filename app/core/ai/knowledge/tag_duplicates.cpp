#include "core/ai/knowledge/tag_duplicates.h"

#include <QRegularExpression>

namespace skerrow::knowledge {

QString duplicateKey(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("[\\s_\\-./]+"));
    static const QRegularExpression brackets(QStringLiteral("[（(）)]"));
    QString key = name.toLower();
    key.remove(separators);
    key.remove(brackets);
    return key;
}

std::vector<DuplicateGroup> findDuplicateGroups(const std::vector<KnowledgeTag>& tags) {
    std::vector<DuplicateGroup> all;
    QHash<QString, size_t> at;
    for (const KnowledgeTag& t : tags) {
        const QString key = duplicateKey(t.name);
        auto it = at.find(key);
        if (it == at.end()) {
            at.insert(key, all.size());
            all.push_back({key, {t.id}});
        } else {
            all[*it].tagIds << t.id;
        }
    }
    std::vector<DuplicateGroup> out;
    for (DuplicateGroup& g : all)
        if (g.tagIds.size() >= 2) out.push_back(std::move(g));
    return out;
}

QSet<QString> duplicatePreselection(const std::vector<DuplicateGroup>& groups) {
    QSet<QString> out;
    for (const DuplicateGroup& g : groups)
        for (qsizetype i = 1; i < g.tagIds.size(); ++i) out.insert(g.tagIds[i]);
    return out;
}

QHash<QString, int> noteCountsByTagId(const std::vector<KnowledgeNote>& notes,
                                      const std::function<QString(const QString&)>& resolve) {
    QHash<QString, int> counts;
    for (const KnowledgeNote& n : notes) {
        QSet<QString> seen;
        for (const QString& entry : n.tags) {
            const QString id = resolve ? resolve(entry) : entry;
            if (!seen.contains(id)) {
                seen.insert(id);
                ++counts[id];
            }
        }
    }
    return counts;
}

}  // namespace skerrow::knowledge
