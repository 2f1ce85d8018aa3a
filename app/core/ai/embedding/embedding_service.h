#pragma once

// Turns notes into vectors through AiService::embed and answers searches by meaning and
// related notes over one EmbeddingStore. Knows nothing of the vault: the owner hands it notes
// as EmbedNote values and a reader of a note's document text.
//
// A note with its own password, or whose entry is still a placeholder, is never read or
// sent. A note is embedded again when it was written after its vector was made. A change of
// the embedding model purges the other model's vectors before anything else is stored.
// Requests go out one at a time.

#include "core/ai/embedding/embedding_store.h"
#include "core/ai/embedding/vector_math.h"
#include "utils/async_lock.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::emb {

struct EmbedNote {
    QString id;
    QString title;
    qint64 updatedMs = 0;
    bool hasPassword = false;
    bool masked = false;
    QString body;  // the list's Markdown, read when the document gives no text
};

struct EmbedProgress {
    int current = 0;
    int total = 0;
    QString title;
};

inline constexpr int kMaxEmbedUnits = 8000;
inline constexpr int kInPlaceSearchLimit = 50;
inline constexpr double kRelatedMinScore = 0.55;

// The text a note is embedded from: the title line, the document text (else the body without
// its front matter), at most 8000 UTF-16 units, never ending inside a surrogate pair.
QString embedText(const QString& title, const std::optional<QString>& documentText, const QString& body);
QString stripFrontMatter(const QString& text);

class EmbeddingService {
public:
    // The text, code and LaTeX of a note's document, or none when it cannot be read.
    using ReadText = std::function<QCoro::Task<std::optional<QString>>(QString noteId)>;

    EmbeddingService(EmbeddingStore& store, ReadText readText);
    ~EmbeddingService();

    // The store is bound, the AI service can embed and an embedding model is set.
    bool isAvailable() const;
    QString model() const;

    // True when a new vector was stored. Not written to disk here.
    QCoro::Task<bool> generateForNote(EmbedNote note);
    // Every note that needs it, one after another; flushed every 50 and at the end.
    QCoro::Task<int> generateForAll(QList<EmbedNote> notes);
    // Every note again, replacing vectors one by one (a failed one keeps its old vector); the
    // vectors of notes not listed go at the end. Stops before the next note once cancelled.
    QCoro::Task<int> reEmbedAll(QList<EmbedNote> notes, std::function<bool()> cancelled = {});
    // Drops the vector and writes the store.
    QCoro::Task<void> removeForNote(QString noteId);

    // Over more than 50 vectors on a worker with the snapshot; else in place. Never throws.
    QCoro::Task<QList<Hit>> search(QString query, int maxResults, double minScore);
    // On the calling thread; never the note itself, nothing below 0.55.
    QList<Hit> findRelated(const QString& noteId, int limit = 5) const;

    // Called with the run in progress, and with none when it ends.
    std::function<void(std::optional<EmbedProgress>)> onProgress;
    const std::optional<EmbedProgress>& progress() const { return progress_; }

private:
    QCoro::Task<bool> embedOne(EmbedNote note, bool force);
    QCoro::Task<std::optional<std::vector<float>>> embedQuery(QString text);
    void followModel();
    void publish(std::optional<EmbedProgress> p);

    EmbeddingStore& store_;
    ReadText readText_;
    AsyncMutex requests_;
    QString followedModel_;
    std::optional<EmbedProgress> progress_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::emb
