#include "core/tags/tag_merge.h"

#include <QHash>

namespace skerrow {

QString tagDuplicateKey(const QString& tagId) {
    const QString lower = tagId.trimmed().toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        if (c == u'_' || c == u'-' || c == u'.' || c == QChar(0x00B7) || c.isSpace()) continue;
        out.append(c);
    }
    return out;
}

QList<QStringList> findDuplicateTagGroups(const QStringList& ids) {
    QList<QStringList> groups;
    QHash<QString, int> at;
    for (const QString& id : ids) {
        const QString key = tagDuplicateKey(id);
        const auto it = at.constFind(key);
        if (it == at.constEnd()) {
            at.insert(key, int(groups.size()));
            groups.append(QStringList{id});
        } else {
            groups[*it].append(id);
        }
    }
    groups.removeIf([](const QStringList& g) { return g.size() < 2; });
    return groups;
}

TagMergePlan planTagMerge(const QList<TaggedNote>& notes, const QStringList& sources, const QString& target,
                          bool deleteSources) {
    TagMergePlan plan;
    if (sources.isEmpty() || target.isEmpty()) return plan;
    for (const TaggedNote& n : notes) {
        QStringList tags = n.tags;
        bool changed = false;
        for (const QString& s : sources) {
            const qsizetype i = tags.indexOf(s);
            if (i < 0) continue;
            tags.removeAt(i);
            changed = true;
        }
        if (!changed) continue;
        if (!tags.contains(target)) tags.append(target);
        plan.changes.append({n.path, tags});
    }
    if (deleteSources)
        for (const QString& s : sources)
            if (s != target && !plan.deletions.contains(s)) plan.deletions.append(s);
    return plan;
}

int countNotesCarrying(const QList<TaggedNote>& notes, const QString& tagId) {
    int n = 0;
    for (const TaggedNote& t : notes)
        if (t.tags.contains(tagId)) ++n;
    return n;
}

int countNotesCarryingAny(const QList<TaggedNote>& notes, const QStringList& tagIds) {
    int n = 0;
    for (const TaggedNote& t : notes)
        for (const QString& id : tagIds)
            if (t.tags.contains(id)) {
                ++n;
                break;
            }
    return n;
}

}  // namespace skerrow
