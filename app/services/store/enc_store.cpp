// Opening and unlocking of a vault, "mk.json", the keyguard folder and the vault DEK.

#include "services/store/enc_store.h"

#include "models/note_id.h"
#include "platform/libcrypto.h"
#include "services/store/enc_store_index_bytes.h"
#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "services/store/vault_keyguard.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace skerrow {

using namespace encstore;

// ---- helpers shared by the store's files ----

namespace encstore {

QString localStamp(qint64 ms) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const QDate d = t.date();
    const QTime tm = t.time();
    return QStringLiteral("%1%2%3-%4%5%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(tm.hour(), 2, 10, QLatin1Char('0'))
        .arg(tm.minute(), 2, 10, QLatin1Char('0'))
        .arg(tm.second(), 2, 10, QLatin1Char('0'));
}

bool fileExists(const QString& path) { return QFileInfo(path).isFile(); }

void renameReplacing(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return;
    const int err = errno;
    fileio::failWithErrno(QStringLiteral("Cannot move %1 to").arg(from), to, err);
}

void removeFile(const QString& path) {
    if (std::remove(QFile::encodeName(path).constData()) == 0) return;
    const int err = errno;
    if (err != ENOENT) fileio::failWithErrno(QStringLiteral("Cannot delete"), path, err);
}

void copyFileAtomic(const QString& from, const QString& to) { fileio::writeAtomicSync(to, fileio::readAll(from)); }

QString readText(const QString& path) { return decodeUtf8Strict(fileio::readAll(path)); }

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) libcrypto().OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

}  // namespace encstore

// ---- construction and the shared instance ----

EncryptedRepo::EncryptedRepo(PasswordPrompt passwordPrompt, AtomicWrite atomicWrite)
    : passwordPrompt_(std::move(passwordPrompt)),
      atomicWrite_(std::move(atomicWrite)),
      index_(keys_, AtomicWrite::ofBytes([this](QString path, QByteArray bytes) {
                 return writeInside(std::move(path), std::move(bytes));
             })),
      passwordChange_(keys_, index_,
                      PasswordChangeJournal::Steps{
                          [this](crypto::SecretKey from, crypto::SecretKey to) {
                              return reencryptDecorationBlobsForChange(std::move(from), std::move(to));
                          },
                          [this](crypto::SecretKey from, crypto::SecretKey to) {
                              return reencryptMasterKeyBlobsForChange(std::move(from), std::move(to));
                          },
                          [this](const crypto::MkKdfParams& params) { rewriteMkJsonForChange(params); },
                          [this](const QString& path, const QByteArray& bytes) { writeInsideSync(path, bytes); },
                          [this](QString path, QString text) { return writeInside(std::move(path), std::move(text)); },
                      }),
      blobs_(
          keys_, [this](QString path, QString text) { return writeInside(std::move(path), std::move(text)); },
          [this](const QString& path, const QByteArray& bytes) { writeInsideSync(path, bytes); }),
      attachments_(
          keys_, index_, [this](const QString& noteId) { return getRecord(noteId); },
          [this](QString path, QString text) { return writeInside(std::move(path), std::move(text)); },
          [this](QString path, QString text) { return atomicWrite_(std::move(path), std::move(text)); }) {
    index_.setBeforeWrite([this] { return sealMkIfChanged(); });
    index_.setSaveRequest([this] { scheduleDetachedSave(); });
}

EncryptedRepo::~EncryptedRepo() = default;

void EncryptedRepo::lock() {
    keys_.master.reset();
    keys_.other.reset();
    keys_.vaultDek.reset();
    attachments_.forgetAllNotePasswordKeys();
    crypto::forgetRecentKey();
}

std::shared_ptr<EncryptedRepo> requireStore(const std::weak_ptr<EncryptedRepo>& store) {
    if (auto held = store.lock()) return held;
    throw StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
}

StoreAtomicWrite StoreAtomicWrite::ofBytes(Bytes bytes) {
    StoreAtomicWrite write;
    write.bytes_ = std::move(bytes);
    return write;
}

QCoro::Task<void> StoreAtomicWrite::operator()(QString path, QByteArray bytes) const {
    if (bytes_) return bytes_(std::move(path), std::move(bytes));
    // Everything the store writes is UTF-8, so the text writer's bytes are these.
    return text_(std::move(path), QString::fromUtf8(bytes));
}

QCoro::Task<void> StoreAtomicWrite::operator()(QString path, QString text) const {
    if (text_) return text_(std::move(path), std::move(text));
    return bytes_(std::move(path), text.toUtf8());
}

EncryptedRepo::AtomicWrite EncryptedRepo::fileAtomicWrite() {
    return AtomicWrite::ofBytes(
        [](QString path, QByteArray bytes) { return fileio::writeAtomic(std::move(path), std::move(bytes)); });
}

EncryptedRepo::AtomicWrite EncryptedRepo::fileAtomicWriteMakingFolder() {
    // A coroutine, so that a folder that cannot be made fails where the write is awaited.
    return AtomicWrite::ofBytes([](QString path, QByteArray bytes) -> QCoro::Task<void> {
        fileio::ensureDir(QFileInfo(path).absolutePath());
        co_await fileio::writeAtomic(std::move(path), std::move(bytes));
    });
}

std::shared_ptr<EncryptedRepo> EncryptedRepo::keepAlive() { return weak_from_this().lock(); }

QCoro::Task<void> EncryptedRepo::writeInside(QString path, QString text) {
    auto keep = keepAlive();
    fileio::requireNoLinkBelow(root_, QFileInfo(path).path());
    co_await atomicWrite_(path, std::move(text));
}

QCoro::Task<void> EncryptedRepo::writeInside(QString path, QByteArray bytes) {
    auto keep = keepAlive();
    fileio::requireNoLinkBelow(root_, QFileInfo(path).path());
    co_await atomicWrite_(path, std::move(bytes));
}

void EncryptedRepo::writeInsideSync(const QString& path, const QByteArray& bytes) const {
    fileio::requireNoLinkBelow(root_, QFileInfo(path).path());
    fileio::writeAtomicSync(path, bytes);
}

void EncryptedRepo::ensureOwnDir(const QString& path) const { fileio::ensureDirBelow(root_, path); }

// ---- per-note locks and paths ----

QCoro::Task<EncryptedRepo::NoteLock> EncryptedRepo::lockNote(QString noteId) {
    NoteLock lock = co_await noteLocks_.lock(std::move(noteId));
    co_return lock;
}

QString EncryptedRepo::notePath(const QString& noteId, QStringView suffix) const {
    requireSafeNoteId(noteId);
    fileio::requireNoLinkBelow(root_, notesDir_);
    return notesDir_ + QLatin1Char('/') + noteId + suffix.toString();
}

QString EncryptedRepo::trashPath(const QString& noteId, QStringView suffix) const {
    requireSafeNoteId(noteId);
    fileio::requireNoLinkBelow(root_, trashDir_);
    return trashDir_ + QLatin1Char('/') + noteId + suffix.toString();
}

QString EncryptedRepo::historyDir(const QString& noteId) const {
    requireSafeNoteId(noteId);
    const QString path = root_ + QStringLiteral("/history/") + noteId;
    fileio::requireNoLinkBelow(root_, path);
    return path;
}

// ---- opening ----

QCoro::Task<void> EncryptedRepo::init(QString vaultPath) {
    auto keep = keepAlive();
    if (initStarted_) throw StateError(QStringLiteral("EncryptedRepo is already opened; open a vault with a new store"));
    initStarted_ = true;

    // Absolute, so a vault opened by a relative path compares equal with the absolute paths its
    // writes check against; not canonical, as the vault folder itself may be a link.
    root_ = QDir::cleanPath(QDir(vaultPath).absolutePath());
    notesDir_ = root_ + QStringLiteral("/notes");
    trashDir_ = root_ + QStringLiteral("/.trash");
    mkParamsJson_ = root_ + QStringLiteral("/mk.json");
    const QString indexFile = root_ + QStringLiteral("/index.json.enc");

    keyguard_ = std::make_unique<VaultKeyguard>(root_);
    // Nothing in an existing vault is written before the password is proven: a wrong or
    // cancelled password must leave every file as it was, repairs included.
    const bool newVault = !QFileInfo::exists(mkParamsJson_) && !QFileInfo::exists(indexFile) &&
                          !QFileInfo::exists(keyguard_->dir() + QStringLiteral("/mk.sealed")) &&
                          !holdsEncryptedData(root_);
    if (newVault) {
        fileio::ensureDir(root_);  // the vault folder itself may be a link
        const crypto::MkKdfParams params = crypto::MkKdfParams::newDefault();
        ensureOwnDir(notesDir_);
        ensureOwnDir(trashDir_);
        writeInsideSync(mkParamsJson_, json::writeUtf8(params.toJson()));
    }
    keyguard_->open();
    index_.open(root_, indexFile, keyguard_->snapshotsDir());
    passwordChange_.open(root_, keyguard_->dir());
    blobs_.open(root_, keyguard_->dir());
    attachments_.open(root_, notesDir_);
    if (newVault) commitProven();  // the first password given becomes the vault's

    const VaultKeyguard::MkValidator validate = [](const json::Object& mk) {
        // As this store writes it: a salt in its one Base64 spelling (a flipped padding bit
        // spells the same bytes otherwise).
        MkFile f = parseMkFile(mk);
        f.params.salt = crypto::b64(crypto::b64d(f.params.salt));
        return mkFileText(f);
    };
    VaultKeyguard::MkChoices choices = co_await keyguard_->assessMk(validate);
    if (choices.copies.empty()) {
        // Neither "mk.json" nor its sealed copy reads: the parser's error, or a missing file's.
        if (QFileInfo::exists(mkParamsJson_)) parseMkFile(json::parseObject(readText(mkParamsJson_)));
        throw StateError(ErrorCode::damaged, localized(
            QStringLiteral("mk.json is missing and there is no sealed copy of it; nothing was changed"),
            QStringLiteral("mk.json 缺失，且没有它的封存副本；未做任何修改")));
    }
    mkCopies_ = std::move(choices.copies);
    mkFallback_ = choices.fallback;
    useMkCopy(mkCopies_[size_t(mkFallback_)]);

    keys_.master.reset();
    index_.replaceAll({});

    const QString prompt = QFileInfo::exists(index_.filePath())
                               ? localized(QStringLiteral("Enter vault password to unlock"),
                                           QStringLiteral("请输入库密码（解锁笔记库）"))
                               : localized(QStringLiteral("Set vault password for new vault"),
                                           QStringLiteral("为新笔记库设置库密码"));
    const bool unlocked = co_await tryUnlockOnce(prompt);
    if (!unlocked)
        throw PasswordRefusedError(ErrorCode::wrongPassword, QStringLiteral("Password incorrect or cancelled"));

    co_await finishPendingPasswordChange();
    co_await sealProvenMk();
    co_await initOrUnwrapVaultDek();
    co_await blobs_.migrateDerivedPlaintext();
    co_await blobs_.migrateV1ToV2();
    co_await blobs_.migrateDecorationsToMk();
    co_await rollBackUnfinishedImports();
}

void EncryptedRepo::useMkCopy(const VaultKeyguard::MkCopy& copy) { readMkParams(copy.object); }

void EncryptedRepo::commitProven() {
    if (proven_) return;
    fileio::ensureDir(root_);
    ensureOwnDir(notesDir_);
    ensureOwnDir(trashDir_);
    QString accepted;
    if (!mkCopies_.empty()) {
        // The copy whose parameters gave the proven key; a sealed copy replaces "mk.json" now.
        const VaultKeyguard::MkCopy& copy = mkCopies_.front();
        keyguard_->accept(copy);
        accepted = copy.fingerprint;
        // From now on the parameters in memory are the vault's (a password change rewrites them).
        mkCopies_.clear();
        mkFallback_ = 0;
    }
    keyguard_->prepare(accepted);
    openReport_.mkJsonRestored = keyguard_->mkRestored();
    openReport_.replacedMkJsonKeptAs = keyguard_->replacedMkKeptAs();
    attachments_.moveLegacyLayout(notesDir_);
    migrateOldBackups();
    proven_ = true;
}
EncryptedRepo::MkFile EncryptedRepo::parseMkFile(const json::Object& mk) {
    MkFile f;
    f.params = crypto::MkKdfParams::fromJson(mk);
    crypto::b64d(f.params.salt);  // a salt the derivation cannot read is no usable file
    f.hint = json::optString(mk, "hint");
    if (const json::Object* r = json::optObject(mk, "recovery")) f.recovery = *r;
    f.wrapsVersion = int(json::optInt(mk, "wrapsVersion").value_or(1));
    return f;
}

void EncryptedRepo::readMkParams(const json::Object& mk) {
    // Read everything first, so that a bad file changes nothing.
    MkFile f = parseMkFile(mk);
    kdfParams_ = std::move(f.params);
    passwordHint_ = std::move(f.hint);
    recovery_ = std::move(f.recovery);
    wrapsVersion_ = f.wrapsVersion;
}

// ---- unlocking ----

QCoro::Task<void> EncryptedRepo::ensureUnlocked(QString prompt) {
    if (keys_.master) co_return;
    auto keep = keepAlive();
    const bool ok = co_await tryUnlockOnce(prompt);
    if (!ok)
        throw StateError(ErrorCode::wrongPassword, QStringLiteral("Vault password not provided or incorrect"));
}

QCoro::Task<bool> EncryptedRepo::tryUnlockOnce(QString prompt) {
    auto keep = keepAlive();
    const std::optional<QString> password = co_await passwordPrompt_(prompt);
    if (!password || password->isEmpty()) co_return false;
    if (mkCopies_.empty() && !kdfParams_) co_return false;

    std::exception_ptr failure;
    UnlockResult result = UnlockResult::wrongPassword;
    try {
        // With two copies of "mk.json" whose parameters differ, the password decides: the copy
        // whose key the vault's data proves is taken. Without a proof, the fallback copy's
        // unlock gives the answer (a wrong password, or a folder with nothing to check).
        std::optional<crypto::SecretKey> candidate;
        if (mkCopies_.size() > 1) {
            for (size_t i = 0; i < mkCopies_.size() && !candidate; ++i) {
                useMkCopy(mkCopies_[i]);
                std::optional<crypto::SecretKey> key;
                try {
                    key = co_await deriveUnlockCandidate(*password);
                } catch (const AppError& e) {
                    log::swallowed(kLogKeyguard, QStringLiteral("Deriving a key from a copy of mk.json"), e);
                }
                if (key && keyProven(*key)) {
                    if (i != 0) std::swap(mkCopies_[0], mkCopies_[i]);
                    candidate = std::move(*key);
                } else {
                    passwordChange_.drop();
                    keys_.other.reset();
                }
            }
            if (!candidate) {
                std::swap(mkCopies_[0], mkCopies_[size_t(mkFallback_)]);
                mkFallback_ = 0;
                useMkCopy(mkCopies_[0]);
            }
        } else if (!mkCopies_.empty()) {
            useMkCopy(mkCopies_[0]);
        }
        if (!candidate) candidate = co_await deriveUnlockCandidate(*password);
        result = co_await unlockWith(std::move(*candidate));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || result != UnlockResult::unlocked) {
        keys_.master.reset();
        keys_.other.reset();
        passwordChange_.drop();
        index_.replaceAll({});
    }
    if (failure) std::rethrow_exception(failure);
    co_return result == UnlockResult::unlocked;
}

bool EncryptedRepo::keyProven(const crypto::SecretKey& candidate) const {
    if (passwordChange_.unfinished()) return true;  // the change record matched this key
    return proveKey(root_, readTextIfAny(index_.filePath()), candidate) != KeyProof::none;
}

// Nothing is written before a key is proven: by the index, by its older form's wrapped
// keys, by a password change record, or by other data under the master key. Only a
// folder with nothing encrypted in it takes the first password.
QCoro::Task<EncryptedRepo::UnlockResult> EncryptedRepo::unlockWith(crypto::SecretKey candidate) {
    auto keep = keepAlive();
    const bool provenByChange = passwordChange_.unfinished();
    // Read as bytes: the sealed form is opened from them, with no UTF-16 copy of a large index.
    std::optional<QByteArray> bytes;
    if (fileExists(index_.filePath())) {
        try {
            bytes = fileio::readAll(index_.filePath());
        } catch (const AppError& e) {
            log::error(kLogEncStore, QStringLiteral("Index unreadable: ") + errorText(e));
            bytes = QByteArray();  // present but damaged
        }
    }
    const bool sealedForm = bytes && bytesLookLikeSecretBoxJson(*bytes);
    // Present (an empty text when damaged); the older forms are read from it as text.
    std::optional<QString> text;
    if (bytes && !sealedForm) {
        text = utf8IfValid(*bytes);
        if (!text) {
            log::error(kLogEncStore, QStringLiteral("Index unreadable: Invalid UTF-8 data"));
            text = QString();
        }
    } else if (sealedForm) {
        text = QString();
    }
    std::optional<QList<IndexRecord>> older;  // the older plain form, when it loads
    bool olderHasWraps = false;
    bool sealedOpened = false;  // the sealed index's MAC checked under the key

    if (sealedForm) {
        // Opening and parsing a large vault's index takes a while: on a worker, with copies.
        // Its MAC checked and its text not an index: the key is proven (the password check
        // proves it so) and the index is restored below.
        struct Opening {
            bool opened = false;
            std::optional<IndexStore::DiskIndex> disk;
        };
        std::vector<crypto::SecretKey> journalKeys{candidate};
        if (keys_.other) journalKeys.push_back(*keys_.other);
        auto opening = [sealed = std::move(*bytes), key = candidate, journal = index_.journalPath(),
                        journalKeys]() mutable -> Opening {
            Opening out;
            try {
                const qint64 baseBytes = sealed.size();
                std::optional<SealedIndexLoad> opened = loadSealedIndexBytes(std::move(sealed), key);
                if (!opened || opened->keyRefused) return out;
                out.opened = true;
                // The saves appended since the base was written.
                out.disk = IndexStore::readJournalOnto(journal, std::move(opened->content.records),
                                                       opened->content.saved, baseBytes, journalKeys);
            } catch (const AppError& e) {
                out.opened = true;  // only the reading of the opened text throws
                log::info(kLogEncStore, QStringLiteral("Index text does not load: ") + errorText(e));
            }
            return out;
        };
        Opening result = co_await runInWorker(std::move(opening));
        sealedOpened = result.opened;
        std::optional<IndexStore::DiskIndex>& loaded = result.disk;
        if (loaded) {
            commitProven();
            keys_.master = candidate;
            index_.noteSaved(loaded->baseSaved);
            index_.installFromDisk(std::move(*loaded), candidate);
            openReport_.indexJournalKeptAs = index_.takeJournalKeptAs();
            prepareIndexSnapshots();  // runs on by itself
            co_return UnlockResult::unlocked;
        }
    } else if (text) {
        older = loadIndexText(*text, nullptr);
        if (older) {
            olderHasWraps = hasMkWraps(*older);
            // The older form's wrapped keys, when it has any, check the password.
            if (olderHasWraps ? firstMkWrapOpens(*older, candidate) : !holdsEncryptedData(root_)) {
                commitProven();
                keys_.master = candidate;
                index_.replaceAll(std::move(*older));
                co_await saveIndex();  // replaced by the encrypted form
                co_return UnlockResult::unlocked;
            }
        }
    } else if (!holdsEncryptedData(root_)) {
        // A new vault: the first password given becomes its password.
        commitProven();
        keys_.master = candidate;
        index_.replaceAll({});
        co_await saveIndex();
        co_return UnlockResult::unlocked;
    }

    // The index is missing, damaged, or cannot tell: something else must prove the key.
    const bool provenByOlderWraps = older && anyMkWrapOpens(*older, candidate);
    if (!provenByChange && !provenByOlderWraps && !sealedOpened && !keyOpensVaultData(root_, candidate)) {
        // With a sealed index or wrapped keys, a key that opens nothing is a wrong password.
        // Without them, and with nothing else to check a key against, no password can be told right.
        if (!sealedForm && !olderHasWraps && !holdsKeyChecks(root_))
            throw StateError(ErrorCode::damaged, localized(
                QStringLiteral("Nothing in this vault can check the password (its index and key files are missing); "
                               "nothing was changed"),
                QStringLiteral("此笔记库中没有可用于校验密码的内容（索引和密钥文件缺失）；未做任何修改")));
        co_return UnlockResult::wrongPassword;
    }
    log::error(kLogKeyguard, text ? QStringLiteral("The password is right but the index does not load")
                                  : QStringLiteral("The password is right but the index is missing"));
    if (co_await restoreIndexAtUnlock(candidate)) co_return UnlockResult::unlocked;

    if (older && olderHasWraps) {
        // An older index whose first wrapped key is damaged, and no snapshot: its records are
        // what there is. It is kept beside and written in the encrypted form.
        commitProven();
        keys_.master = candidate;
        openReport_.damagedIndexKeptAs = index_.keepFileAside();
        index_.replaceAll(std::move(*older));
        co_await saveIndex();
        reportNotesWithoutRecord();
        co_return UnlockResult::unlocked;
    }
    if (!text) {
        // Nothing to restore from. Note files without an index would be hidden for good by an
        // empty one: only with the user's agreement.
        const QStringList orphans = noteFilesWithoutRecord(root_, {});
        if (!orphans.isEmpty() && !emptyIndexAgreed_)
            throw NotesWithoutIndexError(
                localized(QStringLiteral("The note index and all its snapshots are missing: %1 notes in this vault "
                                         "cannot be opened without it. Nothing was changed; put the index back from a "
                                         "backup, or agree to start an empty index.")
                              .arg(orphans.size()),
                          QStringLiteral("笔记索引及其全部快照均已丢失：此笔记库中有 %1 条笔记无法打开。未做任何修改；"
                                         "请从备份中恢复索引，或同意新建空索引。")
                              .arg(orphans.size())),
                int(orphans.size()));
        commitProven();
        keys_.master = candidate;
        index_.replaceAll({});
        co_await saveIndex();
        openReport_.emptyIndexStarted = !orphans.isEmpty();
        reportNotesWithoutRecord();
        co_return UnlockResult::unlocked;
    }
    throw StateError(ErrorCode::damaged, localized(
        QStringLiteral("The note index is damaged and no snapshot restores it; nothing was changed"),
        QStringLiteral("笔记索引已损坏，且没有可恢复的快照；未做任何修改")));
}

QCoro::Task<bool> EncryptedRepo::restoreIndexAtUnlock(crypto::SecretKey candidate) {
    auto keep = keepAlive();
    std::vector<const crypto::SecretKey*> keys{&candidate};
    if (keys_.other) keys.push_back(&*keys_.other);
    std::optional<LoadedSnapshot> found = index_.findRestorable(keys);
    if (!found) co_return false;
    commitProven();
    const bool sealed = looksLikeSecretBoxJson(found->text);
    std::vector<crypto::SecretKey> journalKeys{candidate};
    if (keys_.other) journalKeys.push_back(*keys_.other);
    const IndexStore::Restored restored = co_await index_.restoreFrom(std::move(*found), journalKeys);
    openReport_.indexJournalKeptAs = index_.takeJournalKeptAs();
    // A change cut short: the snapshot may be under the other key of the change.
    if (restored.keyIndex == 1) std::swap(candidate, *keys_.other);
    keys_.master = candidate;
    if (!sealed) co_await saveIndex();  // an older plain snapshot is written in the encrypted form
    openReport_.indexRestoredFrom = restored.snapshotName;
    openReport_.damagedIndexKeptAs = restored.damagedKeptAs;
    reportNotesWithoutRecord();
    log::error(kLogKeyguard, QStringLiteral("Index restored from snapshot ") + restored.snapshotName +
                                 (restored.damagedKeptAs.isEmpty()
                                      ? QString()
                                      : QStringLiteral("; the damaged file is kept as ") + restored.damagedKeptAs));
    co_return true;
}

void EncryptedRepo::reportNotesWithoutRecord() {
    openReport_.notesNotRecovered = noteFilesWithoutRecord(root_, index_.records());
    if (!openReport_.notesNotRecovered.isEmpty())
        log::error(kLogKeyguard, QStringLiteral("%1 note file(s) have no index record and cannot be opened: %2")
                                     .arg(openReport_.notesNotRecovered.size())
                                     .arg(openReport_.notesNotRecovered.mid(0, 8).join(QStringLiteral(", "))));
}

void EncryptedRepo::injectMkForRotation(crypto::SecretKey key, crypto::MkKdfParams params) {
    keys_.master = std::move(key);
    kdfParams_ = std::move(params);
}

// ---- keyguard folder, "mk.json", vault DEK ----

QByteArray EncryptedRepo::mkFileText(const MkFile& f) {
    json::Object o = f.params.toJson();
    if (f.hint && !f.hint->isEmpty()) o.emplace("hint", json::str(*f.hint));
    if (f.recovery) {
        o.emplace("wrapsVersion", std::int64_t(f.wrapsVersion));
        o.emplace("recovery", *f.recovery);
    }
    return json::writeUtf8(o);
}

void EncryptedRepo::writeMkJson() {
    if (!kdfParams_) throw StateError(QStringLiteral("No master-key parameters to write"));
    writeInsideSync(mkParamsJson_, mkFileText(MkFile{*kdfParams_, passwordHint_, recovery_, wrapsVersion_}));
    mkCopies_.clear();  // the parameters in memory are the file's now
}

// ---- the keyguard ----

QString EncryptedRepo::vaultId() const { return keyguard_ ? keyguard_->vaultId() : QString(); }
QString EncryptedRepo::keyguardDir() const { return keyguard_ ? keyguard_->dir() : QString(); }
QString EncryptedRepo::snapshotsDir() const { return keyguard_ ? keyguard_->snapshotsDir() : QString(); }
QString EncryptedRepo::vaultDekSealedFile() const { return keyguard_ ? keyguard_->vaultDekSealedFile() : QString(); }

QCoro::Task<void> EncryptedRepo::sealMkIfChanged() {
    if (!keyguard_) co_return;
    auto keep = keepAlive();
    co_await keyguard_->sealMkIfChanged();
}

QCoro::Task<void> EncryptedRepo::sealProvenMk() {
    if (!keyguard_ || passwordChangePending() || !keys_.master) co_return;
    auto keep = keepAlive();
    co_await keyguard_->sealIfUnsealedOrDiffering();
}

void EncryptedRepo::backupMkToKeyguard() {
    if (keyguard_) keyguard_->backupMk();
}

QCoro::Task<void> EncryptedRepo::initOrUnwrapVaultDek() {
    if (!keys_.master) co_return;
    auto keep = keepAlive();
    try {
        if (QFileInfo::exists(vaultDekSealedFile())) {
            const json::Object o = json::parseObject(readText(vaultDekSealedFile()));
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(o);
            // Either key of an unfinished password change may hold it; with neither, the cipher's error.
            auto unwrapped = unwrapWithAnyKey(wrapped, keys_.candidates());
            keys_.vaultDek = unwrapped ? std::move(unwrapped->first) : crypto::unwrapDek(*keys_.master, wrapped);
        } else {
            crypto::SecretKey dek(crypto::randBytes(crypto::kKeyBytes));
            const QString sealed = json::write(crypto::wrapDek(*keys_.master, dek.bytes()).toJson());
            co_await writeInside(vaultDekSealedFile(), sealed);
            keys_.vaultDek = std::move(dek);
            log::info(kLogRepo, QStringLiteral("Generated new vault DEK"));
        }
    } catch (const std::exception& e) {
        keys_.vaultDek.reset();
        log::error(kLogRepo, QStringLiteral("_initOrUnwrapVaultDek failed: ") + errorText(e) +
                                 QStringLiteral(" — falling back to MK"));
    }
}

}  // namespace skerrow
