#include "core/actions/builtin/session_action_vault.h"

#include "core/actions/builtin/action_vault.h"
#include "core/ai/embedding/note_text.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_params.h"
#include "services/explorer/search_controller.h"
#include "services/notes/file_service.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/export_hooks.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"

namespace skerrow {

namespace {

// The actions' search by meaning over the session's embedding index; gone with the session.
class ActionSemanticSearch final : public explorer::EmbeddingSearch {
public:
    explicit ActionSemanticSearch(std::weak_ptr<EmbeddingIndex> index) : index_(std::move(index)) {}
    bool isAvailable() const override {
        const std::shared_ptr<EmbeddingIndex> index = index_.lock();
        return index && index->isAvailable();
    }
    QCoro::Task<std::vector<explorer::SemanticHit>> search(QString text, int limit, double floor) override {
        const std::shared_ptr<EmbeddingIndex> index = index_.lock();
        std::vector<explorer::SemanticHit> out;
        if (!index) co_return out;
        QCoro::Task<QList<emb::Hit>> searching = index->search(std::move(text), limit, floor);
        const QList<emb::Hit> hits = co_await std::move(searching);
        for (const emb::Hit& h : hits) out.emplace_back(h.id, h.score);
        co_return out;
    }

private:
    std::weak_ptr<EmbeddingIndex> index_;
};

}  // namespace

std::shared_ptr<const ActionVault> actionVaultFor(std::weak_ptr<VaultSession> session) {
    auto vault = std::make_shared<ActionVault>();
    if (const std::shared_ptr<VaultSession> open = session.lock()) vault->vaultPath = open->vaultPath();
    vault->derived = [session]() -> const DerivedService* {
        const std::shared_ptr<VaultSession> s = session.lock();
        return s && s->isOpen() ? &s->derived() : nullptr;
    };
    vault->hasOwnPassword = [session](const QString& noteId) {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s) return true;  // nothing of a vault gone is answered
        const std::optional<IndexRecord> r = s->notes().record(noteId);
        return r && r->hasNp;
    };
    vault->tags = [session] {
        QList<ActionTagInfo> out;
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) return out;
        for (const TagNode& t : s->tags().allTags()) out.append(ActionTagInfo{t.tagId, t.name, t.parents});
        return out;
    };
    vault->createNote = ownedCoroutine([session](ActionNewNote note) -> QCoro::Task<QString> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        notes::CreateRequest request;
        request.title = note.title;
        request.markdown = note.markdown;
        request.tagNames = note.tagNames;
        request.dialect = markdown::Dialect::agent;
        const notes::CreateResult created = co_await s->notes().create(std::move(request));
        QString id = created.noteId;
        co_return id;
    });
    vault->noteUpdatedAt = [session](const QString& noteId) -> std::optional<qint64> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) return std::nullopt;
        const std::optional<IndexRecord> r = s->notes().record(noteId);
        if (!r || r->trashed) return std::nullopt;
        return r->updated;
    };
    vault->trashNote = ownedCoroutine([session](QString noteId) -> QCoro::Task<void> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        co_await s->notes().trash(std::move(noteId));
    });
    vault->ensureTag = [session](const QString& name) {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        return s->tags().ensureTagSync(name);
    };
    vault->tagName = [](const QString& tagId) { return tagServiceNames().displayName(tagId); };
    // One read and one write of the document through the catalogue: the other assignments stay
    // as stored, and the list keeps the order the edit gave it.
    vault->editNoteTags = ownedCoroutine([session](QString noteId, ActionVault::TagEdit edit) -> QCoro::Task<QStringList> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        notes::ReadRequest read;
        read.noteId = noteId;
        if (!s->notes().exists(noteId)) throw AppError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
        std::optional<json::Object> doc = co_await s->notes().read(read);
        if (!doc) throw AppError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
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
    });
    vault->ownTagStyle = [session](const QString& tagId) -> std::optional<json::Object> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        if (const TagStyle* own = s->tags().tagStyles().find(tagId)) return own->toJson();
        return std::nullopt;
    };
    vault->restyleTag = ownedCoroutine([session](QString tagId, json::Object params) -> QCoro::Task<void> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        TagStyle next = styleWithParams(params, s->tags().getStyle(tagId));
        co_await s->tags().setStyle(std::move(tagId), std::move(next));
    });
    vault->putTagStyle = ownedCoroutine([session](QString tagId, std::optional<json::Object> style) -> QCoro::Task<void> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        if (style)
            co_await s->tags().setStyle(std::move(tagId), TagStyle::fromJson(*style));
        else
            co_await s->tags().clearStyle(std::move(tagId));
    });
    vault->materialIcons = [] { return TagIcon::availableIcons(); };
    vault->tagInference = [session] {
        const std::shared_ptr<VaultSession> s = session.lock();
        return s && s->isOpen() ? s->tags().graph().exportInferenceCache() : json::Object();
    };
    vault->noteText = ownedCoroutine([session](QString noteId) -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen()) throw AppError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        if (!s->notes().exists(noteId)) co_return std::nullopt;
        notes::ReadRequest read;
        read.noteId = noteId;
        const std::optional<json::Object> doc = co_await s->notes().read(read);
        if (!doc) {
            QString plain = co_await s->notes().readPlain(read);
            co_return plain;
        }
        co_return emb::embeddingTextOfDocument(*doc).value_or(QString());
    });
    vault->relatedNotes = ownedCoroutine(
        [session](QString noteId, int limit) -> QCoro::Task<std::optional<std::vector<RelatedNote>>> {
            const std::shared_ptr<VaultSession> s = session.lock();
            if (!s || !s->isOpen()) co_return std::nullopt;
            const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
            if (!index || !index->isAvailable()) co_return std::nullopt;
            co_await index->loaded();
            std::vector<RelatedNote> out;
            for (const emb::Hit& h : index->service().findRelated(noteId, limit)) out.push_back(RelatedNote{h.id, h.score});
            co_return out;
        });
    vault->semanticSearch = [session]() -> std::shared_ptr<explorer::EmbeddingSearch> {
        const std::shared_ptr<VaultSession> s = session.lock();
        if (!s || !s->isOpen() || !s->embeddingsShared()) return nullptr;
        return std::make_shared<ActionSemanticSearch>(s->embeddingsShared());
    };
    vault->exportFolder = [] { return tabs::downloadsFolder(); };
    return vault;
}

}  // namespace skerrow
