#pragma once

// The open vault's embedding index: its sealed store and the service that fills it, started
// after the derived index and drained before the keys go. It follows the vault's note changes:
// a note given its own password, trashed, deleted or purged leaves the index at once (written
// too); a restored one is embedded again. A note written while the user is on it is embedded
// again when it is left; one written by another writer (sync, import, an outside edit) at once.

#include "core/ai/embedding/embedding_service.h"
#include "core/ai/embedding/embedding_store.h"
#include "services/session/related_notes.h"
#include "utils/completion.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;
struct NoteChange;

class EmbeddingIndex final : public RelatedNotes {
public:
    static constexpr const char* kMetaBlob = "derived/emb/vectors.meta";

    explicit EmbeddingIndex(VaultSession& session);
    ~EmbeddingIndex() override;

    // Binds the store to the vault under the key of vault blobs and loads it in the
    // background; loaded() completes once it is in.
    void start();
    Completion<void> loaded() const { return loaded_; }
    // Awaits the load and the last flush.
    QCoro::Task<void> drain();
    void stop();

    emb::EmbeddingStore& store() { return *store_; }
    emb::EmbeddingService& service() { return *service_; }
    bool isAvailable() const { return service_->isAvailable(); }

    // The note as the index sees it, from the vault's record; none when there is no record.
    std::optional<emb::EmbedNote> noteOf(const QString& noteId) const;
    QCoro::Task<int> generateForAll(QList<emb::EmbedNote> notes);
    QCoro::Task<QList<emb::Hit>> search(QString text, int limit, double floor);

    // Embeds every note of the vault whose vector is missing or older than the note, after
    // dropping the vectors of another model and of notes no longer open to the index (gone,
    // trashed, under their own password). Starting again ends the run in progress at its next
    // note, as does cancelIndexing; the number of vectors stored.
    QCoro::Task<int> indexAll();
    void cancelIndexing();
    bool indexing() const { return progress_.has_value(); }
    // The run's position ("12 / 340"): none while no run goes on.
    const std::optional<emb::EmbedProgress>& progress() const { return progress_; }
    using ProgressListener = std::function<void(const std::optional<emb::EmbedProgress>&)>;
    int addProgressListener(ProgressListener listener);
    void removeProgressListener(int id);

    // The note the user is on (empty for none): the one shown before is embedded again now if
    // it was written after its vector.
    void noteShown(const QString& noteId);
    // Ends once the notes waiting to be embedded again are done.
    QCoro::Task<void> settled();

    void follow(const NoteChange& change);

    QCoro::Task<std::optional<std::vector<RelatedNote>>> findRelated(QString noteId) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<std::optional<QString>> readText(QString noteId);
    void publish(std::optional<emb::EmbedProgress> p);
    // Embeds the note soon, after the ones already waiting.
    void enqueue(const QString& noteId);
    QCoro::Task<void> drainQueue();
    // Whether the index may hold the note's vector: recorded, not trashed, no own password.
    bool indexable(const QString& noteId) const;
    // One note embedded, counted so that the drain waits for an answer on its way: a vector
    // stored after the last flush would be written without its meta.
    QCoro::Task<bool> embedCounted(emb::EmbedNote note);

    VaultSession& session_;
    // Shared with its loading: a session dropped while the store still reads (a window closed
    // mid-open) must not free the store under it.
    std::shared_ptr<emb::EmbeddingStore> store_ = std::make_shared<emb::EmbeddingStore>();
    std::unique_ptr<emb::EmbeddingService> service_;
    Completion<void> loaded_;
    bool started_ = false;
    quint64 run_ = 0;  // of the newest indexAll
    std::optional<emb::EmbedProgress> progress_;
    std::map<int, ProgressListener> listeners_;
    int nextListener_ = 1;
    QString shown_;
    QStringList queue_;
    QSet<QString> queued_;
    bool draining_ = false;
    bool closing_ = false;
    Completion<void> settled_;
    int inFlight_ = 0;
    Completion<void> idle_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
