// Import batches: many new notes committed by one index save, with a journal that lets a
// failure, a cancel or the next opening take back a batch whose save did not happen.

#include "services/store/enc_store.h"

#include "models/note_id.h"
#include "models/primary_note_document.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QSet>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace skerrow {

using namespace encstore;

namespace {

struct SealedNote {
    QString path;
    crypto::SecretKey dek;
    QString text;  // the plain text to seal
};

// Seals and writes the notes' files, then makes them durable: on a worker.
void writeSealedNotes(const std::vector<SealedNote>& notes, const QString& notesDir) {
    // A new file under a new id (0600, never through a link): a partial one is removed with its
    // batch. The batch syncs once.
    for (const SealedNote& n : notes) fileio::writeNewFileSync(n.path, crypto::encryptTextWithDek(n.dek, n.text).toUtf8());
#if defined(Q_OS_LINUX)
    const int fd = ::open(QFile::encodeName(notesDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw IoError(QStringLiteral("Cannot open ") + notesDir);
    const int rc = ::syncfs(fd);
    ::close(fd);
    if (rc != 0) throw IoError(QStringLiteral("Cannot sync ") + notesDir);
#else
    Q_UNUSED(notesDir);
#endif
}

QByteArray journalText(const QStringList& ids) {
    json::Array a;
    for (const QString& id : ids) a.emplace_back(json::str(id));
    json::Object o;
    o["ids"] = std::move(a);
    return json::write(o).toUtf8();
}

}  // namespace

QString EncryptedRepo::importJournalDir() const { return root_ + QStringLiteral("/.import_journal"); }

QCoro::Task<std::optional<QStringList>> EncryptedRepo::importNotes(std::vector<ImportedNote> notes,
                                                                   std::function<bool()> cancelled) {
    auto keep = keepAlive();
    if (!keys_.master) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: create/write prohibited"));
    QStringList ids;
    if (notes.empty()) co_return ids;
    for (size_t i = 0; i < notes.size(); ++i) ids << uuidV4();

    ensureOwnDir(importJournalDir());
    const QString journal = importJournalDir() + QLatin1Char('/') + uuidV4() + QStringLiteral(".json");
    // Durable before the first note file, so that no file of the batch can outlive a kill unnamed.
    writeInsideSync(journal, journalText(ids));

    std::exception_ptr failure;
    bool wasCancelled = false;
    try {
        fileio::requireNoLinkBelow(root_, notesDir_);
        const qint64 now = Clock::current().nowMs();
        std::vector<SealedNote> sealed;
        sealed.reserve(notes.size());
        std::vector<crypto::SecretKey> deks;
        deks.reserve(notes.size());
        QList<IndexRecord> records;
        records.reserve(qsizetype(notes.size()));
        for (size_t i = 0; i < notes.size(); ++i) {
            ImportedNote& n = notes[i];
            const QString& id = ids[qsizetype(i)];
            crypto::SecretKey dek(crypto::randBytes(crypto::kKeyBytes));
            IndexRecord r;
            r.id = id;
            r.kind = n.meta.kind.isEmpty() ? QStringLiteral("note") : n.meta.kind;
            r.title = n.meta.title;
            r.aliases = n.meta.aliases;
            r.tags = n.meta.tags;
            r.pinned = n.meta.pinned;
            r.hidden = n.meta.hidden;
            r.created = n.meta.created;
            r.updated = now;
            r.trashed = false;
            if (n.document) {
                (*n.document)["note_id"] = json::str(id);
                sealed.push_back({notePath(id, kJsonEnc), dek, json::write(*n.document)});
                n.document.reset();
            } else if (!n.plain.isEmpty()) {
                sealed.push_back({notePath(id, kMdEnc), dek, std::move(n.plain)});
            } else {
                const json::Object doc = primaryDocumentSkeleton(id, r.title, r.kind, now, uuidV4());
                sealed.push_back({notePath(id, kJsonEnc), dek, json::write(doc)});
            }
            deks.push_back(std::move(dek));
            records.push_back(std::move(r));
        }
        auto write = [sealed = std::move(sealed), dir = notesDir_] { writeSealedNotes(sealed, dir); };
        co_await runInWorker(std::move(write));
        if (!keys_.master) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: create/write prohibited"));
        // Wrapped under the key in force now: a password change may have run meanwhile.
        for (qsizetype i = 0; i < records.size(); ++i)
            records[i].wraps.emplace("mk", crypto::wrapDek(*keys_.master, deks[size_t(i)].bytes()).toJson());
        // In memory first (the attachments take the notes' keys from them); on disk with the save.
        for (IndexRecord& r : records) index_.insertPending(std::move(r));
        for (size_t i = 0; i < notes.size(); ++i) {
            if (cancelled && cancelled()) break;
            for (auto& [name, bytes] : notes[i].attachments) {
                try {
                    co_await attachments_.save(bytes, ids[qsizetype(i)], name);
                } catch (const std::exception& e) {
                    log::swallowed(kLogEncStore, QStringLiteral("Importing an attachment"), e);
                }
            }
            // Read only now, one at a time: the batch never holds them all.
            for (auto& [name, read] : notes[i].attachmentReaders) {
                if (cancelled && cancelled()) break;
                try {
                    std::optional<QByteArray> bytes = co_await read();
                    if (bytes) co_await attachments_.save(std::move(*bytes), ids[qsizetype(i)], name);
                } catch (const std::exception& e) {
                    log::swallowed(kLogEncStore, QStringLiteral("Importing an attachment"), e);
                }
            }
        }
        if (cancelled && cancelled()) {
            wasCancelled = true;
        } else {
            co_await attachments_.flushRegistry();
            co_await saveIndex();
            // The commit: from here on the batch stays.
            fileio::removeFile(journal);
            co_return ids;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await rollBackImport(ids, journal);
    } catch (const std::exception& e) {
        // The journal stays, so the next opening takes the batch back.
        log::swallowed(kLogEncStore, QStringLiteral("Rolling back an import batch"), e);
    }
    if (failure) std::rethrow_exception(failure);
    Q_UNUSED(wasCancelled);
    co_return std::nullopt;
}

QCoro::Task<void> EncryptedRepo::rollBackImport(QStringList ids, QString journal) {
    auto keep = keepAlive();
    QSet<QString> batch;
    for (const QString& id : ids)
        if (isSafeNoteId(id)) batch.insert(id);
    // The records go first, so that no record outlives its file.
    if (index_.removeIf([&](const IndexRecord& r) { return batch.contains(r.id); }) > 0) co_await saveIndex();
    for (const QString& id : batch) {
        for (const QString& suffix : kNoteSuffixes) fileio::removeFile(notePath(id, suffix));
        attachments_.deleteNoteFolder(id);
    }
    co_await attachments_.flushRegistry();
    fileio::removeFile(journal);
}

QCoro::Task<void> EncryptedRepo::rollBackUnfinishedImports() {
    auto keep = keepAlive();
    const QString dir = importJournalDir();
    if (!QFileInfo(dir).isDir()) co_return;
    const QStringList journals = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden);
    for (const QString& name : journals) {
        const QString path = dir + QLatin1Char('/') + name;
        try {
            QStringList ids;
            const std::optional<QString> text = readTextIfAny(path);
            const std::optional<json::Value> v = text ? parseIfJson(*text) : std::nullopt;
            if (v && v->is_object())
                if (const json::Array* a = json::optArray(v->get_object(), "ids"))
                    for (const json::Value& id : *a)
                        if (id.is_string()) ids << json::toQString(id.get_string());
            log::info(kLogEncStore, QStringLiteral("Rolling back an unfinished import of %1 note(s)").arg(ids.size()));
            co_await rollBackImport(ids, path);
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Rolling back an unfinished import"), e);
        }
    }
}

}  // namespace skerrow
