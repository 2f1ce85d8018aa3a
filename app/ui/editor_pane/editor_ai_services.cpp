#include "ui/editor_pane/editor_ai_services.h"

#include "core/ai/ai_service.h"
#include "core/ai/embedding/note_text.h"
#include "core/ai/templates/ai_template_service.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"

namespace skerrow {

namespace {

std::shared_ptr<VaultSession> openSession(const std::weak_ptr<VaultSession>& weak) {
    std::shared_ptr<VaultSession> session = weak.lock();
    return session && session->isOpen() ? session : nullptr;
}

class SessionRagSearch final : public RagSearch {
public:
    explicit SessionRagSearch(std::weak_ptr<VaultSession> session) : session_(std::move(session)) {}
    bool isAvailable() const override {
        const std::shared_ptr<VaultSession> session = openSession(session_);
        return session && session->embeddingsShared() && session->embeddings().isAvailable();
    }
    QCoro::Task<std::vector<std::pair<QString, double>>> search(QString text, int limit, double floor) override {
        std::vector<std::pair<QString, double>> out;
        const std::shared_ptr<VaultSession> session = openSession(session_);
        if (!session || !session->embeddingsShared()) co_return out;
        const std::shared_ptr<EmbeddingIndex> index = session->embeddingsShared();
        QCoro::Task<QList<emb::Hit>> searching = index->search(std::move(text), limit, floor);
        const QList<emb::Hit> hits = co_await std::move(searching);
        for (const emb::Hit& h : hits) out.emplace_back(h.id, h.score);
        co_return out;
    }

private:
    std::weak_ptr<VaultSession> session_;
};

QCoro::Task<std::optional<QString>> readSessionText(std::weak_ptr<VaultSession> weak, QString noteId) {
    const std::shared_ptr<VaultSession> session = openSession(weak);
    // Asked at the read: a password set since the search, or one remembered from opening the
    // note in this session, never lets its text out.
    if (!session || session->notes().hasNotePassword(noteId)) co_return std::nullopt;
    notes::ReadRequest request{noteId, std::nullopt};
    QCoro::Task<std::optional<json::Object>> reading = session->notes().read(std::move(request));
    const std::optional<json::Object> doc = co_await std::move(reading);
    if (!doc) co_return std::nullopt;
    co_return emb::embeddingTextOfDocument(*doc);
}

class ServiceEditorAi final : public rich::EditorAi {
public:
    explicit ServiceEditorAi(PaneVault vault) : vault_(std::move(vault)) {}
    bool isConfigured() const override { return AiService::instance().isConfigured(); }
    std::shared_ptr<AiTextStream> stream(AiRequest request) override {
        return AiService::instance().stream(std::move(request));
    }
    QCoro::Task<AiResult> complete(AiRequest request) override {
        return AiService::instance().complete(std::move(request));
    }
    AiWritingHandle requestCompletion(const QString& context, const QString& noteId,
                                      const QString& noteTitle) override {
        return AiWritingService::instance().requestCompletion(context, noteId, noteTitle);
    }
    AiWritingHandle request(AiWritingAction action, const QString& noteId, const QString& noteTitle,
                            const QString& text, const AiWritingOptions& options) override {
        AiWritingOptions withNotes = options;
        if (const std::shared_ptr<VaultSession> session = vault_.shared(); options.useRag && session) {
            withNotes.ragSearch = sessionRagSearch(session);
            withNotes.ragNotes = sessionRagNotes(session);
        }
        return AiWritingService::instance().request(action, noteId, noteTitle, text, withNotes);
    }
    AiWritingHandle requestWithHistory(AiWritingAction action, const QString& question,
                                       const std::vector<AiConversationTurn>& conversation) override {
        return AiWritingService::instance().requestWithHistory(action, question, conversation);
    }
    AiExtractionHandle extract(const QString& text, const QString& noteId, const QString& noteTitle,
                               AiExtractionType type) override {
        return AiExtractionService::instance().extract(text, noteId, noteTitle, type);
    }
    AiJobHandle generateTemplate(bool chinese, const QString& templateId, const QString& topic) override {
        return AiTemplateService::generate(chinese, templateId, topic);
    }
    // Job ids of the services never meet; each ignores the others'.
    void cancel(const QString& jobId) override {
        AiWritingService::instance().cancel(jobId);
        AiExtractionService::instance().cancel(jobId);
        AiTemplateService::cancel(jobId);
    }
    std::optional<AiTranslateLanguage> rememberedLanguage() const override {
        return AiWritingService::instance().rememberedLanguage();
    }
    void setRememberedLanguage(std::optional<AiTranslateLanguage> language) override {
        AiWritingService::instance().setRememberedLanguage(language);
    }

private:
    PaneVault vault_;
};

}  // namespace

std::shared_ptr<rich::EditorAi> serviceEditorAi(PaneVault vault) {
    return std::make_shared<ServiceEditorAi>(std::move(vault));
}

std::shared_ptr<RagSearch> sessionRagSearch(std::weak_ptr<VaultSession> session) {
    return std::make_shared<SessionRagSearch>(std::move(session));
}

RagNotes sessionRagNotes(std::weak_ptr<VaultSession> weak) {
    RagNotes out;
    out.entryOf = [weak](const QString& noteId) -> std::shared_ptr<NoteEntry> {
        const std::shared_ptr<VaultSession> session = openSession(weak);
        if (!session) return nullptr;
        const std::optional<IndexRecord> r = session->notes().record(noteId);
        if (!r || r->trashed || r->hasNp) return nullptr;
        NoteMetaOptions options;
        options.hasNp = r->hasNp;
        // No body: the text comes from the primary document only, never a list's placeholder.
        return std::make_shared<NoteEntry>(NoteId(noteId), session->vaultPath(),
                                           NoteMeta(r->title, false, NoteKind::note, std::nullopt, {}, options),
                                           QString(), std::nullopt, false);
    };
    out.readText = [weak](QString noteId) { return readSessionText(weak, std::move(noteId)); };
    return out;
}

}  // namespace skerrow
