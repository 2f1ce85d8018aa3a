#include "services/vault_derived_index.h"

#include "services/enc_store.h"
#include "services/file_service.h"
#include "services/tabs/doc_conversions.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QSet>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DerivedService");

bool isOpenStore(const std::shared_ptr<EncryptedRepo>& repo) {
    FileService& files = FileService::instance();
    return files.hasRepo() && files.repoShared() == repo;
}

void requireOpenStore(const std::shared_ptr<EncryptedRepo>& repo) {
    if (!isOpenStore(repo)) throw StateError(ErrorCode::locked, QStringLiteral("FileService not initialized"));
}

// The index is tens of megabytes in a large vault: decryption and the UTF-8 conversions run on workers.
QCoro::Task<std::optional<QString>> readBlob(std::shared_ptr<EncryptedRepo> repo, QString key) {
    requireOpenStore(repo);
    std::optional<QByteArray> bytes = co_await repo->readLargeVaultBlob(key);
    if (!bytes) co_return std::nullopt;
    auto decode = [bytes = std::move(*bytes)] { return QString::fromUtf8(bytes); };
    QString text = co_await runInWorker(std::move(decode));
    co_return text;
}

QCoro::Task<void> writeBlob(std::shared_ptr<EncryptedRepo> repo, QString key, QString text) {
    requireOpenStore(repo);
    auto encode = [text = std::move(text)] { return text.toUtf8(); };
    QByteArray bytes = co_await runInWorker(std::move(encode));
    requireOpenStore(repo);
    co_await repo->writeVaultBlob(key, std::move(bytes));
}

QCoro::Task<QStringList> listNoteIds(std::shared_ptr<EncryptedRepo> repo) {
    if (!isOpenStore(repo)) co_return QStringList();
    const QList<IndexRecord> records = co_await repo->list();
    QStringList ids;
    ids.reserve(records.size());
    for (const IndexRecord& r : records) ids << r.id;
    co_return ids;
}

const IndexRecord* recordOf(const EncryptedRepo& repo, const QString& noteId) {
    for (const IndexRecord& r : repo.records())
        if (r.id == noteId) return &r;
    return nullptr;
}

}  // namespace

DerivedService::Callbacks VaultDerivedIndex::callbacksFor(std::shared_ptr<EncryptedRepo> repo) {
    DerivedService::Callbacks c;
    c.blobReader = [repo](QString key) { return readBlob(repo, std::move(key)); };
    c.blobWriter = [repo](QString key, QString text) { return writeBlob(repo, std::move(key), std::move(text)); };
    c.noteIdsLoader = [repo] { return listNoteIds(repo); };
    c.noteLoader = [repo](QString noteId) { return loadIndexDocument(repo, std::move(noteId)); };
    return c;
}

QCoro::Task<std::optional<json::Object>> VaultDerivedIndex::loadIndexDocument(std::shared_ptr<EncryptedRepo> repo,
                                                                                QString noteId) {
    if (!isOpenStore(repo)) co_return std::nullopt;
    // A trashed note is not searched or linked; neither is one the index does not know.
    const IndexRecord* record = recordOf(*repo, noteId);
    if (!record || record->trashed) co_return std::nullopt;
    try {
        if (repo->hasNotePassword(noteId)) co_return std::nullopt;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("NP guard failed for %1: %2 — skipping").arg(noteId, errorText(e)));
        co_return std::nullopt;
    }
    try {
        // From the store: notes just written reach the index with their document through the
        // session's "note changed" event, and a rebuild must not fill a read cache with the vault.
        std::optional<json::Object> doc;
        try {
            doc = co_await repo->readPrimaryJson(noteId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Reading the primary document of ") + noteId, e);
        }
        if (doc) co_return tabs::primaryJsonToIndexJson(noteId, *doc);
        const QString text = co_await repo->readPlain(noteId);
        co_return tabs::markdownToIndexJson(text);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("noteLoader error for %1: %2").arg(noteId, errorText(e)));
    }
    co_return std::nullopt;
}

std::optional<json::Object> VaultDerivedIndex::indexDocumentOf(EncryptedRepo& repo, const QString& noteId,
                                                               const json::Object& primaryDocument) {
    const IndexRecord* record = recordOf(repo, noteId);
    if (!record || record->trashed) return std::nullopt;
    try {
        if (repo.hasNotePassword(noteId)) return std::nullopt;
        return tabs::primaryJsonToIndexJson(noteId, primaryDocument);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Indexing the written document of ") + noteId, e);
        return std::nullopt;
    }
}

QCoro::Task<VaultDerivedIndex::Upkeep> VaultDerivedIndex::initDerivedServices(std::shared_ptr<EncryptedRepo> repo,
                                                                                   bool waitForRebuild) {
    DerivedService& derived = DerivedService::instance();
    co_await derived.init(callbacksFor(repo));
    if (!isOpenStore(repo)) co_return Upkeep::loaded;  // another vault was opened meanwhile

    // The notes to index: not trashed, not locked by a note password.
    const QList<IndexRecord> records = co_await repo->list();
    QSet<QString> expected;
    for (const IndexRecord& r : records)
        if (!r.hasWrap("np")) expected.insert(r.id);
    const DerivedIndex& index = derived.index();
    bool sameNotes = index.search.size() == expected.size();
    for (const auto& [noteId, entry] : index.search) sameNotes = sameNotes && expected.contains(noteId);

    // An index without link targets is kept when it holds exactly the notes to index: a vault
    // whose notes link nowhere would otherwise be rebuilt at every opening.
    if (index.search.isEmpty() || !sameNotes) {
        if (waitForRebuild)
            co_await derived.rebuildAll();
        else
            derived.rebuildAll();  // runs on by itself; its failures are reported as events
        co_return Upkeep::rebuilding;
    }
    // Notes written after the index was last saved (the application ended within its save delay).
    QStringList stale;
    for (const IndexRecord& r : records) {
        const SearchIndexEntry* entry = index.search.find(r.id);
        if (entry && r.updated > entry->updatedAt()) stale << r.id;
    }
    for (const QString& id : stale) {
        try {
            co_await derived.updateNote(id);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Refreshing ") + id, e);
        }
    }
    co_return stale.isEmpty() ? Upkeep::loaded : Upkeep::refreshed;
}

}  // namespace skerrow
