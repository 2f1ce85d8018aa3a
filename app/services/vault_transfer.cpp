#include "services/vault_transfer.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <exception>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("VaultTransfer");

// Decoration images are stored once per vault by their hash; the document names them by it.
QStringList decorationHashes(const json::Object& document) {
    static const QRegularExpression hex(QStringLiteral("\\b[0-9a-f]{64}\\b"));
    QSet<QString> seen;
    QStringList out;
    const QString text = json::write(document);
    for (auto it = hex.globalMatch(text); it.hasNext();) {
        const QString h = it.next().captured(0);
        if (!seen.contains(h)) {
            seen.insert(h);
            out << h;
        }
    }
    return out;
}

// The key the copy carries in its document, naming the transfer that made it.
constexpr std::string_view kTransferKey = "transfer_id";

// "<target>/.transfers/<hash of source vault and note>.json": the transfer of that note under
// way into this target, until the caller finishes it.
QString intentPath(const QString& targetRoot, const QString& sourceVaultId, const QString& sourceNoteId) {
    const QByteArray key = QCryptographicHash::hash((sourceVaultId + QLatin1Char('\n') + sourceNoteId).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex();
    return targetRoot + QStringLiteral("/.transfers/") + QString::fromLatin1(key) + QStringLiteral(".json");
}

std::optional<QString> readIntent(const QString& path) {
    try {
        const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
        if (!bytes) return std::nullopt;
        const json::Object o = json::parseObject(QString::fromUtf8(*bytes));
        if (const json::Value* v = o.if_contains(kTransferKey); v && v->is_string())
            return json::toQString(v->get_string());
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Reading an unfinished transfer"), e);
    }
    return std::nullopt;  // unreadable: a new transfer
}

// The live note of the target that this transfer made, found among those of its title and kind.
QCoro::Task<std::optional<QString>> findCopy(std::shared_ptr<EncryptedRepo> target, const NoteExport& note,
                                             QString transferId) {
    QStringList candidates;
    for (const IndexRecord& r : target->records())
        if (!r.trashed && r.title == note.title && r.kind == note.kind) candidates << r.id;
    for (const QString& id : std::as_const(candidates)) {
        std::optional<json::Object> doc;
        try {
            const bool np = target->hasNotePassword(id);
            if (np && !note.notePassword) continue;
            doc = co_await target->readPrimaryJson(id, np ? note.notePassword : std::nullopt);
        } catch (const std::exception&) {
            continue;  // not one to read, so not ours
        }
        if (!doc) continue;
        if (const json::Value* v = doc->if_contains(kTransferKey);
            v && v->is_string() && json::toQString(v->get_string()) == transferId)
            co_return id;
    }
    co_return std::nullopt;
}

bool hasEveryAttachment(EncryptedRepo& target, const QString& id, const NoteExport& note) {
    const QStringList names = target.listAttachmentNames(id);
    for (const auto& [name, bytes] : note.attachments)
        if (!names.contains(name)) return false;
    return true;
}

}  // namespace

QCoro::Task<NoteExport> exportNoteFromVault(std::shared_ptr<EncryptedRepo> source, QString noteId,
                                            std::optional<QString> notePassword) {
    const std::optional<IndexRecord> record = source->findRecord(noteId);
    if (!record) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: %1").arg(noteId));
    const bool np = source->hasNotePassword(noteId);
    if (np && (!notePassword || notePassword->isEmpty()))
        throw StateError(ErrorCode::notePasswordRequired, QStringLiteral("Please unlock the note first"));
    if (!source->primaryJsonExists(noteId))
        throw StateError(ErrorCode::notFound, QStringLiteral("Primary JSON not found for note %1").arg(noteId));
    NoteExport out;
    out.sourceVaultId = source->vaultId().isEmpty() ? QDir::cleanPath(source->rootPath()) : source->vaultId();
    out.sourceId = noteId;
    out.title = record->title;
    out.kind = record->kind;
    out.tags = record->tags;
    out.createdMs = record->created;
    if (np) {
        out.notePassword = notePassword;
        out.notePasswordHint = source->getNpHint(noteId);
    }
    const std::optional<json::Object> doc = co_await source->readPrimaryJson(noteId, out.notePassword);
    if (!doc) throw StateError(ErrorCode::notFound, QStringLiteral("Primary JSON not found for note %1").arg(noteId));
    out.document = *doc;
    for (const QString& name : source->listAttachmentNames(noteId))
        out.attachments.append({name, co_await source->readAttachment(noteId, name, out.notePassword)});
    for (const QString& hash : decorationHashes(out.document))
        if (std::optional<QByteArray> bytes = source->readDecorationBlob(hash)) out.decorations.append({hash, *bytes});
    co_return out;
}

QCoro::Task<std::shared_ptr<EncryptedRepo>> openTransferTarget(QString targetPath, QString password) {
    // One answer for the one unlock attempt; any later prompt is a cancel.
    auto given = std::make_shared<std::optional<QString>>(password);
    auto prompt = [given](QString) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> p = std::move(*given);
        given->reset();
        co_return p;
    };
    auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    co_await store->init(targetPath);
    co_return store;
}

QCoro::Task<QString> importNoteToVault(NoteExport note, bool keepCreated, std::shared_ptr<EncryptedRepo> target) {
    const QString root = target->rootPath();
    const QString intent = intentPath(root, note.sourceVaultId, note.sourceId);
    std::optional<QString> transferId = readIntent(intent);
    if (transferId) {
        // Tried before and cut short: its copy, if it became a note, is completed, not doubled.
        if (const std::optional<QString> found = co_await findCopy(target, note, *transferId)) {
            if (hasEveryAttachment(*target, *found, note)) {
                if (note.notePassword && !target->hasNotePassword(*found))
                    co_await target->setNotePassword(*found, *note.notePassword, note.notePasswordHint);
                log::info(kTag,
                          QStringLiteral("note %1 was already written into %2 as %3").arg(note.sourceId, root, *found));
                co_return *found;
            }
            co_await target->deleteForever(*found);  // a copy without all it holds is no copy
        }
    } else {
        transferId = uuidV4();
        fileio::ensureDirBelow(root, QFileInfo(intent).absolutePath());
        // On disk before the copy can be: a kill after the copy's save still finds its name.
        json::Object o{{std::string(kTransferKey), json::str(*transferId)}, {"source_note", json::str(note.sourceId)}};
        fileio::writeAtomicSync(intent, json::write(o).toUtf8());
    }

    QStringList freshDecorations;  // written here, not there before: a failure takes them out
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        // Decoration images first, so the document never names an image the vault lacks.
        for (const auto& [hash, bytes] : note.decorations) {
            const bool had = target->hasDecorationBlob(hash);
            co_await target->writeDecorationBlob(hash, bytes);
            if (!had) freshDecorations << hash;
        }
        const qint64 now = Clock::current().nowMs();
        ImportedNote in;
        in.meta.kind = note.kind;
        in.meta.title = note.title;
        in.meta.tags = note.tags;
        in.meta.created = keepCreated && note.createdMs > 0 ? note.createdMs : now;
        json::Object doc = note.document;
        if (auto it = doc.find("meta"); it != doc.end() && it->value().is_object()) {
            json::Object& meta = it->value().as_object();
            meta["title"] = json::str(note.title);
            if (!keepCreated) meta["created_at"] = std::int64_t(now);
        }
        doc[kTransferKey] = json::str(*transferId);
        in.document = std::move(doc);
        for (const auto& [name, bytes] : note.attachments) in.attachments.emplace_back(name, bytes);
        // Text and attachments written, then one index save makes the note live; a failure or
        // a kill before that save leaves none of it once the target is opened again.
        std::vector<ImportedNote> batch;
        batch.push_back(std::move(in));
        const std::optional<QStringList> ids = co_await target->importNotes(std::move(batch));
        if (!ids || ids->size() != 1) throw StateError(QStringLiteral("The note was not written into the target"));
        id = ids->front();
        // The store leaves out an attachment it could not write: here that fails the copy.
        if (!hasEveryAttachment(*target, *id, note))
            throw IoError(QStringLiteral("An attachment of the note could not be written into the target"));
        if (note.notePassword) co_await target->setNotePassword(*id, *note.notePassword, note.notePasswordHint);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A half note and the images written for it are taken out again before the failure is
        // reported, so the source is never trashed for a note that did not arrive.
        if (id) {
            try {
                co_await target->deleteForever(*id);
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("could not remove the half-written note %1 from %2: %3")
                                     .arg(*id, root, QString::fromUtf8(e.what())));
            }
        }
        for (const QString& hash : freshDecorations)
            if (!target->removeDecorationBlob(hash))
                log::error(kTag, QStringLiteral("could not remove the decoration image %1 from %2").arg(hash, root));
        std::rethrow_exception(failure);
    }
    const QString newId = *id;
    log::info(kTag, QStringLiteral("note %1 written into %2 as %3").arg(note.sourceId, root, newId));
    co_return newId;
}

QCoro::Task<void> finishNoteTransfer(std::shared_ptr<EncryptedRepo> target, QString sourceVaultId,
                                     QString sourceNoteId) {
    const QString intent = intentPath(target->rootPath(), sourceVaultId, sourceNoteId);
    fileio::removeFile(intent);
    QDir().rmdir(QFileInfo(intent).absolutePath());  // only when no other transfer is under way
    co_return;
}

}  // namespace skerrow
