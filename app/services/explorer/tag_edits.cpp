#include "services/explorer/tag_edits.h"

#include "core/tags/tag_graph.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"

#include <algorithm>

namespace skerrow::explorer {

bool acceptsNoteDrop(const NoteEntry& note, const QString& tagName, bool untaggedRow, const TagNames& names) {
    return !untaggedRow && !tagName.trimmed().isEmpty() && !treeTagsOf(note, names).contains(tagName.trimmed());
}

bool acceptsTagDrop(const TagGraph& graph, const QString& draggedId, const QString& rowId) {
    if (draggedId == rowId || !graph.node(draggedId)) return false;
    return !graph.getEffectiveAncestors(rowId).contains(draggedId);
}

std::optional<QStringList> reorderedSiblings(const TagGraph& graph, const QString& draggedId, const QString& rowId,
                                             bool above) {
    const std::optional<QString> parent = graph.getEffectiveParent(draggedId);
    if (parent != graph.getEffectiveParent(rowId)) return std::nullopt;
    QStringList siblings = parent ? graph.getEffectiveChildren(*parent) : graph.getRoots();
    auto orderOf = [&graph](const QString& id) {
        const TagNode* n = graph.node(id);
        return n ? n->sortOrder.value_or(0) : 0;
    };
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](const QString& a, const QString& b) { return orderOf(a) < orderOf(b); });
    siblings.removeAll(draggedId);
    const qsizetype at = siblings.indexOf(rowId);
    if (at < 0) return std::nullopt;
    siblings.insert(above ? at : at + 1, draggedId);
    return siblings;
}

QCoro::Task<void> TagEdits::rescan() { co_await engine_.scan(); }

QCoro::Task<void> TagEdits::addTagToNote(QString noteId, QString tagName) {
    std::shared_ptr<VaultSession> session = engine_.session();
    const Entry note = engine_.find(noteId);
    if (!session || !note) co_return;
    const QString name = tagName.trimmed();
    QStringList tags = treeTagsOf(*note, session->tagNames());
    if (name.isEmpty() || tags.contains(name)) co_return;
    tags << name;
    notes::RecordsRequest change;
    change.keepUpdatedTime = true;
    change.changes.push_back({noteId, [tags](IndexRecord& r) { r.tags = tags; }});
    // Tag changes keep the note's updated time.
    co_await session->notes().updateRecords(std::move(change));
    if (const Entry open = engine_.openEntry(noteId)) open->meta.setTags(tags, session->tagNames());
    co_await rescan();
}

QCoro::Task<bool> TagEdits::reorder(QString draggedId, QString rowId, bool above) {
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return false;
    const std::optional<QStringList> order = reorderedSiblings(session->tags().graph(), draggedId, rowId, above);
    if (!order) co_return false;
    co_await session->tags().reorderSiblings(*order);
    co_await rescan();
    co_return true;
}

QCoro::Task<bool> TagEdits::nest(QString childId, QString parentId) {
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return false;
    TagServiceV2& tags = session->tags();
    const TagNode* child = tags.graph().node(childId);
    if (!child || !tags.graph().node(parentId) || !acceptsTagDrop(tags.graph(), childId, parentId)) co_return false;
    // Refused before anything changes when the new parent is below the tag through another path.
    if (tags.graph().getDescendants(childId).contains(parentId)) co_return false;
    const QStringList parents = child->parents;
    tags.beginBatch();
    std::exception_ptr failure;
    try {
        for (const QString& p : parents)
            if (p != parentId) co_await tags.removeParent(childId, p);
        if (!parents.contains(parentId)) co_await tags.addParent(childId, parentId);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await tags.endBatch();  // one write of the graph
    if (failure) std::rethrow_exception(failure);
    co_await rescan();
    co_return true;
}

QCoro::Task<bool> TagEdits::makeRoot(QString tagId) {
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return false;
    TagServiceV2& tags = session->tags();
    const TagNode* node = tags.graph().node(tagId);
    if (!node) co_return false;
    const QStringList parents = node->parents;
    tags.beginBatch();
    for (const QString& p : parents) co_await tags.removeParent(tagId, p);
    co_await tags.endBatch();
    co_await rescan();
    co_return true;
}

}  // namespace skerrow::explorer
