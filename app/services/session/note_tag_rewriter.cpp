#include "services/session/note_tag_rewriter.h"

#include "core/tags/tag_names.h"
#include "services/session/note_catalogue.h"
#include "services/store/index_record.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

bool carries(const NoteEntry& note, const QString& tagId, const TagNames& names) {
    if (note.meta.legacyTags().contains(tagId) || note.tags(names).contains(tagId)) return true;
    if (!note.meta.tagsV2) return false;
    for (const auto& a : note.meta.tagsV2->assignments)
        if (a.tagId == tagId) return true;
    return false;
}

QStringList renamed(QStringList tags, const QString& oldId, const QString& newId) {
    const int at = int(tags.indexOf(oldId));
    if (at < 0) return tags;
    tags.removeAll(newId);
    tags.removeAll(oldId);
    tags.insert(std::min(at, int(tags.size())), newId);
    return tags;
}

// Changes a note's tags in memory without going through the name resolution of
// NoteMeta::setTags, which could create tags for ids.
void rewriteInMemory(NoteEntry& note, TagNames& names, const std::function<QStringList(QStringList)>& onList,
                     const std::function<void(NoteTags&)>& onAssignments) {
    if (note.meta.tagsV2) onAssignments(*note.meta.tagsV2);
    std::optional<NoteTags> v2 = note.meta.tagsV2;
    note.meta.tagsV2.reset();  // the legacy list alone, no resolution
    note.meta.setTags(onList(note.meta.legacyTags()), names);
    note.meta.tagsV2 = std::move(v2);
    note.dirty = true;
    note.notifyListeners();
}

}  // namespace

void adoptIndexTags(NoteMeta& meta, const std::optional<IndexRecord>& record, TagNames& names) {
    if (!record) return;
    if (meta.tags(names) != record->tags) meta.setTags(record->tags, names);
}

QCoro::Task<TagRemovalResult> NoteTagRewriter::removeTagFromNotes(QString tagId, QList<NoteEntry*> notes) {
    QList<NoteEntry*> affected;
    for (NoteEntry* n : notes)
        if (n && carries(*n, tagId, notes_.tagNames())) affected.push_back(n);
    if (affected.isEmpty()) co_return TagRemovalResult{0, 0};
    notes::RecordsRequest request;
    request.keepUpdatedTime = true;
    for (NoteEntry* n : affected)
        request.changes.push_back({n->id(), [tagId](IndexRecord& r) { r.tags.removeAll(tagId); }});
    try {
        co_await notes_.updateRecords(std::move(request));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("TagRemove"), QStringLiteral("Failed to remove tag from notes: %1").arg(errorText(e)));
        co_return TagRemovalResult{0, int(affected.size())};
    }
    for (NoteEntry* n : affected)
        rewriteInMemory(
            *n, notes_.tagNames(),
            [&](QStringList tags) {
                tags.removeAll(tagId);
                return tags;
            },
            [&](NoteTags& t) { t.removeTag(tagId); });
    co_return TagRemovalResult{int(affected.size()), 0};
}

QCoro::Task<TagRenameInNotesResult> NoteTagRewriter::renameTagInNotes(QString oldId, QString newId, QList<NoteEntry*> notes) {
    QList<NoteEntry*> affected;
    for (NoteEntry* n : notes)
        if (n && carries(*n, oldId, notes_.tagNames())) affected.push_back(n);
    if (affected.isEmpty() || oldId == newId) co_return TagRenameInNotesResult{};
    notes::RecordsRequest request;
    request.keepUpdatedTime = true;
    for (NoteEntry* n : affected)
        request.changes.push_back(
            {n->id(), [oldId, newId](IndexRecord& r) { r.tags = renamed(r.tags, oldId, newId); }});
    try {
        co_await notes_.updateRecords(std::move(request));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("TagRename"), QStringLiteral("Failed to rename tag in notes: %1").arg(errorText(e)));
        co_return TagRenameInNotesResult{0, int(affected.size()), errorText(e)};
    }
    for (NoteEntry* n : affected)
        rewriteInMemory(
            *n, notes_.tagNames(), [&](const QStringList& tags) { return renamed(tags, oldId, newId); },
            [&](NoteTags& t) {
                // One assignment of the new id, made by the user, where the old one stood.
                int at = -1;
                for (int i = 0; i < t.assignments.size(); ++i)
                    if (t.assignments[i].tagId == oldId) {
                        at = i;
                        break;
                    }
                t.assignments.removeIf([&](const TagAssignment& a) { return a.tagId == oldId || a.tagId == newId; });
                if (at < 0) at = int(t.assignments.size());
                t.assignments.insert(std::min(at, int(t.assignments.size())), TagAssignment::userStatic(newId));
            });
    co_return TagRenameInNotesResult{int(affected.size()), 0, {}};
}

QCoro::Task<void> NoteTagRewriter::setNoteTags(QList<std::pair<NoteEntry*, QStringList>> changes) {
    changes.removeIf([](const std::pair<NoteEntry*, QStringList>& c) { return !c.first; });
    if (changes.isEmpty()) co_return;
    notes::RecordsRequest request;
    request.keepUpdatedTime = true;
    for (const auto& [note, tags] : changes) {
        const QStringList list = tags;
        request.changes.push_back({note->id(), [list](IndexRecord& r) { r.tags = list; }});
    }
    co_await notes_.updateRecords(std::move(request));
    for (const auto& [note, tags] : changes) {
        const QStringList list = tags;
        rewriteInMemory(
            *note, notes_.tagNames(), [&list](const QStringList&) { return list; },
            [&list](NoteTags& t) {
                t.assignments.removeIf([&list](const TagAssignment& a) { return !list.contains(a.tagId); });
                for (const QString& id : list) {
                    bool has = false;
                    for (const TagAssignment& a : t.assignments) has = has || a.tagId == id;
                    if (!has) t.assignments.push_back(TagAssignment::userStatic(id));
                }
            });
    }
}

}  // namespace skerrow
