#include "services/session/embedding_index.h"

#include "core/ai/embedding/note_text.h"
#include "services/notes/note_change.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/log.h"

#include <utility>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("ai.emb");
}  // namespace

EmbeddingIndex::EmbeddingIndex(VaultSession& session)
    : session_(session),
      service_(
          std::make_unique<emb::EmbeddingService>(*store_, [this](QString id) { return readText(std::move(id)); })) {}

EmbeddingIndex::~EmbeddingIndex() { *alive_ = false; }

void EmbeddingIndex::start() {
    if (started_) return;
    started_ = true;
    load();
}

QCoro::Task<void> EmbeddingIndex::load() {
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<EncryptedRepo> repo = session_.storeShared();
    const std::optional<crypto::SecretKey>& dek = repo->vaultDek();
    const std::optional<crypto::SecretKey>& mk = repo->masterKey();
    if (!dek && !mk) {
        log::error(kTag, QStringLiteral("the embedding index has no key: not started"));
        loaded_.complete();
        co_return;
    }
    emb::EmbeddingStore::Binding b;
    b.vaultRoot = session_.vaultPath();
    b.key = dek ? dek->bytes() : mk->bytes();
    std::weak_ptr<EncryptedRepo> weak = repo;
    b.readMeta = [weak]() -> std::optional<QByteArray> {
        auto r = weak.lock();
        return r ? r->readVaultBlob(QString::fromLatin1(kMetaBlob)) : std::nullopt;
    };
    b.writeMeta = [weak](QByteArray bytes) -> QCoro::Task<void> {
        auto r = weak.lock();
        if (r) co_await r->writeVaultBlob(QString::fromLatin1(kMetaBlob), std::move(bytes));
    };
    const std::shared_ptr<emb::EmbeddingStore> store = store_;
    co_await store->init(std::move(b));
    if (!*alive) co_return;
    loaded_.complete();
}

QCoro::Task<void> EmbeddingIndex::drain() {
    if (!started_) co_return;
    closing_ = true;
    cancelIndexing();  // a run in progress stops at its next note
    co_await loaded_;
    if (inFlight_ > 0) {
        Completion<void> idle = idle_;
        co_await idle;
    }
    co_await store_->flush();
}

void EmbeddingIndex::stop() {
    if (!started_) return;
    started_ = false;
    store_->dispose();  // the drain flushed; this clears and unbinds
}

std::optional<emb::EmbedNote> EmbeddingIndex::noteOf(const QString& noteId) const {
    const std::optional<IndexRecord> r = session_.notes().record(noteId);
    if (!r) return std::nullopt;
    emb::EmbedNote n;
    n.id = noteId;
    n.title = r->title;
    n.updatedMs = r->updated;
    n.hasPassword = r->hasNp || session_.notes().hasNotePassword(noteId);
    return n;
}

QCoro::Task<std::optional<QString>> EmbeddingIndex::readText(QString noteId) {
    // Asked again here: a note's password can be set between the list's look and this read.
    if (session_.notes().hasNotePassword(noteId)) co_return std::nullopt;
    notes::ReadRequest request{noteId, std::nullopt};  // named: a temporary in co_await is destroyed twice by GCC 12
    QCoro::Task<std::optional<json::Object>> reading = session_.notes().read(std::move(request));
    std::optional<json::Object> doc = co_await std::move(reading);
    if (!doc) co_return std::nullopt;
    co_return emb::embeddingTextOfDocument(*doc);
}

QCoro::Task<int> EmbeddingIndex::generateForAll(QList<emb::EmbedNote> notes) {
    co_await loaded_;
    co_return co_await service_->generateForAll(std::move(notes));
}

QCoro::Task<QList<emb::Hit>> EmbeddingIndex::search(QString text, int limit, double floor) {
    std::shared_ptr<bool> alive = alive_;
    co_await loaded_;
    QCoro::Task<QList<emb::Hit>> searching = service_->search(std::move(text), limit, floor);
    QList<emb::Hit> hits = co_await std::move(searching);
    if (!*alive) co_return QList<emb::Hit>{};
    // A note locked or trashed since its vector was made is never a hit.
    hits.removeIf([this](const emb::Hit& h) { return !indexable(h.id); });
    co_return hits;
}

bool EmbeddingIndex::indexable(const QString& noteId) const {
    const std::optional<IndexRecord> r = session_.notes().record(noteId);
    return r && !r->trashed && !r->hasNp && !session_.notes().hasNotePassword(noteId);
}

void EmbeddingIndex::publish(std::optional<emb::EmbedProgress> p) {
    progress_ = std::move(p);
    const auto copy = listeners_;
    for (const auto& [id, l] : copy)
        if (l) l(progress_);
}

int EmbeddingIndex::addProgressListener(ProgressListener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void EmbeddingIndex::removeProgressListener(int id) { listeners_.erase(id); }

void EmbeddingIndex::cancelIndexing() {
    ++run_;
    if (progress_) publish(std::nullopt);
}

QCoro::Task<bool> EmbeddingIndex::embedCounted(emb::EmbedNote note) {
    std::shared_ptr<bool> alive = alive_;
    if (inFlight_++ == 0) idle_ = Completion<void>();
    bool ok = false;
    try {
        QCoro::Task<bool> embedding = service_->generateForNote(std::move(note));
        ok = co_await std::move(embedding);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Embedding a note"), e);
    }
    if (!*alive) co_return false;
    if (--inFlight_ == 0) idle_.complete();
    co_return ok;
}

QCoro::Task<int> EmbeddingIndex::indexAll() {
    const quint64 run = ++run_;
    std::shared_ptr<bool> alive = alive_;
    co_await loaded_;
    if (!*alive || run != run_ || !started_ || closing_) co_return 0;
    if (!service_->isAvailable()) {
        if (progress_) publish(std::nullopt);
        co_return 0;
    }
    const QString model = service_->model();
    // Vectors of another model cannot be compared with this one's: they go before the count.
    store_->purgeOtherModels(model);
    QSet<QString> open;
    QList<emb::EmbedNote> todo;
    for (const IndexRecord& r : session_.storeShared()->records()) {
        if (r.trashed || r.hasNp || session_.notes().hasNotePassword(r.id)) continue;
        open.insert(r.id);
        if (store_->hasUpToDate(r.id, model, r.updated)) continue;
        if (std::optional<emb::EmbedNote> n = noteOf(r.id)) todo << std::move(*n);
    }
    // A note another writer deleted, trashed or locked while the vault was closed.
    for (const QString& id : QStringList(store_->ids()))
        if (!open.contains(id)) store_->remove(id);
    int stored = 0;
    const int total = int(todo.size());
    for (int i = 0; i < total; ++i) {
        publish(emb::EmbedProgress{i + 1, total, todo[i].title});
        // Looked at again: its password may have been set while earlier notes were embedded.
        if (!indexable(todo[i].id)) continue;
        QCoro::Task<bool> embedding = embedCounted(todo[i]);
        const bool ok = co_await std::move(embedding);
        if (!*alive) co_return stored;
        if (run != run_ || !started_ || closing_) co_return stored;  // a newer run or the close took over
        if (ok && ++stored % 50 == 0) co_await store_->flush();
        if (!*alive) co_return stored;
        if (run != run_ || !started_) co_return stored;
    }
    publish(std::nullopt);
    if (store_->isDirty()) co_await store_->flush();
    if (!*alive) co_return stored;
    log::info(kTag, QStringLiteral("indexed %1 of %2 notes").arg(stored).arg(total));
    co_return stored;
}

void EmbeddingIndex::noteShown(const QString& noteId) {
    if (noteId == shown_) return;
    const QString left = std::exchange(shown_, noteId);
    if (!left.isEmpty()) enqueue(left);
}

void EmbeddingIndex::enqueue(const QString& noteId) {
    if (!started_ || closing_ || noteId.isEmpty() || queued_.contains(noteId)) return;
    queued_.insert(noteId);
    queue_ << noteId;
    if (draining_) return;
    draining_ = true;
    settled_ = Completion<void>();
    drainQueue();
}

QCoro::Task<void> EmbeddingIndex::drainQueue() {
    std::shared_ptr<bool> alive = alive_;
    co_await loaded_;
    if (!*alive) co_return;
    while (started_ && !closing_ && !queue_.isEmpty()) {
        const QString id = queue_.takeFirst();
        queued_.remove(id);
        if (!service_->isAvailable()) continue;
        if (!indexable(id)) {
            // Another writer trashed or locked it: its vector must not answer searches.
            if (store_->remove(id)) co_await store_->flush();
            if (!*alive) co_return;
            continue;
        }
        std::optional<emb::EmbedNote> n = noteOf(id);
        if (!n) continue;
        QCoro::Task<bool> embedding = embedCounted(std::move(*n));
        const bool ok = co_await std::move(embedding);
        if (!*alive) co_return;
        if (!started_ || closing_) break;
        if (ok) co_await store_->flush();
        if (!*alive) co_return;
    }
    draining_ = false;
    settled_.complete();
}

QCoro::Task<void> EmbeddingIndex::settled() {
    if (!draining_) co_return;
    Completion<void> done = settled_;
    co_await done;
}

void EmbeddingIndex::follow(const NoteChange& change) {
    if (!started_) return;
    switch (change.kind) {
        case NoteChangeKind::password:
        case NoteChangeKind::trashed:
        case NoteChangeKind::deleted:
        case NoteChangeKind::purged: {
            // A note given its own password must stop being findable by its content at once.
            queue_.removeAll(change.noteId);
            queued_.remove(change.noteId);
            auto removing = service_->removeForNote(change.noteId);
            Q_UNUSED(removing);
            break;
        }
        case NoteChangeKind::restored:
            enqueue(change.noteId);
            break;
        case NoteChangeKind::written:
        case NoteChangeKind::imported:
        case NoteChangeKind::metadata:
        case NoteChangeKind::synced:
            // The note the user is on waits until it is left: each save would cost a request.
            if (change.noteId != shown_) enqueue(change.noteId);
            break;
        case NoteChangeKind::created:
            // Shown and typed into next, or embedded at the next open.
            break;
    }
}

QCoro::Task<std::optional<std::vector<RelatedNote>>> EmbeddingIndex::findRelated(QString noteId) {
    if (!service_->isAvailable()) co_return std::nullopt;
    co_await loaded_;
    std::vector<RelatedNote> out;
    for (const emb::Hit& h : service_->findRelated(noteId, kLimit))
        if (indexable(h.id)) out.push_back(RelatedNote{h.id, h.score});
    co_return out;
}

}  // namespace skerrow
