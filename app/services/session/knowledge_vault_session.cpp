#include "services/session/knowledge_vault_session.h"

#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("KnowledgeOrganizer");

knowledge::KnowledgeTag tagOf(const TagNode& n) { return {n.tagId, n.name, n.parents, n.isLive()}; }
}  // namespace

SessionKnowledgeVault::SessionKnowledgeVault(std::shared_ptr<VaultSession> session,
                                             std::function<void(const QString&)> reloadNote)
    : SessionAgentApiDoor(std::move(session)), reloadNote_(std::move(reloadNote)) {}

VaultSession& SessionKnowledgeVault::session() const {
    std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    return *s;
}

std::vector<knowledge::KnowledgeNote> SessionKnowledgeVault::notes() const {
    std::vector<knowledge::KnowledgeNote> out;
    for (const IndexRecord& r : session().store().records())
        if (!r.trashed) out.push_back({r.id, r.title, r.tags, r.hasNp});
    return out;
}

bool SessionKnowledgeVault::hasNotePasswordCached(const QString& noteId) const {
    return session().files().getCachedNpPassword(noteId).has_value();
}

QCoro::Task<std::optional<json::Object>> SessionKnowledgeVault::readDocument(QString noteId) {
    notes::ReadRequest request{noteId, std::nullopt};
    std::optional<json::Object> doc = co_await session().notes().read(std::move(request));
    co_return doc;
}

std::optional<QString> SessionKnowledgeVault::storedTitle(const QString& noteId) const {
    const std::optional<IndexRecord> r = session().notes().record(noteId);
    if (!r) return std::nullopt;
    return r->title;
}

QCoro::Task<bool> SessionKnowledgeVault::settleOpenNote(QString noteId) {
    std::shared_ptr<VaultSession> keep = session_.lock();
    if (!keep || !keep->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const NoteId id(noteId);
    OpenNotes& open = keep->openNotes();
    try {
        co_await keep->notes().settle(id);
        if (open.isOpen(id) && open.isDirty(id))
            if (std::shared_ptr<NoteEntry> entry = open.entry(id)) co_await keep->notes().saveEntryMetadata(entry);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Saving the open note %1 failed: %2").arg(noteId, errorText(e)));
    }
    co_return !(open.isOpen(id) && open.isDirty(id));
}

QCoro::Task<void> SessionKnowledgeVault::writeDocument(QString noteId, json::Object document) {
    std::shared_ptr<VaultSession> keep = session_.lock();
    if (!keep || !keep->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    notes::WriteDocumentRequest request{noteId, std::move(document)};
    co_await keep->notes().writeDocument(std::move(request));
    if (keep->isOpen()) afterWrite(*keep, noteId);
}

void SessionKnowledgeVault::afterWrite(VaultSession& session, const QString& noteId) {
    const NoteId id(noteId);
    try {
        if (std::shared_ptr<NoteEntry> entry = session.openNotes().entry(id)) {
            session.noteService().deleteDraft(*entry);
        } else {
            NoteEntry closed(id, session.vaultPath(), NoteMeta(QString(), false, NoteKind::note, std::nullopt, {}), QString());
            session.noteService().deleteDraft(closed);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Draft of %1 not deleted: %2").arg(noteId, errorText(e)));
    }
    if (reloadNote_ && session.openNotes().isOpen(id)) reloadNote_(noteId);
}

QCoro::Task<knowledge::DocumentWritesResult> SessionKnowledgeVault::writeDocuments(std::vector<knowledge::DocumentWrite> writes) {
    std::shared_ptr<VaultSession> keep = session_.lock();
    if (!keep || !keep->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    knowledge::DocumentWritesResult out;
    std::vector<notes::WriteDocumentRequest> requests;
    OpenNotes& open = keep->openNotes();
    for (knowledge::DocumentWrite& w : writes) {
        // Typed into since its document was read: the edit wins, the change waits for a rescan.
        const NoteId id(w.noteId);
        if (open.isOpen(id) && open.isDirty(id)) {
            out.skipped << w.noteId;
            continue;
        }
        requests.push_back({w.noteId, std::move(w.document)});
    }
    notes::WriteDocumentsResult result = co_await keep->notes().writeDocuments(std::move(requests));
    out.written = result.written;
    out.error = result.error;
    if (result.error) log::error(kTag, QStringLiteral("Batched write stopped: %1").arg(*result.error));
    if (keep->isOpen())
        for (const QString& id : std::as_const(out.written)) afterWrite(*keep, id);
    co_return out;
}

std::vector<knowledge::KnowledgeTag> SessionKnowledgeVault::liveTags() const {
    std::vector<knowledge::KnowledgeTag> out;
    for (const TagNode& n : session().tags().allTags())
        if (n.isLive()) out.push_back(tagOf(n));
    return out;
}

std::optional<knowledge::KnowledgeTag> SessionKnowledgeVault::tag(const QString& tagId) const {
    const std::optional<TagNode> n = session().tags().getTag(tagId);
    if (!n) return std::nullopt;
    return tagOf(*n);
}

QString SessionKnowledgeVault::resolveTagId(const QString& reference) const {
    TagServiceV2& tags = session().tags();
    if (tags.getTag(reference)) return reference;
    return tags.findTagId(reference).value_or(reference);
}

QString SessionKnowledgeVault::tagName(const QString& tagId) const {
    const std::optional<TagNode> n = session().tags().getTag(tagId);
    return n && n->isLive() && !n->name.isEmpty() ? n->name : tagId;
}

QString SessionKnowledgeVault::ensureTag(const QString& name) { return session().tags().ensureTagSync(name); }

QCoro::Task<void> SessionKnowledgeVault::createTag(QString tagId, QString name, QStringList parents) {
    co_await session().tags().createTag(std::move(name), std::move(tagId), std::move(parents));
}

QCoro::Task<void> SessionKnowledgeVault::removeParent(QString tagId, QString parentId) {
    co_await session().tags().removeParent(std::move(tagId), std::move(parentId));
}

QCoro::Task<void> SessionKnowledgeVault::addParent(QString tagId, QString parentId) {
    co_await session().tags().addParent(std::move(tagId), std::move(parentId));
}

QCoro::Task<void> SessionKnowledgeVault::permanentlyDeleteTag(QString tagId) {
    co_await session().tags().permanentlyDeleteTag(std::move(tagId));
}

QCoro::Task<void> SessionKnowledgeVault::deleteTag(QString tagId) {
    co_await session().tags().deleteTag(std::move(tagId), true);
}

json::Object SessionKnowledgeVault::style(const QString& tagId) const { return session().tags().getStyle(tagId).toJson(); }

QCoro::Task<void> SessionKnowledgeVault::setStyle(QString tagId, json::Object style) {
    co_await session().tags().setStyle(std::move(tagId), TagStyle::fromJson(style));
}

}  // namespace skerrow
