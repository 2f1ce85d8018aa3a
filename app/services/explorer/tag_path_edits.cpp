#include "services/explorer/tag_path_edits.h"

#include "core/tags/tag_names.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"

namespace skerrow::explorer {

namespace {

QStringList partsOf(const QString& key) { return key.split(kPathSeparator); }

// A note's tags as the path operations read them: date labels dropped, untrimmed.
QStringList pathTagsOf(const NoteEntry& note, const TagNames& names) {
    QStringList out;
    for (const QString& t : entryTags(note, names))
        if (!isDateFilterLabel(t)) out << t;
    return out;
}

}  // namespace

bool acceptsPathDrop(const QString& draggedKey, const QString& rowKey) {
    return !draggedKey.isEmpty() && draggedKey != rowKey && !rowKey.startsWith(draggedKey + kPathSeparator);
}

bool acceptsNoteOnPath(const NoteEntry& note, const QString& rowKey, const TagNames& names) {
    return pathTagsOf(note, names).join(kPathSeparator) != rowKey;
}

std::optional<QStringList> renamedPath(const QStringList& tags, const QStringList& oldParts, const QStringList& newParts) {
    if (tags.size() < oldParts.size()) return std::nullopt;
    for (int i = 0; i < oldParts.size(); ++i)
        if (tags.at(i) != oldParts.at(i)) return std::nullopt;
    return newParts + tags.mid(oldParts.size());
}

QCoro::Task<void> TagPathEdits::moveNoteToPath(QString noteId, QString pathKey) {
    std::shared_ptr<VaultSession> session = engine_.session();
    const Entry note = engine_.find(noteId);
    if (!session || !note) co_return;
    const QStringList tags = partsOf(pathKey);
    notes::RecordsRequest change;
    change.keepUpdatedTime = true;
    change.changes.push_back({noteId, [tags](IndexRecord& r) { r.tags = tags; }});
    co_await session->notes().updateRecords(std::move(change));
    if (const Entry open = engine_.openEntry(noteId)) open->meta.setTags(tags, session->tagNames());
    co_await engine_.scan();
}

QCoro::Task<TagPathEdits::MoveResult> TagPathEdits::movePath(QString sourceKey, QString targetKey, int* matched) {
    if (sourceKey == targetKey) co_return MoveResult::unchanged;
    if (targetKey.startsWith(sourceKey + kPathSeparator)) co_return MoveResult::intoItself;
    const QString newKey = targetKey + kPathSeparator + partsOf(sourceKey).last();
    const int count = co_await renamePath(sourceKey, newKey);
    if (matched) *matched = count;
    co_return MoveResult::moved;
}

QCoro::Task<int> TagPathEdits::renamePath(QString oldKey, QString newKey) {
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return 0;
    const QStringList oldParts = partsOf(oldKey);
    const QStringList newParts = partsOf(newKey);
    int count = 0;
    notes::RecordsRequest changes;
    changes.keepUpdatedTime = true;
    std::vector<std::pair<QString, QStringList>> changed;
    for (const Entry& e : engine_.notes()) {
        const QStringList tags = pathTagsOf(*e, engine_.tagNames());
        const std::optional<QStringList> renamed = renamedPath(tags, oldParts, newParts);
        if (!renamed) continue;
        ++count;
        if (*renamed == entryTags(*e, engine_.tagNames())) continue;
        const QStringList next = *renamed;
        changes.changes.push_back({e->id(), [next](IndexRecord& r) { r.tags = next; }});
        changed.emplace_back(e->id(), next);
    }
    if (count == 0) co_return 0;
    std::exception_ptr failure;
    try {
        if (!changes.changes.empty()) co_await session->notes().updateRecords(std::move(changes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The list shows what is stored before the failure is told.
        try {
            co_await engine_.scan();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    for (const auto& [id, tags] : changed)
        if (const Entry open = engine_.openEntry(id)) open->meta.setTags(tags, session->tagNames());
    co_await engine_.scan();
    co_return count;
}

}  // namespace skerrow::explorer
