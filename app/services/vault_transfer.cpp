#include "services/vault_transfer.h"

#include "services/session/note_catalogue_target.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <string>
#include <unordered_map>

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
QCoro::Task<std::optional<QString>> findCopy(TargetVaultCatalogue& target, const NoteExport& note,
                                             QString transferId) {
    QStringList candidates;
    for (const IndexRecord& r : target.store().records())
        if (!r.trashed && r.title == note.title && r.kind == note.kind) candidates << r.id;
    for (const QString& id : std::as_const(candidates)) {
        std::optional<json::Object> doc;
        try {
            const bool np = target.store().hasNotePassword(id);
            if (np && !note.notePassword) continue;
            if (np) target.rememberNotePassword(id, *note.notePassword);
            doc = co_await target.read(id);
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

// ---- a copy's own block ids ----

using IdMap = std::unordered_map<std::string, std::string>;

QString textOf(const json::Value* v) { return v && v->is_string() ? json::toQString(v->get_string()) : QString(); }

void renameId(json::Value* v, const IdMap& renamed) {
    if (!v || !v->is_string()) return;
    if (const auto it = renamed.find(std::string(v->get_string())); it != renamed.end()) *v = json::String(it->second);
}

// A link target "Title#^block" (an embed's may go on with "?preview=..."): its block renamed
// when the link names this note, by its id or by its title (or by none: "#^block").
void renameTargetBlock(json::Value* target, const IdMap& renamed, const QString& title, bool namesThisNote) {
    const QString t = textOf(target);
    const qsizetype mark = t.indexOf(QStringLiteral("#^"));
    if (mark < 0) return;
    const QString note = t.left(mark).trimmed();
    if (!namesThisNote && !note.isEmpty() && note.compare(title.trimmed(), Qt::CaseInsensitive) != 0) return;
    qsizetype end = mark + 2;
    while (end < t.size() && t[end] != QLatin1Char('?') && t[end] != QLatin1Char('|') && t[end] != QLatin1Char(']'))
        ++end;
    const auto it = renamed.find(t.mid(mark + 2, end - mark - 2).toStdString());
    if (it == renamed.end()) return;
    *target = json::str(t.left(mark + 2) + QString::fromStdString(it->second) + t.mid(end));
}

// What a block keeps that names a block of the same note: a caption's image, a reference or an
// embed of one of its blocks, and wiki links in any of its texts (table cells and collapsible
// parts too).
void followRenamedBlocks(json::Value& v, const IdMap& renamed, const QString& sourceId, const QString& title) {
    if (v.is_array()) {
        for (json::Value& e : v.as_array()) followRenamedBlocks(e, renamed, sourceId, title);
        return;
    }
    if (!v.is_object()) return;
    json::Object& o = v.as_object();
    renameId(o.if_contains("for_node_id"), renamed);
    if (o.contains("target_block_id") && textOf(o.if_contains("target_note_id")) == sourceId)
        renameId(o.if_contains("target_block_id"), renamed);
    if (const QString kind = textOf(o.if_contains("kind"));
        kind == QLatin1String("wiki") || kind == QLatin1String("wikilink")) {
        if (json::Value* data = o.if_contains("data"); data && data->is_object())
            renameTargetBlock(data->as_object().if_contains("target"), renamed, title,
                              textOf(data->as_object().if_contains("targetNoteId")) == sourceId);
    }
    if (textOf(o.if_contains("type")) == QLatin1String("embed"))
        if (json::Value* attrs = o.if_contains("attrs"); attrs && attrs->is_object())
            renameTargetBlock(attrs->as_object().if_contains("target"), renamed, title, false);
    for (auto& m : o) followRenamedBlocks(m.value(), renamed, sourceId, title);
}

// Every block of the copy under a new id, and what names its blocks following them: a second
// copy of the same note shares no block id with the first or with the source.
void giveOwnBlockIds(json::Object& document, const QString& sourceId, const QString& title) {
    json::Value* body = document.if_contains("doc");
    json::Value* blocks = body && body->is_object() ? body->as_object().if_contains("blocks") : nullptr;
    if (!blocks || !blocks->is_object()) return;
    IdMap renamed;
    json::Object fresh;
    for (auto& [oldId, block] : blocks->as_object()) {
        const std::string id = uuidV4().toStdString();
        renamed[std::string(oldId)] = id;
        json::Value b = std::move(block);
        if (b.is_object()) b.as_object()["id"] = json::String(id);
        fresh[id] = std::move(b);
    }
    *blocks = std::move(fresh);
    if (json::Value* root = body->as_object().if_contains("root"); root && root->is_array())
        for (json::Value& id : root->as_array()) renameId(&id, renamed);
    followRenamedBlocks(*blocks, renamed, sourceId, title);
    if (json::Value* meta = document.if_contains("meta"); meta && meta->is_object())
        if (json::Value* decorations = meta->as_object().if_contains("decorations");
            decorations && decorations->is_array())
            for (json::Value& d : decorations->as_array())
                if (d.is_object())
                    if (json::Value* anchor = d.as_object().if_contains("anchor"); anchor && anchor->is_object())
                        renameId(anchor->as_object().if_contains("block_id"), renamed);
}

// References of the copy to the source note by its id name the copy instead; true when any did.
bool nameTheCopy(json::Value& v, const QString& sourceId, const QString& copyId) {
    bool changed = false;
    if (v.is_array()) {
        for (json::Value& e : v.as_array()) changed |= nameTheCopy(e, sourceId, copyId);
        return changed;
    }
    if (!v.is_object()) return false;
    for (auto& m : v.as_object()) {
        if ((m.key() == "target_note_id" || m.key() == "targetNoteId") && textOf(&m.value()) == sourceId) {
            m.value() = json::str(copyId);
            changed = true;
        } else {
            changed |= nameTheCopy(m.value(), sourceId, copyId);
        }
    }
    return changed;
}

// The copy's own document with its references to the source note turned to it, written when
// there were any (before its note password: the copy is still readable without it).
QCoro::Task<void> pointSelfReferencesAtCopy(TargetVaultCatalogue& target, QString copyId, QString sourceId) {
    std::optional<json::Object> doc = co_await target.read(copyId);
    if (!doc) co_return;
    json::Value* body = doc->if_contains("doc");
    if (!body || !nameTheCopy(*body, sourceId, copyId)) co_return;
    co_await target.writeDocument(copyId, std::move(*doc));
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
    auto prompt = ownedCoroutine([given](QString) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> p = std::move(*given);
        given->reset();
        co_return p;
    });
    auto store = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    co_await store->init(targetPath);
    co_return store;
}

QCoro::Task<QString> importNoteToVault(NoteExport note, bool keepCreated, std::shared_ptr<EncryptedRepo> targetStore) {
    // Every write into the target goes through its own note door.
    TargetVaultCatalogue door(targetStore);
    const QString root = door.rootPath();
    EncryptedRepo* target = &door.store();
    const QString intent = intentPath(root, note.sourceVaultId, note.sourceId);
    std::optional<QString> transferId = readIntent(intent);
    if (transferId) {
        // Tried before and cut short: its copy, if it became a note, is completed, not doubled.
        if (const std::optional<QString> found = co_await findCopy(door, note, *transferId)) {
            if (hasEveryAttachment(*target, *found, note)) {
                if (!target->hasNotePassword(*found)) {
                    co_await pointSelfReferencesAtCopy(door, *found, note.sourceId);
                    co_await door.ensureHistory(*found);
                    if (note.notePassword)
                        co_await door.setNotePassword(*found, *note.notePassword, note.notePasswordHint);
                } else {
                    co_await door.ensureHistory(*found);
                }
                log::info(kTag,
                          QStringLiteral("note %1 was already written into %2 as %3").arg(note.sourceId, root, *found));
                co_return *found;
            }
            co_await door.deleteForever(*found);  // a copy without all it holds is no copy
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
            meta["updated_at"] = std::int64_t(now);
            if (!keepCreated) meta["created_at"] = std::int64_t(now);
        }
        giveOwnBlockIds(doc, note.sourceId, note.title);
        // What the source's index derived from its blocks names the old ids: derived anew.
        if (doc.contains("derived")) doc["derived"] = nullptr;
        doc[kTransferKey] = json::str(*transferId);
        in.document = std::move(doc);
        for (const auto& [name, bytes] : note.attachments) in.attachments.emplace_back(name, bytes);
        // Text and attachments written, then one index save makes the note live; a failure or
        // a kill before that save leaves none of it once the target is opened again.
        std::vector<ImportedNote> batch;
        batch.push_back(std::move(in));
        const std::optional<QStringList> ids = co_await door.importPackage(std::move(batch));
        if (!ids || ids->size() != 1) throw StateError(QStringLiteral("The note was not written into the target"));
        id = ids->front();
        // The store leaves out an attachment it could not write: here that fails the copy.
        if (!hasEveryAttachment(*target, *id, note))
            throw IoError(QStringLiteral("An attachment of the note could not be written into the target"));
        co_await pointSelfReferencesAtCopy(door, *id, note.sourceId);
        // History begins with the document as it stays, before the note password locks it.
        co_await door.ensureHistory(*id);
        if (note.notePassword) co_await door.setNotePassword(*id, *note.notePassword, note.notePasswordHint);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A half note and the images written for it are taken out again before the failure is
        // reported, so the source is never trashed for a note that did not arrive.
        if (id) {
            try {
                co_await door.deleteForever(*id);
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
