// The AI door's notes, reminders and search by meaning over the vault session (the organizer's
// part is in knowledge_vault_session.cpp).

#include "services/session/knowledge_vault_session.h"

#include "core/ai/embedding/note_text.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_params.h"
#include "services/notes/file_service.h"
#include "services/reminders/reminder_store.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow {

namespace {
AppError noteNotFound(const QString& noteId) { return AppError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId); }
// A note id the vault lists, with its stored document; false for text that is not a note id.
bool listedWithDocument(VaultSession& s, const QString& noteId) {
    const std::optional<IndexRecord> r = NoteId::tryFrom(noteId) ? s.notes().record(noteId) : std::nullopt;
    return r && !r->trashed && s.notes().exists(noteId);
}

}  // namespace

std::shared_ptr<VaultSession> SessionKnowledgeVault::keepReadable(const QString& noteId) const {
    std::shared_ptr<VaultSession> s = keepOpen();
    // An id from outside the vault (a path, a planted name) never reaches the store.
    if (!NoteId::tryFrom(noteId)) throw noteNotFound(noteId);
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    if (!listedWithDocument(*s, noteId)) throw noteNotFound(noteId);
    if (r->hasNp && !s->files().getCachedNpPassword(noteId))
        throw StateError(ErrorCode::notePasswordRequired, QStringLiteral("Note is locked: ") + noteId);
    return s;
}

bool SessionKnowledgeVault::hasOwnPassword(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return true;
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    return r && r->hasNp;
}

std::optional<qint64> SessionKnowledgeVault::noteUpdatedAt(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    if (!r || r->trashed) return std::nullopt;
    return r->updated;
}

QCoro::Task<QString> SessionKnowledgeVault::createNote(AiNewNote note) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    notes::CreateRequest request;
    request.title = note.title;
    request.markdown = note.markdown;
    request.tagNames = note.tagNames;
    request.dialect = markdown::Dialect::agent;
    const notes::CreateResult created = co_await s->notes().create(std::move(request));
    QString id = created.noteId;
    co_return id;
}

QCoro::Task<void> SessionKnowledgeVault::trashNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    const std::optional<IndexRecord> r = NoteId::tryFrom(noteId) ? s->notes().record(noteId) : std::nullopt;
    if (!r || r->trashed) throw noteNotFound(noteId);
    co_await s->notes().trash(std::move(noteId));
}

QCoro::Task<std::optional<QString>> SessionKnowledgeVault::noteText(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!listedWithDocument(*s, noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> keep = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    const std::optional<json::Object> doc = co_await keep->notes().read(read);
    if (!doc) {
        QString plain = co_await keep->notes().readPlain(read);
        co_return plain;
    }
    co_return emb::embeddingTextOfDocument(*doc).value_or(QString());
}

// One read and one write of the document through the catalogue: the other assignments stay as
// stored, and the list keeps the order the edit gave it. An open editor follows the write from
// the session's announcement; its draft is left alone (it may hold typing not saved yet).
QCoro::Task<QStringList> SessionKnowledgeVault::editNoteTags(QString noteId, TagEdit edit) {
    const std::shared_ptr<VaultSession> s = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await s->notes().read(read);
    if (!doc) throw noteNotFound(noteId);
    if (!(*doc)["tags"].is_object()) (*doc)["tags"] = json::Object();
    json::Object& tags = (*doc)["tags"].as_object();
    json::Array assignments;
    if (const json::Array* stored = json::optArray(tags, "assignments"); stored && !stored->empty())
        assignments = *stored;
    else if (const json::Array* ids = json::optArray(tags, "tag_ids"))
        for (const json::Value& id : *ids)
            if (id.is_string() && !id.as_string().empty())
                assignments.push_back(json::Object{{"tag_id", id}, {"kind", "static"}, {"source", "user"},
                                                   {"confirmed", true}, {"created_at", Clock::current().nowMs()}});
    if (edit(assignments)) {
        tags["assignments"] = assignments;
        notes::WriteDocumentRequest write;
        write.noteId = noteId;
        write.document = std::move(*doc);
        co_await s->notes().writeDocument(std::move(write));
    }
    QStringList out;
    for (const json::Value& a : assignments)
        if (a.is_object() && json::stringOr(a.as_object(), "kind", QStringLiteral("static")) == QLatin1String("static"))
            out << json::stringOr(a.as_object(), "tag_id", QString());
    out.removeAll(QString());
    co_return out;
}

QCoro::Task<std::optional<json::Object>> SessionKnowledgeVault::noteDocument(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!listedWithDocument(*s, noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> keep = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await keep->notes().read(read);
    co_return doc;
}

QCoro::Task<std::optional<json::Array>> SessionKnowledgeVault::editNoteDecorations(QString noteId, DecorationEdit edit) {
    if (!listedWithDocument(*keepOpen(), noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> s = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await s->notes().read(read);
    if (!doc) co_return std::nullopt;
    json::Array list;
    if (const json::Object* meta = json::optObject(*doc, "meta"))
        if (const json::Array* stored = json::optArray(*meta, "decorations")) list = *stored;
    auto editing = edit(list);
    std::optional<json::Array> written = co_await std::move(editing);
    if (!written) co_return list;
    if (!s->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    if (!(*doc)["meta"].is_object()) (*doc)["meta"] = json::Object();
    json::Object& meta = (*doc)["meta"].as_object();
    if (written->empty())
        meta.erase("decorations");
    else
        meta["decorations"] = *written;
    notes::WriteDocumentRequest write;
    write.noteId = noteId;
    write.document = std::move(*doc);
    co_await s->notes().writeDocument(std::move(write));
    co_return written;
}

bool SessionKnowledgeVault::remindersReady() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() && s->reminders().isReady();
}

QList<StandaloneReminder> SessionKnowledgeVault::reminders() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return s->reminders().listAll();
}

std::optional<StandaloneReminder> SessionKnowledgeVault::reminder(const QString& id) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    return s->reminders().get(id);
}

QCoro::Task<void> SessionKnowledgeVault::createReminder(StandaloneReminder reminder) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().create(std::move(reminder));
}

QCoro::Task<void> SessionKnowledgeVault::updateReminder(StandaloneReminder reminder) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().update(std::move(reminder));
}

QCoro::Task<void> SessionKnowledgeVault::removeReminder(QString id) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().remove(std::move(id));
}

QCoro::Task<std::optional<std::vector<RelatedNote>>> SessionKnowledgeVault::relatedNotes(QString noteId, int limit) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return std::nullopt;
    const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
    if (!index || !index->isAvailable()) co_return std::nullopt;
    co_await index->loaded();
    std::vector<RelatedNote> out;
    for (const emb::Hit& h : index->service().findRelated(noteId, limit)) out.push_back(RelatedNote{h.id, h.score});
    co_return out;
}

QCoro::Task<std::optional<std::vector<AiMeaningHit>>> SessionKnowledgeVault::searchByMeaning(QString text, int limit,
                                                                                            double floor) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return std::nullopt;
    const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
    if (!index || !index->isAvailable()) co_return std::nullopt;
    QCoro::Task<QList<emb::Hit>> searching = index->search(std::move(text), limit, floor);
    const QList<emb::Hit> hits = co_await std::move(searching);
    std::vector<AiMeaningHit> out;
    for (const emb::Hit& h : hits) out.emplace_back(h.id, h.score);
    co_return out;
}

// The chat and the editor's actions

QString SessionKnowledgeVault::vaultPath() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() ? s->vaultPath() : QString();
}

// A note whose password is remembered this session is still locked here: its text never reaches
// a prompt, as in every other answer of this door that lists notes.
std::vector<AiNoteDigest> SessionKnowledgeVault::noteDigests(qsizetype budget, int excerptChars) const {
    std::vector<AiNoteDigest> out;
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return out;
    const DerivedService& derived = s->derived();
    qsizetype total = 0;
    for (const IndexRecord& r : s->store().records()) {
        if (r.trashed) continue;
        const bool locked = r.hasNp || s->notes().hasNotePassword(r.id);
        QString excerpt;
        if (!locked && total <= budget)
            if (const SearchIndexEntry* e = derived.getSearchEntry(r.id)) excerpt = e->plainText().left(excerptChars);
        total += (r.title.isEmpty() ? 10 : r.title.size()) + excerpt.size();
        out.push_back(AiNoteDigest{r.id, r.title, std::move(excerpt), locked});
    }
    return out;
}

std::vector<AiNoteReminder> SessionKnowledgeVault::noteReminders() const {
    std::vector<AiNoteReminder> out;
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return out;
    for (const IndexRecord& r : s->store().records()) {
        if (r.trashed || r.hasNp || s->notes().hasNotePassword(r.id) || !r.remindAtMs() || r.remindFiredMs()) continue;
        out.push_back(AiNoteReminder{r.id, r.title, *r.remindAtMs()});
    }
    return out;
}

bool SessionKnowledgeVault::meaningSearchAvailable() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() && s->embeddingsShared() && s->embeddingsShared()->isAvailable();
}

QCoro::Task<QList<TagRecommendation>> SessionKnowledgeVault::tagRecommendations(QString content, QStringList tagIds,
                                                                                QString noteId, QString title) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return QList<TagRecommendation>();
    QCoro::Task<QList<TagRecommendation>> asking =
        s->tags().getRecommendations(std::move(content), std::move(tagIds), std::move(noteId), std::move(title));
    co_return co_await std::move(asking);
}

void SessionKnowledgeVault::rejectTagSuggestion(const QString& noteId, const QString& tagId) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (s && s->isOpen()) s->tags().rejectSuggestion(noteId, tagId);
}

const DerivedService* SessionKnowledgeVault::derivedIndex() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() ? &s->derived() : nullptr;
}

std::shared_ptr<VaultSession> SessionKnowledgeVault::keepTag(const QString& tagId) const {
    std::shared_ptr<VaultSession> s = keepOpen();
    // A style stored for a tag the vault does not know would outlive every tag list.
    if (tagId.isEmpty() || !s->tags().getTag(tagId)) throw AppError(ErrorCode::notFound, QStringLiteral("Tag not found: ") + tagId);
    return s;
}

std::optional<json::Object> SessionKnowledgeVault::ownTagStyle(const QString& tagId) const {
    const std::shared_ptr<VaultSession> s = keepTag(tagId);
    if (const TagStyle* own = s->tags().tagStyles().find(tagId)) return own->toJson();
    return std::nullopt;
}

QCoro::Task<void> SessionKnowledgeVault::restyleTag(QString tagId, json::Object params) {
    const std::shared_ptr<VaultSession> s = keepTag(tagId);
    TagStyle next = styleWithParams(params, s->tags().getStyle(tagId));
    co_await s->tags().setStyle(std::move(tagId), std::move(next));
}

QCoro::Task<void> SessionKnowledgeVault::putTagStyle(QString tagId, std::optional<json::Object> style) {
    const std::shared_ptr<VaultSession> s = keepTag(tagId);
    if (style)
        co_await s->tags().setStyle(std::move(tagId), TagStyle::fromJson(*style));
    else
        co_await s->tags().clearStyle(std::move(tagId));
}

json::Object SessionKnowledgeVault::tagInference() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() ? s->tags().graph().exportInferenceCache() : json::Object();
}

}  // namespace skerrow
