#pragma once

// The session's search by meaning for tests: notes embedded through the AI service's embedding
// provider (the stand-in's deterministic "/v1/embeddings", where notes sharing words lie
// close) and ranked by cosine; and the retrieval's reader of a test vault's notes over its
// session's note door.

#include "core/ai/ai_service.h"
#include "core/ai/embedding/vector_math.h"
#include "core/ai/rag/rag_service.h"
#include "services/explorer/search_controller.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"

#include <QSet>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace skerrow::test {

class StandinEmbeddingSearch final : public explorer::EmbeddingSearch {
public:
    // Each note as (id, the text embedded for it).
    QCoro::Task<void> index(std::vector<std::pair<QString, QString>> notes) {
        AiEmbedRequest request;
        for (const auto& n : notes) request.input << n.second;
        request.model = AiService::instance().embeddingModel();
        QCoro::Task<std::optional<AiEmbedResult>> embedding = AiService::instance().embed(std::move(request));
        const std::optional<AiEmbedResult> result = co_await std::move(embedding);
        if (!result) throw AiProviderException(QStringLiteral("no embedding provider"));
        for (std::size_t i = 0; i < notes.size(); ++i) rows_.emplace_back(notes[i].first, floats(result->vectors[i]));
    }

    bool isAvailable() const override { return AiService::instance().supportsEmbedding() && !rows_.empty(); }

    QCoro::Task<std::vector<explorer::SemanticHit>> search(QString text, int limit, double floor) override {
        ++searches;
        AiEmbedRequest request;
        request.input << text;
        request.model = AiService::instance().embeddingModel();
        QCoro::Task<std::optional<AiEmbedResult>> embedding = AiService::instance().embed(std::move(request));
        const std::optional<AiEmbedResult> result = co_await std::move(embedding);
        if (!result) throw AiProviderException(QStringLiteral("no embedding provider"));
        const std::vector<float> query = floats(result->vectors.front());
        std::vector<explorer::SemanticHit> hits;
        for (const auto& [id, v] : rows_) {
            const double score = emb::cosine(query.data(), v.data(), int(std::min(query.size(), v.size())));
            if (score >= floor) hits.emplace_back(id, score);
        }
        std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (int(hits.size()) > limit) hits.resize(std::size_t(limit));
        co_return hits;
    }

    int searches = 0;

private:
    static std::vector<float> floats(const std::vector<double>& v) { return {v.begin(), v.end()}; }
    std::vector<std::pair<QString, std::vector<float>>> rows_;
};

namespace detail {

// The text, code and LaTeX of the primary document's blocks in root order, one a line.
inline QString ragBlockTexts(const json::Object& document) {
    QString out;
    const json::Value* doc = document.if_contains("doc");
    if (!doc || !doc->is_object()) return out;
    const json::Value* blocks = doc->get_object().if_contains("blocks");
    const json::Value* root = doc->get_object().if_contains("root");
    if (!blocks || !blocks->is_object() || !root || !root->is_array()) return out;
    for (const json::Value& id : root->get_array()) {
        if (!id.is_string()) continue;
        const json::Value* block = blocks->get_object().if_contains(id.get_string());
        if (!block || !block->is_object()) continue;
        const json::Value* content = block->get_object().if_contains("content");
        if (!content || !content->is_object()) continue;
        for (const char* key : {"text", "code", "latex"})
            if (const json::Value* v = content->get_object().if_contains(key); v && v->is_string())
                out += json::toQString(v->get_string()) + QLatin1Char('\n');
    }
    return out;
}

inline QCoro::Task<std::optional<QString>> ragReadText(VaultSession* session, QString noteId) {
    // Asked at the read: a note's password may have been set since the list was made.
    if (session->notes().hasNotePassword(noteId)) co_return std::nullopt;
    notes::ReadRequest request{noteId, std::nullopt};
    QCoro::Task<std::optional<json::Object>> reading = session->notes().read(std::move(request));
    const std::optional<json::Object> doc = co_await std::move(reading);
    if (!doc) co_return std::nullopt;
    co_return ragBlockTexts(*doc);
}

}  // namespace detail

// The listed notes of the session as retrieval sees them: entries made from their index
// records (those in masked hold the placeholder body, as the list does for a note not loaded).
inline RagNotes ragNotesOf(VaultSession& session, const QStringList& ids, const QSet<QString>& masked = {}) {
    RagNotes out;
    for (const QString& id : ids) {
        const std::optional<IndexRecord> r = session.notes().record(id);
        if (!r) continue;
        NoteMetaOptions options;
        options.hasNp = r->hasNp;
        const bool isMasked = masked.contains(id);
        out.entries.insert(
            id, std::make_shared<NoteEntry>(NoteId(id), session.vaultPath(),
                                            NoteMeta(r->title, false, NoteKind::note, std::nullopt, {}, options),
                                            isMasked ? explorer::kMaskedBody : QString(), std::nullopt, isMasked));
    }
    VaultSession* s = &session;
    out.readText = [s](QString id) { return detail::ragReadText(s, std::move(id)); };
    return out;
}

}  // namespace skerrow::test
