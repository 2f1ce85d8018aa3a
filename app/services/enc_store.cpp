// Opening and unlocking of a vault, "mk.json", the keyguard folder and the vault DEK.

#include "services/enc_store.h"

#include "services/enc_store_internal.h"
#include "services/note_id.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        throw IoError(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(err))));
    }
}

void removeFile(const QString& path) {
    if (std::remove(QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        if (err == ENOENT) return;
        throw IoError(QStringLiteral("Cannot delete %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
}

void copyFileAtomic(const QString& from, const QString& to) { fileio::writeAtomicSync(to, fileio::readAll(from)); }

QString readText(const QString& path) { return decodeUtf8Strict(fileio::readAll(path)); }

}  // namespace encstore

// ---- construction and the shared instance ----

EncryptedRepo* EncryptedRepo::current_ = nullptr;

EncryptedRepo::EncryptedRepo(PasswordPrompt passwordPrompt, AtomicWrite atomicWrite)
    : passwordPrompt_(std::move(passwordPrompt)), atomicWrite_(std::move(atomicWrite)) {
    current_ = this;
}

EncryptedRepo::~EncryptedRepo() {
    if (current_ == this) current_ = nullptr;
}

EncryptedRepo& EncryptedRepo::instance() {
    if (!current_)
        throw StateError(localized(QStringLiteral("EncryptedRepo not initialized! Create instance in main first."),
                                   QStringLiteral("EncryptedRepo尚未初始化！请先在main中创建实例。")));
    return *current_;
}

EncryptedRepo::AtomicWrite EncryptedRepo::fileAtomicWrite() {
    return [](QString path, QString text) -> QCoro::Task<void> {
        co_await fileio::writeAtomic(path, text.toUtf8());
    };
}

std::shared_ptr<EncryptedRepo> EncryptedRepo::keepAlive() { return weak_from_this().lock(); }

void EncryptedRepo::SaveRound::finish(std::exception_ptr e) {
    done = true;
    error = e;
    auto handles = std::move(waiters);
    waiters.clear();
    for (auto h : handles) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }
}

// ---- per-note locks and paths ----

EncryptedRepo::NoteLock::~NoteLock() {
    guard.release();
    if (!owner) return;
    auto it = owner->noteLocks_.find(key);
    if (it != owner->noteLocks_.end() && --it->second == 0) owner->noteLocks_.erase(it);
}

QCoro::Task<EncryptedRepo::NoteLock> EncryptedRepo::lockNote(QString noteId) {
    auto& slot = noteLocks_[noteId];
    if (!slot.first) slot.first = std::make_shared<AsyncMutex>();
    ++slot.second;
    NoteLock lock;
    lock.mutex = slot.first;
    lock.key = noteId;
    lock.owner = this;
    lock.guard = co_await lock.mutex->lock();
    co_return lock;
}

QString EncryptedRepo::notePath(const QString& noteId, QStringView suffix) const {
    requireSafeNoteId(noteId);
    return notesDir_ + QLatin1Char('/') + noteId + suffix.toString();
}

QString EncryptedRepo::trashPath(const QString& noteId, QStringView suffix) const {
    requireSafeNoteId(noteId);
    return trashDir_ + QLatin1Char('/') + noteId + suffix.toString();
}

QString EncryptedRepo::historyDir(const QString& noteId) const {
    requireSafeNoteId(noteId);
    return root_ + QStringLiteral("/history/") + noteId;
}

// ---- opening ----

QCoro::Task<void> EncryptedRepo::init(QString vaultPath) {
    auto keep = keepAlive();
    if (initStarted_) throw StateError(QStringLiteral("EncryptedRepo is already opened; open a vault with a new store"));
    initStarted_ = true;

    root_ = QDir::cleanPath(vaultPath);
    notesDir_ = root_ + QStringLiteral("/notes");
    trashDir_ = root_ + QStringLiteral("/.trash");
    fileio::ensureDir(notesDir_);
    fileio::ensureDir(trashDir_);
    indexEnc_ = root_ + QStringLiteral("/index.json.enc");
    mkParamsJson_ = root_ + QStringLiteral("/mk.json");

    attRoot_ = moveLegacyAttachmentsIntoNotes();
    co_await loadResourceRegistry();

    if (QFileInfo::exists(mkParamsJson_)) {
        readMkParams(json::parseObject(readText(mkParamsJson_)));
    } else {
        const crypto::MkKdfParams params = crypto::MkKdfParams::newDefault();
        fileio::writeAtomicSync(mkParamsJson_, json::writeUtf8(params.toJson()));
        kdfParams_ = params;
    }

    initKeyguard();
    co_await verifyMkIntegrity();

    masterKey_.reset();
    records_.clear();
    recordsChanged();

    const QString prompt = QFileInfo::exists(indexEnc_)
                               ? localized(QStringLiteral("Enter vault password to unlock"),
                                           QStringLiteral("请输入库密码（解锁笔记库）"))
                               : localized(QStringLiteral("Set vault password for new vault"),
                                           QStringLiteral("为新笔记库设置库密码"));
    const bool unlocked = co_await tryUnlockOnce(prompt);
    if (!unlocked)
        throw StateError(localized(QStringLiteral("Password incorrect or cancelled"), QStringLiteral("口令错误或已取消")));

    co_await finishPendingPasswordChange();
    co_await initOrUnwrapVaultDek();
    co_await migrateDerivedPlaintext();
    co_await migrateV1BlobsToV2();
    co_await migrateDecorationBlobsToMk();
}

void EncryptedRepo::readMkParams(const json::Object& mk) {
    // Read everything first, so that a bad file changes nothing.
    crypto::MkKdfParams params = crypto::MkKdfParams::fromJson(mk);
    std::optional<QString> hint = json::optString(mk, "hint");
    std::optional<json::Object> recovery;
    if (const json::Object* r = json::optObject(mk, "recovery")) recovery = *r;
    const std::int64_t wraps = json::optInt(mk, "wrapsVersion").value_or(1);
    kdfParams_ = params;
    passwordHint_ = hint;
    recovery_ = std::move(recovery);
    wrapsVersion_ = int(wraps);
}

QString EncryptedRepo::moveLegacyAttachmentsIntoNotes() {
    const QString legacy = root_ + QStringLiteral("/attachments");
    const QString current = notesDir_ + QStringLiteral("/attachments");
    const QFileInfo legacyInfo(legacy);
    const bool legacyIsFolder = legacyInfo.isDir() && !legacyInfo.isSymLink();
    if (!legacyIsFolder || QFileInfo::exists(current)) {
        fileio::ensureDir(current);
    } else {
        try {
            renameReplacing(legacy, current);
        } catch (const IoError&) {
            fileio::ensureDir(current);
        }
    }
    if (QFileInfo(legacy).isDir() && !QFileInfo(legacy).isSymLink() && QFileInfo(current).isDir()) {
        // A folder that cannot be listed ends the opening (QDir would hide that).
        for (const DirEntry& e : listDirNoFollow(legacy)) {
            if (!e.isDir) continue;
            const QString target = current + QLatin1Char('/') + e.name;
            if (QFileInfo::exists(target)) continue;
            try {
                renameReplacing(e.path, target);
            } catch (const IoError&) {
            }
        }
    }
    return current;
}

// ---- unlocking ----

bool EncryptedRepo::looksLikeSecretBoxJson(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    if (i >= text.size() || text.at(i) != QLatin1Char('{')) return false;
    try {
        const json::Object o = json::parseObject(text);
        return o.contains("ct") && o.contains("nonce") && o.contains("mac");
    } catch (const AppError&) {
        return false;
    }
}

QCoro::Task<void> EncryptedRepo::ensureUnlocked(QString prompt) {
    if (masterKey_) co_return;
    auto keep = keepAlive();
    const bool ok = co_await tryUnlockOnce(prompt);
    if (!ok)
        throw StateError(localized(QStringLiteral("Vault password not provided or incorrect"),
                                   QStringLiteral("未提供库密码或口令错误")));
}

QCoro::Task<bool> EncryptedRepo::tryUnlockOnce(QString prompt) {
    auto keep = keepAlive();
    const std::optional<QString> password = co_await passwordPrompt_(prompt);
    if (!password || password->isEmpty()) co_return false;
    if (!kdfParams_) co_return false;
    const crypto::SecretKey candidate = co_await deriveUnlockCandidate(*password);

    if (!QFileInfo::exists(indexEnc_)) {
        // A new vault: the first password given becomes its password.
        masterKey_ = candidate;
        records_.clear();
        recordsChanged();
        try {
            co_await saveIndex();
        } catch (...) {
            masterKey_.reset();
            throw;
        }
        co_return true;
    }

    bool ok = false;
    bool older = false;
    try {
        const QString text = readText(indexEnc_);
        if (looksLikeSecretBoxJson(text)) {
            masterKey_ = candidate;
            loadIndexFrom(text, true);
            ok = true;
        } else {
            older = true;
            records_ = recordsFromIndexJson(decodeOlderIndexText(text), QStringLiteral("unlock"));
            recordsChanged();
            if (verifyMkAgainstOldIndex(candidate)) {
                masterKey_ = candidate;
                ok = true;
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok && older) {
        // Replace the older, unencrypted index by the encrypted form.
        try {
            co_await saveIndex();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok) {
        masterKey_.reset();
        records_.clear();
        recordsChanged();
    }
    co_return ok;
}

bool EncryptedRepo::verifyMkAgainstOldIndex(const crypto::SecretKey& candidate) const {
    for (const IndexRecord& r : records_) {
        const json::Object* mk = r.wrap("mk");
        if (!mk) continue;
        try {
            crypto::unwrapDek(candidate, crypto::Wrapped::fromJson(*mk));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;  // nothing wrapped to check the password against
}

void EncryptedRepo::injectMkForRotation(crypto::SecretKey key, crypto::MkKdfParams params) {
    masterKey_ = std::move(key);
    kdfParams_ = std::move(params);
}

// ---- keyguard folder, "mk.json", vault DEK ----

void EncryptedRepo::initKeyguard() {
    keyguardDir_ = root_ + QStringLiteral("/.keyguard");
    fileio::ensureDir(keyguardDir_);
    mkSealedFile_ = keyguardDir_ + QStringLiteral("/mk.sealed");
    mkFingerprintFile_ = keyguardDir_ + QStringLiteral("/mk.fingerprint");
    vaultIdFile_ = keyguardDir_ + QStringLiteral("/vault_id");
    indexSnapshotsDir_ = keyguardDir_ + QStringLiteral("/index_snapshots");
    vaultDekSealedFile_ = keyguardDir_ + QStringLiteral("/vault.dek.sealed");
    fileio::ensureDir(indexSnapshotsDir_);

    if (QFileInfo::exists(vaultIdFile_)) {
        vaultId_ = readText(vaultIdFile_).trimmed();
    } else {
        vaultId_ = computeMkHash();
        fileio::writeAtomicSync(vaultIdFile_, vaultId_.toUtf8());
    }
    migrateOldBackups();
}

void EncryptedRepo::writeMkJson() {
    if (!kdfParams_) throw StateError(QStringLiteral("No master-key parameters to write"));
    json::Object o = kdfParams_->toJson();
    if (passwordHint_ && !passwordHint_->isEmpty()) o.emplace("hint", json::str(*passwordHint_));
    if (recovery_) {
        o.emplace("wrapsVersion", std::int64_t(wrapsVersion_));
        o.emplace("recovery", *recovery_);
    }
    fileio::writeAtomicSync(mkParamsJson_, json::writeUtf8(o));
}

QString EncryptedRepo::sha256OfContent(const QString& text) { return sha256HexOfText(text); }

// The fingerprint of the file's bytes, which for the UTF-8 text we write is that of its text.
QString EncryptedRepo::computeMkHash() const { return sha256Hex(fileio::readAll(mkParamsJson_)); }

QCoro::Task<void> EncryptedRepo::initOrUnwrapVaultDek() {
    if (!masterKey_) co_return;
    auto keep = keepAlive();
    try {
        if (QFileInfo::exists(vaultDekSealedFile_)) {
            const json::Object o = json::parseObject(readText(vaultDekSealedFile_));
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(o);
            // Either key of an unfinished password change may hold it; with neither, the cipher's error.
            auto unwrapped = unwrapWithAnyKey(wrapped, masterKeyCandidates());
            vaultDek_ = unwrapped ? std::move(unwrapped->first) : crypto::unwrapDek(*masterKey_, wrapped);
        } else {
            crypto::SecretKey dek(crypto::randBytes(crypto::kKeyBytes));
            const QString sealed = json::write(crypto::wrapDek(*masterKey_, dek.bytes()).toJson());
            co_await atomicWrite_(vaultDekSealedFile_, sealed);
            vaultDek_ = std::move(dek);
            log::info(kLogRepo, QStringLiteral("Generated new vault DEK"));
        }
    } catch (const std::exception& e) {
        vaultDek_.reset();
        log::error(kLogRepo, QStringLiteral("_initOrUnwrapVaultDek failed: ") + errorText(e) +
                                 QStringLiteral(" — falling back to MK"));
    }
}

}  // namespace skerrow
