#include "core/ai/embedding/embedding_store.h"

#include "core/ai/embedding/sealed_vector_file.h"
#include "models/note_id.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <utility>

namespace skerrow::emb {

namespace {

const QString kTag = QStringLiteral("ai.emb");
const QString kPlainName = QStringLiteral("vectors.bin");
const QString kPlainMetaName = QStringLiteral("vectors.meta.json");
const QString kLegacySuffix = QStringLiteral(".emb.json");

struct Meta {
    QHash<QString, QString> models;
    QHash<QString, qint64> updated;
};

Meta parseMeta(const std::optional<QByteArray>& bytes) {
    Meta m;
    if (!bytes) return m;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
    if (!doc.isObject()) {
        log::error(kTag, QStringLiteral("[EmbeddingStore] meta unreadable: %1").arg(err.errorString()));
        return m;
    }
    const QJsonObject models = doc.object().value(QStringLiteral("models")).toObject();
    for (auto it = models.begin(); it != models.end(); ++it)
        if (it.value().isString()) m.models.insert(it.key(), it.value().toString());
    const QJsonObject updated = doc.object().value(QStringLiteral("updatedMs")).toObject();
    for (auto it = updated.begin(); it != updated.end(); ++it)
        if (it.value().isDouble()) m.updated.insert(it.key(), qint64(it.value().toDouble()));
    return m;
}

// What a worker reads of the sealed file: the snapshot, or why it could not.
struct Loaded {
    SnapshotPtr snapshot;
    QString error;
    bool present = false;
};

Loaded loadSealed(const QString& path, const QByteArray& key) {
    Loaded out;
    try {
        std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
        if (!bytes) return out;
        out.present = true;
        out.snapshot = std::make_shared<const Snapshot>(decodeImage(openSealed(key, *bytes)));
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

}  // namespace

// Up to this many floats (1 MB) a snapshot is rebuilt where it is asked for: well under a
// millisecond, and a search right after a change sees it.
constexpr size_t kInPlaceBuildFloats = size_t(1) << 18;

EmbeddingStore::~EmbeddingStore() {
    *alive_ = false;
    key_.fill('\0');
}

std::span<const float> EmbeddingStore::Entry::values() const {
    if (own) return {own->data(), own->size()};
    if (!base || row < 0) return {};
    return {base->matrix.data() + size_t(row) * size_t(base->dims), size_t(base->dims)};
}

QString EmbeddingStore::folderOf(const QString& vaultRoot) {
    return QDir(vaultRoot).filePath(QStringLiteral("derived/emb"));
}

void EmbeddingStore::clear() {
    entries_.clear();
    order_.clear();
    snapshot_.reset();
    gone_.clear();
    ++generation_;
    ++epoch_;
    snapshotGeneration_ = generation_;
    dirty_ = false;
    plainLeftovers_.clear();
}

void EmbeddingStore::changed() {
    dirty_ = true;
    ++generation_;
}

int EmbeddingStore::dims() const {
    return order_.isEmpty() ? 0 : int(entries_.constFind(order_.front())->values().size());
}

void EmbeddingStore::adopt(Snapshot s, const QHash<QString, QString>& models, const QHash<QString, qint64>& updated) {
    adoptLoaded(std::make_shared<const Snapshot>(std::move(s)), models, updated);
}

void EmbeddingStore::adoptLoaded(SnapshotPtr s, const QHash<QString, QString>& models,
                                 const QHash<QString, qint64>& updated) {
    const bool wasEmpty = entries_.isEmpty();
    entries_.reserve(s->rows());
    for (int r = 0; r < s->rows(); ++r) {
        const QString& id = s->ids[r];
        Entry e;
        e.base = s;
        e.row = r;
        e.model = models.value(id);
        e.updatedMs = updated.value(id, 0);
        if (!entries_.contains(id)) order_.append(id);
        entries_.insert(id, std::move(e));
    }
    // The loaded rows are the snapshot as they stand: nothing to rebuild.
    if (wasEmpty) {
        snapshot_ = std::move(s);
        gone_.clear();
        snapshotGeneration_ = generation_;
    } else {
        ++generation_;
    }
}

void EmbeddingStore::setAsideBad(const QString& path, const QString& why) {
    QString target = path + QStringLiteral(".bad");
    for (int n = 1; fileio::entryExists(target); ++n) target = path + QStringLiteral(".bad-%1").arg(n);
    if (QFile::rename(path, target))
        log::error(kTag, QStringLiteral("[EmbeddingStore] %1 (%2): set aside as %3, building the index again")
                             .arg(QFileInfo(path).fileName(), why, QFileInfo(target).fileName()));
    else
        log::error(kTag, QStringLiteral("[EmbeddingStore] %1 (%2) could not be set aside").arg(path, why));
}

QCoro::Task<void> EmbeddingStore::init(Binding binding) {
    // A flush of the vault bound before finishes first.
    AsyncMutex::Guard turn = co_await flushQueue_.lock();
    clear();
    key_.fill('\0');
    vaultRoot_ = binding.vaultRoot;
    folder_ = folderOf(binding.vaultRoot);
    key_ = std::move(binding.key);
    readMeta_ = std::move(binding.readMeta);
    writeMeta_ = std::move(binding.writeMeta);
    try {
        fileio::ensureDirBelow(vaultRoot_, folder_);
        const QString sealedPath = QDir(folder_).filePath(QString::fromLatin1(kSealedName));
        const QByteArray key = key_;
        auto read = [sealedPath, key] { return loadSealed(sealedPath, key); };
        Loaded loaded = co_await runInWorker(std::move(read));
        if (loaded.snapshot) {
            const Meta meta = parseMeta(readMeta_ ? readMeta_() : std::nullopt);
            adoptLoaded(std::move(loaded.snapshot), meta.models, meta.updated);
            log::info(kTag, QStringLiteral("[EmbeddingStore] loaded %1 embeddings (dims=%2)").arg(count()).arg(dims()));
        } else if (loaded.present) {
            setAsideBad(sealedPath, loaded.error);
            dirty_ = true;
        }
        loadLegacy();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[EmbeddingStore] init failed: %1").arg(QString::fromUtf8(e.what())));
    }
    turn.release();
    if (!plainLeftovers_.isEmpty()) co_await flush();
}

void EmbeddingStore::loadLegacy() {
    const bool haveSealed = count() > 0;
    const QDir dir(folder_);
    const QString plainPath = dir.filePath(kPlainName);
    const QString plainMetaPath = dir.filePath(kPlainMetaName);
    std::optional<QByteArray> plain = fileio::readIfExistsNoFollow(plainPath);
    if (plain) {
        plainLeftovers_.append(plainPath);
        if (!haveSealed) {
            try {
                std::optional<QByteArray> metaBytes;
                if (fileio::entryExists(plainMetaPath)) metaBytes = fileio::readIfExistsNoFollow(plainMetaPath);
                const Meta meta = parseMeta(metaBytes);
                adopt(decodeImage(*plain), meta.models, {});
                log::info(kTag, QStringLiteral("[EmbeddingStore] read %1 plain embeddings to seal").arg(count()));
            } catch (const std::exception& e) {
                log::error(
                    kTag,
                    QStringLiteral("[EmbeddingStore] plain index unreadable: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    if (fileio::entryExists(plainMetaPath)) plainLeftovers_.append(plainMetaPath);
    for (const fileio::DirEntry& f : fileio::listDirNoFollow(folder_)) {
        if (f.isDir && f.name == QStringLiteral("_legacy")) {
            plainLeftovers_.append(f.path);
            continue;
        }
        if (!f.isRegularFile || !f.name.endsWith(kLegacySuffix)) continue;
        plainLeftovers_.append(f.path);
        if (haveSealed || plain) continue;
        const QString id = f.name.chopped(kLegacySuffix.size());
        try {
            const QJsonDocument doc = QJsonDocument::fromJson(fileio::readAll(f.path));
            const QJsonArray v = doc.object().value(QStringLiteral("v")).toArray();
            std::vector<float> values;
            values.reserve(size_t(v.size()));
            for (const QJsonValue& x : v) {
                if (!x.isDouble()) throw FormatError(QStringLiteral("\"v\" holds something other than numbers"));
                values.push_back(float(x.toDouble()));
            }
            if (values.empty()) throw FormatError(QStringLiteral("no vector"));
            put(id, std::move(values), doc.object().value(QStringLiteral("model")).toString(), 0);
        } catch (const std::exception& e) {
            log::error(
                kTag,
                QStringLiteral("[EmbeddingStore] failed to migrate %1: %2").arg(f.name, QString::fromUtf8(e.what())));
        }
    }
    if (!plainLeftovers_.isEmpty()) changed();
}

bool EmbeddingStore::put(const QString& id, std::vector<float> vector, const QString& model, qint64 noteUpdatedMs) {
    if (!fitsIdField(id) || !isSafeNoteId(id)) {
        if (!refusedIds_.contains(id)) {
            refusedIds_.insert(id);
            log::info(
                kTag,
                QStringLiteral("[EmbeddingStore] id longer than %1 bytes kept out of the index").arg(kIdFieldBytes));
        }
        return false;
    }
    const int have = dims();
    const bool replacesOnly = count() == 1 && order_.front() == id;
    if (vector.empty() || vector.size() > size_t(kMaxDims) ||
        (have != 0 && !replacesOnly && int(vector.size()) != have)) {
        log::error(kTag, QStringLiteral("[EmbeddingStore] vector of %1 values refused beside vectors of %2")
                             .arg(vector.size())
                             .arg(have));
        return false;
    }
    auto it = entries_.find(id);
    if (it == entries_.end()) {
        order_.append(id);
        it = entries_.insert(id, Entry{});
    }
    it->base.reset();
    it->row = -1;
    it->own = std::make_shared<const std::vector<float>>(std::move(vector));
    it->model = model;
    it->updatedMs = noteUpdatedMs;
    changed();
    return true;
}

bool EmbeddingStore::remove(const QString& id) {
    if (entries_.remove(id) == 0) return false;
    order_.removeOne(id);
    if (snapshot_) gone_.insert(id);
    changed();
    return true;
}

std::span<const float> EmbeddingStore::vector(const QString& id) const {
    auto it = entries_.constFind(id);
    return it == entries_.cend() ? std::span<const float>{} : it->values();
}

bool EmbeddingStore::hasUpToDate(const QString& id, const QString& model, qint64 noteUpdatedMs) const {
    auto it = entries_.constFind(id);
    return it != entries_.cend() && it->model == model && it->updatedMs >= noteUpdatedMs;
}

bool EmbeddingStore::buildsInPlace() const { return size_t(order_.size()) * size_t(dims()) <= kInPlaceBuildFloats; }

std::function<Snapshot()> EmbeddingStore::snapshotBuilder() const {
    struct Row {
        std::span<const float> values;
        SnapshotPtr base;
        std::shared_ptr<const std::vector<float>> own;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(order_.size()));
    for (const QString& id : order_) {
        const Entry& e = *entries_.constFind(id);
        rows.push_back(Row{e.values(), e.base, e.own});
    }
    return [ids = order_, rows = std::move(rows), dims = dims()] {
        Snapshot s;
        s.dims = dims;
        s.ids = ids;
        s.matrix.resize(rows.size() * size_t(dims));
        float* out = s.matrix.data();
        for (const Row& r : rows) {
            std::memcpy(out, r.values.data(), size_t(dims) * sizeof(float));
            out += dims;
        }
        computeNorms(s);
        return s;
    };
}

void EmbeddingStore::land(SnapshotPtr s, quint64 generation) const {
    if (generation < snapshotGeneration_) return;
    // The old matrix (tens of megabytes) is freed off this thread.
    releaseInWorker(std::exchange(snapshot_, std::move(s)));
    snapshotGeneration_ = generation;
    gone_.clear();
    if (snapshot_)
        for (const QString& id : snapshot_->ids)
            if (!entries_.contains(id)) gone_.insert(id);
}

SnapshotPtr EmbeddingStore::snapshot() const {
    if (snapshotGeneration_ == generation_) return snapshot_;
    if (order_.isEmpty()) {
        land(nullptr, generation_);
        return snapshot_;
    }
    if (!snapshot_ || buildsInPlace()) {
        land(std::make_shared<const Snapshot>(snapshotBuilder()()), generation_);
        return snapshot_;
    }
    startRebuild();
    return snapshot_;
}

void EmbeddingStore::startRebuild() const {
    if (rebuilding_) return;
    rebuilding_ = true;
    rebuild();  // runs on; lands or is dropped by itself
}

QCoro::Task<void> EmbeddingStore::rebuild() const {
    std::shared_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    // Changes made while a worker builds are picked up by one more round.
    while (snapshotGeneration_ != generation_ && !order_.isEmpty()) {
        const quint64 generation = generation_;
        std::function<Snapshot()> build = snapshotBuilder();
        auto work = [build = std::move(build)] { return std::make_shared<const Snapshot>(build()); };
        SnapshotPtr built = co_await runInWorker(std::move(work));
        if (!*alive) co_return;
        if (epoch != epoch_) break;
        land(std::move(built), generation);
    }
    rebuilding_ = false;
}

QCoro::Task<SnapshotPtr> EmbeddingStore::currentSnapshot() {
    std::shared_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    while (snapshotGeneration_ != generation_) {
        if (order_.isEmpty() || buildsInPlace()) co_return snapshot();
        const quint64 generation = generation_;
        std::function<Snapshot()> build = snapshotBuilder();
        auto work = [build = std::move(build)] { return std::make_shared<const Snapshot>(build()); };
        SnapshotPtr built = co_await runInWorker(std::move(work));
        if (!*alive || epoch != epoch_) co_return SnapshotPtr{};
        land(std::move(built), generation);
    }
    SnapshotPtr out = snapshot_;  // co_return of a member moves it away
    co_return out;
}

QList<Hit> EmbeddingStore::search(std::span<const float> query, const QSet<QString>& exclude, int topK,
                                  double minScore) const {
    const SnapshotPtr s = snapshot();
    if (!s) return {};
    if (gone_.isEmpty()) return scoreRows(*s, query, exclude, topK, minScore);
    return scoreRows(*s, query, exclude | gone_, topK, minScore);
}

int EmbeddingStore::purgeOtherModels(const QString& model) {
    QStringList gone;
    for (const QString& id : order_)
        if (entries_.value(id).model != model) gone.append(id);
    for (const QString& id : gone) remove(id);
    if (!gone.isEmpty())
        log::info(kTag, QStringLiteral("[EmbeddingStore] purged %1 embeddings of another model (model != %2)")
                            .arg(gone.size())
                            .arg(model));
    return int(gone.size());
}

QByteArray EmbeddingStore::metaJson() const {
    QJsonObject models, updated;
    for (const QString& id : order_) {
        const Entry& e = *entries_.constFind(id);
        models.insert(id, e.model);
        updated.insert(id, double(e.updatedMs));
    }
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
    o.insert(QStringLiteral("models"), models);
    o.insert(QStringLiteral("updatedMs"), updated);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QCoro::Task<void> EmbeddingStore::flush() {
    AsyncMutex::Guard turn = co_await flushQueue_.lock();
    if (!dirty_ || !isBound()) co_return;
    std::shared_ptr<bool> alive = alive_;
    const SnapshotPtr s = co_await currentSnapshot();
    if (!*alive) co_return;
    if (!dirty_ || !isBound()) co_return;
    const QByteArray meta = metaJson();
    const QStringList leftovers = plainLeftovers_;
    const QString path = QDir(folder_).filePath(QString::fromLatin1(kSealedName));
    const QByteArray key = key_;
    dirty_ = false;
    try {
        auto write = [s, key, path] {
            if (!s) {
                fileio::removeFile(path);
                return;
            }
            fileio::writeAtomicSync(path, sealImage(key, encodeImage(*s)));
        };
        co_await runInWorker(std::move(write));
        if (writeMeta_) co_await writeMeta_(meta);
        for (const QString& p : leftovers) {
            QFileInfo(p).isDir() ? fileio::removeTreeNoFollow(p) : fileio::removeFile(p);
            plainLeftovers_.removeOne(p);
        }
        if (!leftovers.isEmpty())
            log::info(kTag, QStringLiteral("[EmbeddingStore] plain index files removed after sealing"));
    } catch (const std::exception& e) {
        dirty_ = true;
        log::error(kTag, QStringLiteral("[EmbeddingStore] flush failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> EmbeddingStore::dispose() {
    co_await flush();
    AsyncMutex::Guard turn = co_await flushQueue_.lock();
    clear();
    folder_.clear();
    vaultRoot_.clear();
    key_.fill('\0');
    key_.clear();
    readMeta_ = nullptr;
    writeMeta_ = nullptr;
}

}  // namespace skerrow::emb
