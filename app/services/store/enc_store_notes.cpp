// Note content: creating, reading and writing notes under their data keys,
// draft payloads, and note passwords (a second wrap of a note's data key).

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

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace skerrow {

using namespace encstore;

crypto::MkKdfParams encstore::notePasswordParams(const json::Object& np) {
    auto salt = np.find("salt");
    auto iter = np.find("iter");
    if (salt == np.end() || !salt->value().is_string() || iter == np.end() || !iter->value().is_number())
        throw StateError(ErrorCode::damaged, localized(QStringLiteral("Note password parameters missing (salt/iter)"),
                                                       QStringLiteral("笔记密码参数缺失（盐值/迭代次数）")));
    crypto::MkKdfParams params;
    params.salt = json::toQString(salt->value().get_string());
    params.iter = json::getIntTruncating(np, "iter");
    return params;
}

namespace {

crypto::SecretKey unwrapOrBadPassword(const crypto::SecretKey& kek, const json::Object& np) {
    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(np);
    std::optional<crypto::SecretKey> dek = wrapped ? crypto::tryUnwrapDek(kek, *wrapped) : std::nullopt;
    if (!dek) throw badNotePassword();
    return std::move(*dek);
}

// The document's own check, with the code of damage: a file that decrypts to no document the
// reader takes is as unreadable as one that does not decrypt.
void checkStoredDocument(const json::Object& doc) {
    try {
        checkPrimaryDocumentAccepted(doc);
    } catch (const AppError& e) {
        throw StateError(ErrorCode::damaged, e.message());
    }
}

// A note file's bytes as its text reader takes them: an error for bytes that are not UTF-8, a
// leading byte order mark dropped (the decoder drops it).
QByteArray noteFileBytes(const QString& path) {
    QByteArray bytes = fileio::readAll(path);
    if (!QByteArrayView(bytes).isValidUtf8()) decodeUtf8Strict(bytes);  // its FormatError
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

// The document of a note file's bytes, as its text would be decrypted and parsed, without a
// text of the file, of its ciphertext or of the document: each form goes once the next is made.
json::Object openNoteFile(const crypto::SecretKey& dek, QByteArray file) {
    QByteArray plain = crypto::decryptBytesWithDekUtf8(dek, std::move(file));
    if (plain.startsWith("\xEF\xBB\xBF") || !QByteArrayView(plain).isValidUtf8())
        return json::parseObject(decodeUtf8Strict(plain));  // as the text reader takes it, or its error
    json::Value value = json::parseUtf8(plain);
    plain = QByteArray();
    if (!value.is_object()) throw TypeError(QStringLiteral("JSON text must be an object"));
    return std::move(value.get_object());
}

StateError notLocked() {
    return StateError(ErrorCode::invalidArgument,
                      localized(QStringLiteral("This note is not locked"), QStringLiteral("该笔记未锁定")));
}

}  // namespace

// ---- records and keys ----

IndexRecord EncryptedRepo::getRecord(const QString& noteId) {
    // Read through the const lookup: the other would copy every record while a save's seal
    // shares them.
    if (const IndexRecord* r = std::as_const(index_).find(noteId)) return *r;
    loadIndex();
    if (const IndexRecord* r = std::as_const(index_).find(noteId)) return *r;
    throw missingRecord(noteId);
}

crypto::SecretKey EncryptedRepo::noteDekFromMk(const IndexRecord& record, const QString& missingMkMessage) const {
    return keys_.noteDek(record, missingMkMessage);
}

QCoro::Task<crypto::SecretKey> EncryptedRepo::noteDekForRead(IndexRecord record, std::optional<QString> npPassword,
                                                             std::optional<QString> npKeyB64, bool lockedWhenHasNp) {
    auto keep = keepAlive();
    const std::optional<json::Object> np = record.wrap("np");
    const bool locked = np.has_value() || (lockedWhenHasNp && record.hasNp);
    if (npPassword) {
        if (!np) throw notLocked();
        const crypto::MkKdfParams params = notePasswordParams(*np);
        const crypto::SecretKey npKey = co_await crypto::deriveMk(*npPassword, params);
        co_return unwrapOrBadPassword(npKey, *np);
    }
    if (npKeyB64 && locked) {
        if (!np) throw notLocked();
        crypto::SecretKey npKey;
        try {
            npKey = crypto::SecretKey(crypto::b64d(*npKeyB64));
        } catch (const std::exception&) {
            throw badNotePassword();
        }
        co_return unwrapOrBadPassword(npKey, *np);
    }
    if (locked) throw notePasswordRequired();
    if (!keys_.master) throw vaultNotUnlocked();
    const std::optional<json::Object> mk = record.wrap("mk");
    if (!mk)
        throw StateError(
            ErrorCode::damaged,
            localized(QStringLiteral("Record missing available DEK wrap"), QStringLiteral("记录缺少可用的 DEK 包裹")));
    co_return crypto::unwrapDek(*keys_.master, crypto::Wrapped::fromJson(*mk));
}

QCoro::Task<void> EncryptedRepo::verifyCurrentNotePassword(IndexRecord record, std::optional<QString> currentPassword) {
    const std::optional<json::Object> np = record.wrap("np");
    if (!np) co_return;
    if (!currentPassword) throw notePasswordRequired();
    auto keep = keepAlive();
    const crypto::MkKdfParams params = notePasswordParams(*np);
    const crypto::SecretKey npKey = co_await crypto::deriveMk(*currentPassword, params);
    unwrapOrBadPassword(npKey, *np);
}

QCoro::Task<void> EncryptedRepo::checkNotePassword(QString noteId, QString password) {
    co_await verifyCurrentNotePassword(getRecord(noteId), std::move(password));
}

// ---- creating, reading and writing notes ----

QCoro::Task<IndexRecord> EncryptedRepo::create(QString kindName, QStringList tags, QString title, QString initialPlain) {
    auto keep = keepAlive();
    if (!keys_.master)
        throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: create/write prohibited"));
    const qint64 now = Clock::current().nowMs();
    const QString id = uuidV4();
    const crypto::SecretKey dek(crypto::randBytes(crypto::kKeyBytes));

    if (!initialPlain.isEmpty()) {
        // A large text (an imported document) is sealed on a worker, so that the window goes on.
        constexpr qsizetype kSealOnWorkerChars = 1 << 20;
        QString sealed;
        if (initialPlain.size() > kSealOnWorkerChars) {
            auto seal = [dek, initialPlain] { return crypto::encryptTextWithDek(dek, initialPlain); };
            sealed = co_await runInWorker(std::move(seal));
        } else {
            sealed = crypto::encryptTextWithDek(dek, initialPlain);
        }
        co_await writeInside(notePath(id, kMdEnc), sealed);
    } else {
        const json::Object doc = primaryDocumentSkeleton(id, title, kindName, now, uuidV4());
        const QString sealed = crypto::encryptTextWithDek(dek, json::write(doc));
        co_await writeInside(notePath(id, kJsonEnc), sealed);
    }

    IndexRecord record;
    record.id = id;
    record.kind = kindName;
    record.title = title;
    record.tags = tags;
    record.created = now;
    record.updated = now;
    // Wrapped only now, under the master key in force after the write: a
    // password change may have run while the note file was being written.
    if (!keys_.master)
        throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: create/write prohibited"));
    record.wraps.emplace("mk", crypto::wrapDek(*keys_.master, dek.bytes()).toJson());
    // Pending until saved, so that a reload meanwhile keeps the new record.
    insertIndexRecord(record);
    co_await saveIndex();
    co_return record;
}

bool EncryptedRepo::primaryJsonExists(const QString& noteId) const { return fileExists(notePath(noteId, kJsonEnc)); }

std::optional<QString> EncryptedRepo::primaryJsonFile(const QString& noteId) const {
    for (const QString& path : {notePath(noteId, kJsonEnc), trashPath(noteId, kJsonEnc)})
        if (fileExists(path)) return path;
    return std::nullopt;
}

qint64 EncryptedRepo::primaryJsonSize(const QString& noteId) const {
    try {
        const std::optional<QString> file = primaryJsonFile(noteId);
        return file ? QFileInfo(*file).size() : 0;
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Reading a note's size"), e);
        return 0;
    }
}

std::optional<QString> EncryptedRepo::legacyNoteFile(const QString& noteId) {
    const IndexRecord record = getRecord(noteId);
    const QString candidates[4] = {
        record.trashed ? trashPath(noteId, kMdEnc) : notePath(noteId, kMdEnc),
        record.trashed ? trashPath(noteId, kMd) : notePath(noteId, kMd),
        record.trashed ? notePath(noteId, kMdEnc) : trashPath(noteId, kMdEnc),
        record.trashed ? notePath(noteId, kMd) : trashPath(noteId, kMd),
    };
    for (const QString& c : candidates)
        if (fileExists(c)) return c;
    return std::nullopt;
}

QString EncryptedRepo::keepDamagedCopy(const QString& path) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (QDir::cleanPath(dir) != QDir::cleanPath(notesDir_) && QDir::cleanPath(dir) != QDir::cleanPath(trashDir_))
        throw StateError(ErrorCode::refusedLink, QStringLiteral("Not a note file: ") + path);
    fileio::requireNoLinkBelow(root_, dir);
    const QByteArray bytes = fileio::readAll(path);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    // Opening the note again makes no second copy of the same bytes.
    for (const fileio::DirEntry& e : fileio::listDirNoFollow(dir))
        if (e.isRegularFile && e.name.startsWith(prefix) && QFileInfo(e.path).size() == bytes.size() &&
            fileio::readAll(e.path) == bytes)
            return e.path;
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs()).toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = dir + QLatin1Char('/') + prefix + stamp;
    for (int n = 2; fileio::entryExists(copy); ++n)
        copy = dir + QLatin1Char('/') + prefix + stamp + QLatin1Char('-') + QString::number(n);
    // Written whole and synced, never over anything: the name was free a moment ago.
    fileio::writeAtomicSync(copy, bytes);
    log::error(kLogEncStore, QStringLiteral("kept the unreadable %1 as %2").arg(info.fileName(), QFileInfo(copy).fileName()));
    return copy;
}

QCoro::Task<std::optional<json::Object>> EncryptedRepo::readPrimaryJson(QString noteId, std::optional<QString> npPassword,
                                                                        std::optional<QString> npKeyB64) {
    auto keep = keepAlive();
    const std::optional<QString> path = primaryJsonFile(noteId);
    if (!path) co_return std::nullopt;
    json::Object doc = co_await readPrimaryJsonFromPath(noteId, *path, npKeyB64, npPassword);
    co_return doc;
}

QCoro::Task<json::Object> EncryptedRepo::readPrimaryJsonFromPath(QString noteId, QString path,
                                                                 std::optional<QString> npKeyB64,
                                                                 std::optional<QString> npPassword) {
    auto keep = keepAlive();
    const IndexRecord record = getRecord(noteId);
    QByteArray file = noteFileBytes(path);
    const crypto::SecretKey dek = co_await noteDekForRead(record, npPassword, npKeyB64, false);
    json::Object doc;
    if (file.size() <= kWorkerThresholdChars) {
        doc = openNoteFile(dek, std::move(file));
    } else {
        auto work = [dek, file = std::move(file)]() mutable { return openNoteFile(dek, std::move(file)); };
        doc = co_await runInWorker(std::move(work));
    }
    checkStoredDocument(doc);
    co_return doc;
}

QCoro::Task<void> EncryptedRepo::writePrimaryJson(QString noteId, PrimaryDocument document,
                                                  std::optional<QString> preEncodedJson, RecordMutator mutateMeta,
                                                  bool silent) {
    const std::shared_ptr<const json::Object> doc = std::move(document.held);
    auto keep = keepAlive();
    if (!keys_.master) throw writeProhibited();
    const QString path = notePath(noteId, kJsonEnc);
    // Taken before the first wait, so that writes of one note keep their call order.
    const NoteLock lock = co_await lockNote(noteId);
    if (!keys_.master) throw writeProhibited();

    const IndexRecord record = getRecord(noteId);
    const crypto::SecretKey dek = noteDekFromMk(
        record, localized(QStringLiteral("Record missing MK wrap, cannot save"), QStringLiteral("记录缺少 MK 包裹，无法保存")));
    // Each form of the text goes as the next is made: a note's can be long.
    QByteArray bytes = preEncodedJson ? utf8Bytes(*preEncodedJson) : json::writeTextBytes(*doc);
    preEncodedJson.reset();
    QByteArray sealed;
    if (bytes.size() <= kWorkerThresholdChars) {
        sealed = crypto::encryptBytesWithDekUtf8(dek, std::move(bytes));
    } else {
        auto work = [dek, bytes = std::move(bytes)]() mutable { return crypto::encryptBytesWithDekUtf8(dek, std::move(bytes)); };
        sealed = co_await runInWorker(std::move(work));
    }
    // "<id>.json.enc.tmp", synced, then renamed over the note file.
    co_await fileio::writeAtomic(path, std::move(sealed));
    if (primaryWritten_) primaryWritten_(noteId, path, *doc);

    if (mutateMeta) {
        if (IndexRecord* r = index_.find(noteId)) {
            index_.mutate(*r, mutateMeta);
            if (!silent) r->updated = Clock::current().nowMs();
        }
        co_await saveIndex();
    } else if (silent) {
        co_await saveIndex();
    }
}

QCoro::Task<std::optional<EncryptedRepo::SealedNoteText>> EncryptedRepo::readSealedPrimary(QString noteId) {
    auto keep = keepAlive();
    const std::optional<QString> path = primaryJsonFile(noteId);
    if (!path) co_return std::nullopt;
    const IndexRecord record = getRecord(noteId);
    SealedNoteText out;
    out.sealed = readText(*path);
    out.dek = co_await noteDekForRead(record, std::nullopt, std::nullopt, false);
    co_return out;
}

QCoro::Task<EncryptedRepo::SealedNoteText> EncryptedRepo::readSealedLegacy(QString noteId,
                                                                           std::optional<QString> npPassword) {
    auto keep = keepAlive();
    const IndexRecord record = getRecord(noteId);
    const std::optional<QString> path = legacyNoteFile(noteId);
    if (!path) throw StateError(ErrorCode::notFound, QStringLiteral("Note file not found: id=") + noteId);
    SealedNoteText out;
    out.sealed = readText(*path);
    out.dek = co_await noteDekForRead(record, npPassword, std::nullopt, false);
    co_return out;
}

crypto::SecretKey EncryptedRepo::noteDekForWrite(const QString& noteId) {
    if (!keys_.master) throw writeProhibited();
    return noteDekFromMk(getRecord(noteId), localized(QStringLiteral("Record missing MK wrap, cannot save"),
                                                      QStringLiteral("记录缺少 MK 包裹，无法保存")));
}

QCoro::Task<bool> EncryptedRepo::writeSealedPrimaryJson(QString noteId, QString sealed, RecordMutator mutateMeta) {
    auto keep = keepAlive();
    if (!keys_.master) throw writeProhibited();
    const QString path = notePath(noteId, kJsonEnc);
    const NoteLock lock = co_await lockNote(noteId);
    if (!keys_.master) throw writeProhibited();
    // The record must still be there: a note deleted meanwhile gets no file back.
    getRecord(noteId);
    if (primaryJsonFile(noteId)) co_return false;
    co_await fileio::writeAtomic(path, utf8Bytes(sealed));
    if (mutateMeta)
        if (IndexRecord* r = index_.find(noteId)) index_.mutate(*r, mutateMeta);
    co_return true;
}

QCoro::Task<QString> EncryptedRepo::readPlain(QString noteId, std::optional<QString> npPassword) {
    auto keep = keepAlive();
    const IndexRecord record = getRecord(noteId);
    const std::optional<QString> path = legacyNoteFile(noteId);
    if (!path) throw StateError(ErrorCode::notFound, QStringLiteral("Note file not found: id=") + noteId);
    const QString text = readText(*path);
    const crypto::SecretKey dek = co_await noteDekForRead(record, npPassword, std::nullopt, false);
    co_return crypto::decryptTextWithDek(dek, text);
}

std::optional<QString> EncryptedRepo::encryptPrimaryJsonContent(const QString& noteId, const json::Object& doc) const {
    if (!keys_.master) return std::nullopt;
    const IndexRecord* r = index_.find(noteId);
    if (!r || !r->wrap("mk")) return std::nullopt;
    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(*r->wrap("mk"));
    const std::optional<crypto::SecretKey> dek = wrapped ? crypto::tryUnwrapDek(*keys_.master, *wrapped) : std::nullopt;
    if (!dek) return std::nullopt;
    return crypto::encryptTextWithDek(*dek, json::write(doc));
}

std::optional<json::Object> EncryptedRepo::decryptPrimaryJsonFile(const QString& noteId, const QString& filePath) const {
    if (!keys_.master || !fileExists(filePath)) return std::nullopt;
    const IndexRecord* r = index_.find(noteId);
    if (!r || !r->wrap("mk")) return std::nullopt;
    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(*r->wrap("mk"));
    const std::optional<crypto::SecretKey> dek = wrapped ? crypto::tryUnwrapDek(*keys_.master, *wrapped) : std::nullopt;
    const std::optional<QString> text = dek ? readTextIfAny(filePath) : std::nullopt;
    const std::optional<QByteArray> plain = text ? crypto::tryDecryptBytes(*dek, *text) : std::nullopt;
    const std::optional<QString> json = plain ? utf8IfValid(*plain) : std::nullopt;
    const std::optional<json::Value> v = json ? parseIfJson(*json) : std::nullopt;
    if (!v || !v->is_object()) return std::nullopt;
    return v->get_object();
}

QString EncryptedRepo::encryptDraftPayloadWithNoteDek(const QString& payload, const QString& noteId) {
    return crypto::encryptTextWithDek(draftPayloadDek(noteId), payload);
}

crypto::SecretKey EncryptedRepo::draftPayloadDek(const QString& noteId) {
    if (!keys_.master) throw writeProhibited();
    const IndexRecord record = getRecord(noteId);
    return noteDekFromMk(record, localized(QStringLiteral("Record missing MK wrap, cannot save Draft"),
                                           QStringLiteral("记录缺少 MK 包裹，无法保存草稿")));
}

QCoro::Task<QString> EncryptedRepo::decryptDraftPayloadWithNoteDek(QString noteId, QString secretBoxJson,
                                                                   std::optional<QString> npPassword) {
    auto keep = keepAlive();
    const IndexRecord record = getRecord(noteId);
    const crypto::SecretKey dek = co_await noteDekForRead(record, npPassword, std::nullopt, true);
    co_return crypto::decryptTextWithDek(dek, secretBoxJson);
}

// ---- note passwords ----

QCoro::Task<void> EncryptedRepo::setNotePassword(QString noteId, QString password, std::optional<QString> hint,
                                                 std::optional<QString> currentPassword) {
    auto keep = keepAlive();
    co_await ensureUnlocked(
        localized(QStringLiteral("Enter vault password to lock note"), QStringLiteral("请输入库密码以锁定笔记")));
    const QString missingMk = localized(QStringLiteral("Record missing MK wrap, cannot set note password"),
                                        QStringLiteral("记录缺少 MK 包裹，无法设置二次密码"));
    const IndexRecord record = getRecord(noteId);
    if (!record.wrap("mk")) throw StateError(ErrorCode::damaged, missingMk);
    co_await verifyCurrentNotePassword(record, currentPassword);
    // The record as it stands after the wait (a password change may have re-wrapped it).
    const crypto::SecretKey dek = noteDekFromMk(getRecord(noteId), missingMk);

    crypto::MkKdfParams params;
    params.salt = crypto::b64(crypto::randBytes(crypto::MkKdfParams::kSaltBytes));
    params.iter = kNotePasswordIterations;
    const crypto::SecretKey npKey = co_await crypto::deriveMk(password, params);
    const crypto::Wrapped wrapped = crypto::wrapDek(npKey, dek.bytes());
    crypto::unwrapDek(npKey, wrapped);  // the new wrap must open before it replaces anything

    IndexRecord* r = index_.find(noteId);
    if (!r) throw missingRecord(noteId);
    json::Object np = wrapped.toJson();
    np.emplace("salt", json::str(params.salt));
    np.emplace("iter", params.iter);
    json::Object wraps = r->wraps;
    wraps["np"] = std::move(np);
    r->wraps = std::move(wraps);
    r->hasNp = true;
    attachments_.forgetNotePasswordKeys(noteId);
    const QString trimmedHint = hint ? hint->trimmed() : QString();
    r->setNpHint(trimmedHint.isEmpty() ? std::nullopt : std::optional<QString>(trimmedHint));
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

QCoro::Task<void> EncryptedRepo::clearNotePassword(QString noteId, std::optional<QString> currentPassword) {
    auto keep = keepAlive();
    if (!keys_.master) throw vaultNotUnlocked();
    const IndexRecord record = getRecord(noteId);
    co_await verifyCurrentNotePassword(record, currentPassword);
    IndexRecord* r = index_.find(noteId);
    if (!r) throw missingRecord(noteId);
    r->wraps.erase("np");
    r->hasNp = false;
    attachments_.forgetNotePasswordKeys(noteId);
    r->setNpHint(std::nullopt);
    r->updated = Clock::current().nowMs();
    co_await saveIndex();
}

bool EncryptedRepo::hasNotePassword(const QString& noteId) { return getRecord(noteId).hasWrap("np"); }

QCoro::Task<void> EncryptedRepo::whileNoteHeld(QString noteId, std::function<void()> work) {
    auto keep = keepAlive();
    const NoteLock lock = co_await lockNote(noteId);
    work();
}

std::optional<QString> EncryptedRepo::getNpHint(const QString& noteId) const {
    const IndexRecord* r = index_.find(noteId);
    if (!r || !r->npHint() || r->npHint()->isEmpty()) return std::nullopt;
    return r->npHint();
}

}  // namespace skerrow
