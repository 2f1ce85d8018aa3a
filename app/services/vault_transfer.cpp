#include "services/vault_transfer.h"

#include "utils/errors.h"
#include "utils/log.h"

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
        const IndexRecord created = co_await target->create(note.kind, note.tags, note.title);
        id = created.id;
        json::Object doc = note.document;
        doc["note_id"] = json::str(*id);
        if (auto it = doc.find("meta"); it != doc.end() && it->value().is_object()) {
            json::Object& meta = it->value().as_object();
            meta["title"] = json::str(note.title);
            if (!keepCreated) meta["created_at"] = std::int64_t(created.created);
        }
        const qint64 createdMs = keepCreated && note.createdMs > 0 ? note.createdMs : created.created;
        EncryptedRepo::RecordMutator keepTime = [createdMs](IndexRecord& r) { r.created = createdMs; };
        co_await target->writePrimaryJson(*id, doc, std::nullopt, keepTime);
        for (const auto& [name, bytes] : note.attachments) co_await target->saveAttachment(bytes, *id, name);
        co_await target->flushResourceRegistry();
        if (note.notePassword) co_await target->setNotePassword(*id, *note.notePassword, note.notePasswordHint);
        co_await target->saveIndex();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A half note (a record without its text or attachments) and the images written for it
        // are taken out again before the failure is reported, so the source is never trashed
        // for a note that did not arrive.
        if (id) {
            try {
                co_await target->deleteForever(*id);
            } catch (const std::exception& e) {
                log::error(kTag, QStringLiteral("could not remove the half-written note %1 from %2: %3")
                                     .arg(*id, target->rootPath(), QString::fromUtf8(e.what())));
            }
        }
        for (const QString& hash : freshDecorations)
            if (!target->removeDecorationBlob(hash))
                log::error(
                    kTag,
                    QStringLiteral("could not remove the decoration image %1 from %2").arg(hash, target->rootPath()));
        std::rethrow_exception(failure);
    }
    const QString newId = *id;
    log::info(kTag, QStringLiteral("note %1 written into %2 as %3").arg(note.sourceId, target->rootPath(), newId));
    co_return newId;
}

}  // namespace skerrow
