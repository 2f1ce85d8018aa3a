// The pane's chat engine hooks into its vault. Every hook reads the session at its call and
// gives nothing once the vault closed; note text goes out only as the pane's AI guard allows.

#include "ui/editor_pane/pane_ai.h"

#include "core/tags/tag_service_v2.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

#include "utils/owned_coroutine.h"

namespace skerrow {

void PaneAi::bindChatEngineHooks() {
    AiChatHooks& h = chat_->hooks;
    PaneState* st = &state_;
    AiChatController* chat = chat_.get();
    h.isShownInOverlay = [chat] { return AiChatOverlayManager::instance().activeController() == chat; };
    // The vault's notes by their index records: titles (a note with its own password flagged),
    // no bodies: the pane holds no list of note texts, and retrieval reads the documents itself.
    h.getNotesMap = [st] {
        QList<std::shared_ptr<NoteEntry>> out;
        VaultSession* s = st->vault.session();
        if (!s) return out;
        for (const IndexRecord& r : s->store().records()) {
            if (r.trashed) continue;
            NoteMetaOptions options;
            options.hasNp = r.hasNp;
            out.append(std::make_shared<NoteEntry>(NoteId(r.id), s->vaultPath(),
                                                   NoteMeta(r.title, false, NoteKind::note, std::nullopt, {}, options),
                                                   QString(), std::nullopt, r.hasNp));
        }
        return out;
    };
    h.getRagSearch = [st]() -> std::shared_ptr<RagSearch> {
        VaultSession* s = st->vault.session();
        return s ? sessionRagSearch(s->weak_from_this()) : nullptr;
    };
    h.getRagNotes = [st] {
        VaultSession* s = st->vault.session();
        return s ? sessionRagNotes(s->weak_from_this()) : RagNotes();
    };
    h.getRelatedNotes = ownedCoroutine([st]() -> QCoro::Task<QList<QPair<QString, double>>> {
        QList<QPair<QString, double>> out;
        VaultSession* s = st->vault.session();
        const QString id = st->noteId().toString();
        if (!s || id.isEmpty() || !s->embeddingsShared()) co_return out;
        const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
        QCoro::Task<std::optional<std::vector<RelatedNote>>> finding = index->findRelated(id);
        const std::optional<std::vector<RelatedNote>> related = co_await std::move(finding);
        if (related)
            for (const RelatedNote& r : *related) out.append({r.noteId, r.score});
        co_return out;
    });
    h.getTagRecommendations = ownedCoroutine(
        [st](QString content, QStringList tags, QString noteId, QString title) -> QCoro::Task<QList<TagRecommendation>> {
            VaultSession* s = st->vault.session();
            if (!s || !paneNoteMayReachAi(*st)) co_return QList<TagRecommendation>();
            const std::shared_ptr<VaultSession> held = s->shared_from_this();
            QCoro::Task<QList<TagRecommendation>> asking = held->tags().getRecommendations(content, tags, noteId, title);
            co_return co_await std::move(asking);
        });
}

}  // namespace skerrow
