#pragma once

// One embedding vector per note of the open vault, with the model that made it and the
// note's updated time when it was made. Owned by the UI thread; what workers get is the
// immutable snapshot.
//
// On disk, in "<vault>/derived/emb": "vectors.bin.enc", the sealed image of
// sealed_vector_file.h under the key of vault blobs, and a meta JSON
// {"version":1,"updatedAt":..,"models":{id:model},"updatedMs":{id:ms}} kept by the owner
// (the vault blob "derived/emb/vectors.meta"). Plain files of older versions
// ("vectors.bin", "vectors.meta.json", "<id>.emb.json", "_legacy/") are read once, sealed,
// and deleted once the sealed flush has landed. A sealed file that does not open or parse
// is renamed aside ("vectors.bin.enc.bad") and the index starts empty, to be built again.
//
// Flushes go through one queue: each writes what the store held when its turn came, so two
// never share the temporary file and a later one never lands before an earlier one.

#include "core/ai/embedding/vector_math.h"
#include "utils/async_lock.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::emb {

class EmbeddingStore {
public:
    struct Binding {
        QString vaultRoot;
        QByteArray key;  // 32 bytes, the key of vault blobs
        std::function<std::optional<QByteArray>()> readMeta;
        std::function<QCoro::Task<void>(QByteArray)> writeMeta;
    };

    EmbeddingStore() = default;
    ~EmbeddingStore();
    EmbeddingStore(const EmbeddingStore&) = delete;
    EmbeddingStore& operator=(const EmbeddingStore&) = delete;

    static QString folderOf(const QString& vaultRoot);
    static constexpr const char* kSealedName = "vectors.bin.enc";

    // Binds and loads (file reading, opening and decoding on a worker). What the store held
    // for another vault must have been flushed by dispose before. Never throws.
    QCoro::Task<void> init(Binding binding);
    bool isBound() const { return !folder_.isEmpty(); }

    // False (logged once per id) for an id the index cannot keep whole, and for a vector
    // whose length differs from the stored ones.
    bool put(const QString& id, std::vector<float> vector, const QString& model, qint64 noteUpdatedMs);
    // True when a vector went.
    bool remove(const QString& id);
    // Empty when the store holds no vector for the id. Valid until the next change.
    std::span<const float> vector(const QString& id) const;
    // A vector of this exact model made at or after the note's updated time.
    bool hasUpToDate(const QString& id, const QString& model, qint64 noteUpdatedMs) const;
    int count() const { return int(order_.size()); }
    const QStringList& ids() const { return order_; }
    int dims() const;

    // The rows in map order with their norms; rebuilt only after a change. A small store
    // rebuilds it in place; a large one keeps answering from the one it has while a worker
    // builds the next, so a change never stalls the calling thread. Empty store: null.
    SnapshotPtr snapshot() const;
    // The snapshot of what the store holds now, awaiting a rebuild in progress or starting one.
    QCoro::Task<SnapshotPtr> currentSnapshot();
    // Ids of the snapshot whose vectors have gone since it was built: searches leave them out,
    // so a removed note is never found, even before the next snapshot lands.
    const QSet<QString>& goneSinceSnapshot() const { return gone_; }
    // On the calling thread over the snapshot.
    QList<Hit> search(std::span<const float> query, const QSet<QString>& exclude, int topK, double minScore) const;
    // Removes every vector of another model (or of none); the number removed.
    int purgeOtherModels(const QString& model);

    bool isDirty() const { return dirty_; }
    // Writes when dirty, in its turn of the one queue. Never throws: a failure is logged and
    // leaves the store dirty.
    QCoro::Task<void> flush();
    // Awaits the last flush, then clears and unbinds.
    QCoro::Task<void> dispose();

private:
    // A vector is either a row of the snapshot it was loaded with (no copy) or its own.
    struct Entry {
        SnapshotPtr base;
        int row = -1;
        std::shared_ptr<const std::vector<float>> own;
        QString model;
        qint64 updatedMs = 0;
        std::span<const float> values() const;
    };
    void clear();
    void changed();
    void adopt(Snapshot s, const QHash<QString, QString>& models, const QHash<QString, qint64>& updated);
    void adoptLoaded(SnapshotPtr s, const QHash<QString, QString>& models, const QHash<QString, qint64>& updated);
    bool buildsInPlace() const;
    // The rows as the worker copies them: spans with what keeps them alive.
    std::function<Snapshot()> snapshotBuilder() const;
    void land(SnapshotPtr s, quint64 generation) const;
    void startRebuild() const;
    QCoro::Task<void> rebuild() const;
    void loadLegacy();
    QByteArray metaJson() const;
    void setAsideBad(const QString& path, const QString& why);

    QString folder_;
    QString vaultRoot_;
    QByteArray key_;
    std::function<std::optional<QByteArray>()> readMeta_;
    std::function<QCoro::Task<void>(QByteArray)> writeMeta_;
    QHash<QString, Entry> entries_;
    QStringList order_;
    mutable SnapshotPtr snapshot_;
    mutable quint64 snapshotGeneration_ = 0;  // the generation snapshot_ shows
    quint64 generation_ = 0;                  // one more at every change
    quint64 epoch_ = 0;                       // one more at every clear: a late rebuild of another binding is dropped
    mutable bool rebuilding_ = false;
    mutable QSet<QString> gone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool dirty_ = false;
    QStringList plainLeftovers_;  // deleted once a sealed flush lands
    QSet<QString> refusedIds_;
    AsyncMutex flushQueue_;
};

}  // namespace skerrow::emb
