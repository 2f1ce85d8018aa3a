// Master password change, password checks, the password hint and the recovery key.
//
// A password change must never leave a vault that no password opens. Every key
// is re-wrapped in memory first. Then a change record goes into ".keyguard": the
// new derivation parameters, the new master key wrapped under the old one and the
// old one wrapped under the new one (never a key in clear). From that moment
// either password gives both keys, so the files can be rewritten one at a time,
// each atomically, and the next opening finishes a change that was cut short
// (the unlock finds the record and resolves the password to both keys). The
// record is removed last.

#include "services/enc_store.h"

#include "core/recovery_key.h"
#include "services/enc_store_index_file.h"
#include "services/enc_store_internal.h"
#include "services/password_change_record.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

namespace skerrow {

using namespace encstore;

namespace {

constexpr qint64 kRecoveryIterations = 300000;

// The text that identifies one wrap (TypeError when it is not a wrap).
QString wrapKey(const json::Object& wrap) {
    return json::getString(wrap, "ct") + QLatin1Char('|') + json::getString(wrap, "nonce") + QLatin1Char('|') +
           json::getString(wrap, "mac");
}

// Re-wraps the "mk" wraps of an index object's items that open under `from`; their number.
// A wrap already re-wrapped for the index is taken as it is.
int rewrapIndexItems(json::Object& index, const crypto::SecretKey& from, const crypto::SecretKey& to,
                     const QHash<QString, json::Object>& rewrapped) {
    json::Value* items = index.if_contains("items");
    if (!items || !items->is_array()) return 0;
    int n = 0;
    for (json::Value& item : items->as_array()) {
        if (!item.is_object()) continue;
        json::Value* wraps = item.as_object().if_contains("wraps");
        if (!wraps || !wraps->is_object()) continue;
        json::Value* mk = wraps->as_object().if_contains("mk");
        if (!mk || !mk->is_object()) continue;
        try {
            auto done = rewrapped.constFind(wrapKey(mk->as_object()));
            if (done != rewrapped.constEnd()) {
                *mk = done.value();
            } else {
                const crypto::SecretKey dek = crypto::unwrapDek(from, crypto::Wrapped::fromJson(mk->as_object()));
                *mk = crypto::wrapDek(to, dek.bytes()).toJson();
            }
            ++n;
        } catch (const std::exception& e) {
            log::swallowed(kLogEncStore, QStringLiteral("Re-wrapping a key of an index snapshot"), e);
        }
    }
    return n;
}

void setModifiedTime(const QString& path, const QDateTime& time) {
    if (!time.isValid()) return;
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(time, QFileDevice::FileModificationTime);
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

StateError wrongOldPassword() {
    return StateError(localized(QStringLiteral("Old vault password is incorrect"), QStringLiteral("旧库密码不正确")));
}
ArgumentError emptyNewPassword() {
    return ArgumentError(
        localized(QStringLiteral("The new vault password must not be empty"), QStringLiteral("新库密码不能为空")));
}
StateError keyChangedMeanwhile() {
    return StateError(localized(QStringLiteral("The master key changed during the operation; nothing was changed"),
                                QStringLiteral("操作期间主密钥已变化；未做任何修改")));
}
StateError keyDoesNotOpenVault() {
    return StateError(
        localized(QStringLiteral("This master key does not open the vault"), QStringLiteral("此主密钥无法打开笔记库")));
}

// Resets a flag when the operation that set it ends, however it ends.
struct FlagReset {
    bool& flag;
    ~FlagReset() { flag = false; }
};

}  // namespace

// ---- the change record and its resolution at unlock ----

QString EncryptedRepo::passwordChangeRecordPath() const { return keyguardDir() + QLatin1Char('/') + kChangeRecordName; }

void EncryptedRepo::requireNoPasswordChange() const {
    if (passwordChangeRunning_)
        throw StateError(localized(QStringLiteral("A vault password change is already running"),
                                   QStringLiteral("库密码修改正在进行中")));
    if (passwordChange_)
        throw StateError(
            localized(QStringLiteral("A vault password change was interrupted; reopen the vault to finish it"),
                      QStringLiteral("库密码修改被中断；请重新打开笔记库以完成")));
}

QCoro::Task<crypto::SecretKey> EncryptedRepo::deriveUnlockCandidate(QString password) {
    auto keep = keepAlive();
    const crypto::MkKdfParams params = *kdfParams_;
    crypto::SecretKey key = co_await crypto::deriveMk(password, params);
    if (keyguardDir().isEmpty()) co_return key;
    const std::optional<ChangeRecord> record = readChangeRecord(passwordChangeRecordPath());
    if (!record) co_return key;

    // A change was cut short: "mk.json" may hold either parameters, and the password may be either one.
    std::optional<ChangeKeys> keys = matchChangeRecord(*record, key);
    const std::vector<crypto::MkKdfParams> others = otherParams(*record, params);
    for (const crypto::MkKdfParams& other : others) {
        if (keys) break;
        const crypto::SecretKey otherKey = co_await crypto::deriveMk(password, other);
        keys = matchChangeRecord(*record, otherKey);
    }
    if (!keys) co_return key;  // a wrong password: the unlock fails as usual

    // The index is under the new key once the change got that far.
    const bool indexUnderNew = index_.opensWith(keys->newKey);
    crypto::SecretKey chosen = indexUnderNew ? keys->newKey : keys->oldKey;
    keys_.other = indexUnderNew ? keys->oldKey : keys->newKey;
    passwordChange_ = PasswordChange{keys->oldKey, keys->newKey, record->newParams, record->raw};
    co_return chosen;
}

QCoro::Task<void> EncryptedRepo::finishPendingPasswordChange() {
    if (!passwordChange_ || !keys_.master) co_return;
    auto keep = keepAlive();
    passwordChangeRunning_ = true;
    FlagReset running{passwordChangeRunning_};
    log::info(kLogRepo, QStringLiteral("Finishing a password change cut short after stage: ") +
                            json::stringOr(passwordChange_->record, "stage", QStringLiteral("?")));
    try {
        const crypto::SecretKey oldKey = passwordChange_->oldKey;
        const crypto::SecretKey newKey = passwordChange_->newKey;
        rewrapRecordsForChange(oldKey, newKey);
        keys_.master = newKey;
        keys_.other = oldKey;
        co_await completePasswordChange();
    } catch (const std::exception& e) {
        // Both keys stay in memory, so everything still reads; the next opening tries again.
        log::error(kLogRepo, QStringLiteral("Finishing the password change failed: ") + errorText(e));
    }
}

// ---- the change itself ----

int EncryptedRepo::rewrapRecordsForChange(const crypto::SecretKey& from, const crypto::SecretKey& to) {
    int n = 0;
    index_.forEach([&](IndexRecord& r) {
        const json::Object* mk = r.wrap("mk");
        if (!mk) return;
        try {
            const QString key = wrapKey(*mk);
            if (passwordChange_ && passwordChange_->newWraps.contains(key)) return;
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(*mk);
            if (crypto::tryUnwrapDek(to, wrapped)) return;  // already under the new key
            const crypto::SecretKey dek = crypto::unwrapDek(from, wrapped);
            json::Object rewrapped = crypto::wrapDek(to, dek.bytes()).toJson();
            if (passwordChange_) {
                passwordChange_->newWraps.insert(wrapKey(rewrapped));
                passwordChange_->rewrapped.insert(key, rewrapped);
            }
            r.wraps["mk"] = std::move(rewrapped);
            ++n;
        } catch (const std::exception& e) {
            log::error(
                kLogRepo,
                QStringLiteral("Key of note %1 opens under neither master key: %2").arg(r.id.left(8), errorText(e)));
        }
    });
    return n;
}

void EncryptedRepo::passwordChangeStageDone(const QString& stage) {
    if (!passwordChange_) return;
    if (json::stringOr(passwordChange_->record, "stage", QString()) != stage) {
        passwordChange_->record["stage"] = json::str(stage);
        writeInsideSync(passwordChangeRecordPath(), json::writeUtf8(passwordChange_->record));
    }
    if (passwordChangeStageHook_) passwordChangeStageHook_(stage);
}

QCoro::Task<void> EncryptedRepo::startPasswordChange(crypto::SecretKey oldKey, crypto::SecretKey newKey,
                                                     crypto::MkKdfParams newParams) {
    auto keep = keepAlive();
    // Nothing below waits until the record is on disk and memory has switched keys, so
    // no other operation sees a half-switched store.
    if (!keys_.master || !keys_.master->equals(oldKey) || !kdfParams_) throw keyChangedMeanwhile();

    QList<std::pair<qsizetype, json::Object>> rewraps;
    QHash<QString, json::Object> rewrapped;
    QSet<QString> newWraps;
    const QList<IndexRecord>& records = index_.records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const json::Object* mk = records[i].wrap("mk");
        if (!mk) continue;
        try {
            const crypto::SecretKey dek = crypto::unwrapDek(oldKey, crypto::Wrapped::fromJson(*mk));
            json::Object wrap = crypto::wrapDek(newKey, dek.bytes()).toJson();
            rewrapped.insert(wrapKey(*mk), wrap);
            newWraps.insert(wrapKey(wrap));
            rewraps.push_back({i, std::move(wrap)});
        } catch (const std::exception& e) {
            throw StateError(localized(QStringLiteral("Cannot re-wrap the key of note %1: %2"),
                                       QStringLiteral("无法重新包裹笔记 %1 的密钥：%2"))
                                 .arg(records[i].id, errorText(e)));
        }
    }

    json::Object record = makeChangeRecord(*kdfParams_, newParams, oldKey, newKey);
    writeInsideSync(passwordChangeRecordPath(), json::writeUtf8(record));

    auto next = rewraps.begin();  // in record order
    qsizetype at = 0;
    index_.forEach([&](IndexRecord& r) {
        if (next != rewraps.end() && next->first == at) {
            r.wraps["mk"] = std::move(next->second);
            ++next;
        }
        ++at;
    });
    keys_.master = newKey;
    keys_.other = oldKey;
    passwordChange_ = PasswordChange{std::move(oldKey), std::move(newKey),    std::move(newParams),
                                     std::move(record), std::move(rewrapped), std::move(newWraps)};
    log::info(kLogRepo, QStringLiteral("Master password change started"));
    passwordChangeStageDone(kStagePrepared);
    co_await completePasswordChange();
}

// Every step finds what is left to do, so a change cut short anywhere can run this again.
QCoro::Task<void> EncryptedRepo::completePasswordChange() {
    auto keep = keepAlive();
    if (!passwordChange_) co_return;
    const crypto::SecretKey oldKey = passwordChange_->oldKey;
    const crypto::SecretKey newKey = passwordChange_->newKey;

    co_await rewrapVaultDekForChange();
    passwordChangeStageDone(kStageVaultDek);

    const DecorationReencryptReport decorations = co_await reencryptDecorationBlobs(oldKey, newKey);
    if (decorations.reencrypted > 0 || decorations.skipped > 0)
        log::info(kLogRepo, QStringLiteral("Decoration blobs re-encrypted for the new master key: %1, skipped: %2")
                                .arg(decorations.reencrypted)
                                .arg(decorations.skipped));
    passwordChangeStageDone(kStageDecorationBlobs);

    const int blobs = co_await reencryptMasterKeyVaultBlobs(oldKey, newKey);
    const int texts = reencryptMasterKeyTexts(oldKey, newKey);
    if (blobs + texts > 0)
        log::info(kLogRepo,
                  QStringLiteral("Files under the master key re-encrypted for the new one: %1").arg(blobs + texts));
    passwordChangeStageDone(kStageMasterKeyFiles);

    rewriteMkJsonForChange();
    passwordChangeStageDone(kStageMkJson);

    // A record inserted meanwhile by an operation that wrapped its key before the switch.
    rewrapRecordsForChange(oldKey, newKey);
    co_await saveIndex();  // under the new key; seals the new "mk.json"
    passwordChangeStageDone(kStageIndex);

    co_await reencryptIndexSnapshots(oldKey, newKey);
    passwordChangeStageDone(kStageSnapshots);

    if (rewrapRecordsForChange(oldKey, newKey) > 0) co_await saveIndex();
    removeFile(passwordChangeRecordPath());
    passwordChange_.reset();
    keys_.other.reset();
    log::info(kLogRepo, QStringLiteral("Master password changed"));
}

QCoro::Task<void> EncryptedRepo::rewrapVaultDekForChange() {
    auto keep = keepAlive();
    const crypto::SecretKey newKey = passwordChange_->newKey;
    const crypto::SecretKey oldKey = passwordChange_->oldKey;
    QString sealed;
    if (keys_.vaultDek) {
        sealed = json::write(crypto::wrapDek(newKey, keys_.vaultDek->bytes()).toJson());
    } else {
        if (!fileExists(vaultDekSealedFile())) co_return;
        try {
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(json::parseObject(readText(vaultDekSealedFile())));
            auto opened = unwrapWithAnyKey(wrapped, {&newKey, &oldKey});
            if (!opened) throw AuthenticationError(QStringLiteral("opens under neither master key"));
            if (opened->second == 0) co_return;  // already under the new key
            sealed = json::write(crypto::wrapDek(newKey, opened->first.bytes()).toJson());
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("vault.dek.sealed left as it is: ") + errorText(e));
            co_return;
        }
    }
    co_await writeInside(vaultDekSealedFile(), sealed);
}

int EncryptedRepo::reencryptMasterKeyTexts(const crypto::SecretKey& from, const crypto::SecretKey& to) {
    // Texts that other features keep under the master key (reminders and the like).
    // Folders under other keys, or handled by their own stage, are not entered.
    const QStringList skipped = {
        QStringLiteral("notes"),     QStringLiteral(".trash"),           QStringLiteral("history"),
        QStringLiteral(".keyguard"), QStringLiteral("decoration_blobs"), QStringLiteral("attachments")};
    int rewritten = 0;
    QStringList folders{root_};
    while (!folders.isEmpty()) {
        const QString dir = folders.takeLast();
        const bool atRoot = dir == root_;
        QList<DirEntry> entries;
        try {
            entries = listDirNoFollow(dir);
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("master-key file re-encrypt skipped folder ") +
                                     QDir(root_).relativeFilePath(dir) + QStringLiteral(": ") + errorText(e));
            continue;
        }
        for (const DirEntry& e : entries) {
            if (e.isDir) {
                if (!(atRoot && skipped.contains(e.name))) folders.push_back(e.path);
                continue;
            }
            if (!e.isRegularFile) continue;
            if (atRoot && (e.name == QLatin1String("index.json.enc") || e.name == QLatin1String("mk.json"))) continue;
            if (e.name.endsWith(QLatin1String(".enc.json"))) continue;  // vault blobs have their own stage
            if (!e.name.endsWith(QLatin1String(".json")) && !e.name.endsWith(QLatin1String(".json.enc"))) continue;
            try {
                const QString text = QString::fromUtf8(fileio::readAll(e.path)).trimmed();
                QString box = text;
                bool base64Form = false;
                if (!looksLikeSecretBoxJson(box)) {
                    // The same container, Base64-encoded.
                    try {
                        box = decodeUtf8Strict(base64Decode(QStringView(text)));
                    } catch (const std::exception&) {
                        continue;
                    }
                    if (!looksLikeSecretBoxJson(box)) continue;
                    base64Form = true;
                }
                std::optional<QByteArray> opened = crypto::tryDecryptBytes(from, box);
                if (!opened) continue;  // under another key
                QByteArray plain = std::move(*opened);
                const QByteArray out = crypto::encryptBytesWithDek(to, plain).toUtf8();
                wipe(plain);
                writeInsideSync(e.path, base64Form ? base64Encode(out).toUtf8() : out);
                ++rewritten;
            } catch (const std::exception& ex) {
                log::error(kLogRepo, QStringLiteral("master-key file re-encrypt skipped ") +
                                         QDir(root_).relativeFilePath(e.path) + QStringLiteral(": ") + errorText(ex));
            }
        }
    }
    return rewritten;
}

EncryptedRepo::SnapshotRewrite EncryptedRepo::rewriteSnapshot(const QString& path, const crypto::SecretKey& from,
                                                              const crypto::SecretKey& to,
                                                              const QHash<QString, json::Object>& rewrapped) {
    SnapshotRewrite r;
    // A snapshot that the old key opens must not survive in that form.
    bool underOld = false;
    try {
        const QString text = readText(path);
        json::Object index;
        if (looksLikeSecretBoxJson(text)) {
            const std::optional<QByteArray> plain = crypto::tryDecryptBytes(from, text);
            if (!plain) return r;  // under the new key already, or another
            underOld = true;
            index = json::parseObject(decodeUtf8Strict(*plain));
            rewrapIndexItems(index, from, to, rewrapped);
        } else {
            index = json::parseObject(decodeOlderIndexText(text));
            if (rewrapIndexItems(index, from, to, rewrapped) == 0) return r;
            underOld = true;
        }
        r.text = crypto::encryptBytesWithDek(to, json::writeUtf8(index)).toUtf8();
        r.action = SnapshotAction::write;
    } catch (const std::exception& e) {
        if (underOld) {
            r.action = SnapshotAction::remove;
            r.error = errorText(e);
        }
    }
    return r;
}

QCoro::Task<void> EncryptedRepo::reencryptIndexSnapshots(crypto::SecretKey from, crypto::SecretKey to) {
    auto keep = keepAlive();
    auto guard = co_await index_.lockSaves();  // no snapshot is taken meanwhile
    QList<DirEntry> snapshots;
    try {
        for (const DirEntry& e : listDirNoFollow(snapshotsDir()))
            if (e.isRegularFile && e.name.endsWith(QLatin1String(".enc"))) snapshots.push_back(e);
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Index snapshots not re-encrypted: ") + errorText(e));
        co_return;
    }
    const QHash<QString, json::Object> rewrapped =
        passwordChange_ ? passwordChange_->rewrapped : QHash<QString, json::Object>();
    // Each snapshot is a whole index: a few at a time on workers, which bounds the memory.
    constexpr qsizetype kAtOnce = 4;
    for (qsizetype start = 0; start < snapshots.size(); start += kAtOnce) {
        const qsizetype end = std::min(snapshots.size(), start + kAtOnce);
        std::vector<QCoro::Task<SnapshotRewrite>> jobs;
        std::vector<QDateTime> times;
        for (qsizetype k = start; k < end; ++k) {
            const QString path = snapshots[k].path;
            times.push_back(QFileInfo(path).lastModified());
            auto work = [path, from, to, rewrapped] { return rewriteSnapshot(path, from, to, rewrapped); };
            jobs.push_back(runInWorker(std::move(work)));
        }
        for (qsizetype k = start; k < end; ++k) {
            const DirEntry& e = snapshots[k];
            const SnapshotRewrite r = co_await std::move(jobs[size_t(k - start)]);
            QString error = r.error;
            if (r.action == SnapshotAction::write) {
                try {
                    co_await fileio::writeAtomic(e.path, r.text);
                    // Pruning goes by age: the snapshot keeps the time of the index it holds.
                    setModifiedTime(e.path, times[size_t(k - start)]);
                    continue;
                } catch (const std::exception& ex) {
                    error = errorText(ex);
                }
            } else if (r.action == SnapshotAction::keep) {
                continue;
            }
            try {
                removeFile(e.path);
            } catch (const std::exception& e) {
                log::swallowed(kLogEncStore, QStringLiteral("Removing an index snapshot that could not be re-encrypted"), e);
            }
            log::error(kLogKeyguard, QStringLiteral("Index snapshot removed, it could not be re-encrypted: ") + e.name +
                                         QStringLiteral(": ") + error);
        }
    }
}

void EncryptedRepo::rewriteMkJsonForChange() {
    const auto params = kdfParams_;
    const auto recovery = recovery_;
    const int wraps = wrapsVersion_;
    backupMkToKeyguard();
    // The recovery entry holds the old master key: it goes.
    kdfParams_ = passwordChange_->newParams;
    recovery_.reset();
    wrapsVersion_ = 1;
    try {
        writeMkJson();
    } catch (...) {
        kdfParams_ = params;
        recovery_ = recovery;
        wrapsVersion_ = wraps;
        throw;
    }
}

QCoro::Task<void> EncryptedRepo::changeMasterPassword(QString oldPassword, QString newPassword) {
    auto keep = keepAlive();
    requireNoPasswordChange();
    if (!keys_.master || !kdfParams_) throw modificationsProhibited();
    if (newPassword.isEmpty()) throw emptyNewPassword();
    passwordChangeRunning_ = true;
    FlagReset running{passwordChangeRunning_};

    const crypto::SecretKey held = *keys_.master;
    const crypto::MkKdfParams oldParams = *kdfParams_;
    const crypto::MkKdfParams newParams = crypto::MkKdfParams::newDefault();
    // Both derivations run at once, each on a worker of its own.
    QCoro::Task<crypto::SecretKey> oldJob = crypto::deriveMk(oldPassword, oldParams);
    QCoro::Task<crypto::SecretKey> newJob = crypto::deriveMk(newPassword, newParams);
    const crypto::SecretKey oldKey = co_await std::move(oldJob);
    const crypto::SecretKey newKey = co_await std::move(newJob);

    // The old password must give the key in memory; nothing has been written yet.
    if (!oldKey.equals(held)) throw wrongOldPassword();
    if (!kdfParams_ || !sameParams(*kdfParams_, oldParams)) throw keyChangedMeanwhile();
    co_await startPasswordChange(oldKey, newKey, newParams);
}

QCoro::Task<void> EncryptedRepo::changeMasterPasswordWithMk(crypto::SecretKey masterKey, QString newPassword) {
    auto keep = keepAlive();
    if (passwordChangeRunning_) requireNoPasswordChange();
    if (masterKey.size() != crypto::kKeyBytes)
        throw ArgumentError(
            localized(QStringLiteral("The master key must be 32 bytes"), QStringLiteral("主密钥必须为 32 字节")));
    if (newPassword.isEmpty()) throw emptyNewPassword();
    if (!kdfParams_ || keyguardDir().isEmpty())
        throw StateError(localized(QStringLiteral("Vault not opened"), QStringLiteral("笔记库未打开")));
    passwordChangeRunning_ = true;
    FlagReset running{passwordChangeRunning_};

    const crypto::MkKdfParams newParams = crypto::MkKdfParams::newDefault();
    const crypto::SecretKey newKey = co_await crypto::deriveMk(newPassword, newParams);

    // From here to the first write nothing waits. A change cut short earlier has two keys;
    // the given one must be one of them.
    if (!passwordChange_) {
        if (const std::optional<ChangeRecord> record = readChangeRecord(passwordChangeRecordPath())) {
            if (std::optional<ChangeKeys> keys = matchChangeRecord(*record, masterKey))
                passwordChange_ = PasswordChange{keys->oldKey, keys->newKey, record->newParams, record->raw};
        }
    }
    std::vector<crypto::SecretKey> candidates{masterKey};
    if (passwordChange_) {
        if (!masterKey.equals(passwordChange_->oldKey) && !masterKey.equals(passwordChange_->newKey))
            throw keyDoesNotOpenVault();
        candidates = {passwordChange_->newKey, passwordChange_->oldKey};
    }
    std::optional<crypto::SecretKey> indexKey;
    if (keys_.master) {
        for (const crypto::SecretKey& k : candidates)
            if (keys_.master->equals(k)) indexKey = k;
    } else if (!QFileInfo::exists(index_.filePath())) {
        indexKey = masterKey;
    } else {
        for (const crypto::SecretKey& k : candidates) {
            if (index_.opensWith(k)) {
                indexKey = k;
                break;
            }
        }
    }
    if (!indexKey) throw keyDoesNotOpenVault();

    if (!keys_.master) {
        keys_.master = *indexKey;
        if (index_.records().isEmpty() && QFileInfo::exists(index_.filePath())) {
            try {
                loadIndex();
            } catch (...) {
                // An index that does not load must not leave an unlocked store without records.
                keys_.master.reset();
                throw;
            }
        }
    }
    for (const crypto::SecretKey& k : candidates)
        if (!keys_.master->equals(k)) keys_.other = k;
    if (!keys_.vaultDek && fileExists(vaultDekSealedFile())) {
        try {
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(json::parseObject(readText(vaultDekSealedFile())));
            if (auto opened = unwrapWithAnyKey(wrapped, keys_.candidates())) keys_.vaultDek = std::move(opened->first);
        } catch (const std::exception&) {
            // stays unset, as at opening
        }
    }

    if (passwordChange_) {
        log::info(kLogRepo, QStringLiteral("Finishing an interrupted password change before the new one"));
        const crypto::SecretKey oldKey = passwordChange_->oldKey;
        const crypto::SecretKey changeKey = passwordChange_->newKey;
        rewrapRecordsForChange(oldKey, changeKey);
        keys_.master = changeKey;
        keys_.other = oldKey;
        co_await completePasswordChange();
    }
    keys_.other.reset();
    const crypto::SecretKey current = *keys_.master;
    co_await startPasswordChange(current, newKey, newParams);
}

// ---- password checks ----

QCoro::Task<bool> EncryptedRepo::passwordOpensVault(QString root, crypto::MkKdfParams params, QString password) {
    try {
        const crypto::SecretKey key = co_await crypto::deriveMk(password, params);
        // During a change cut short, either password opens the vault.
        if (const std::optional<ChangeRecord> record =
                readChangeRecord(root + QStringLiteral("/.keyguard/") + kChangeRecordName)) {
            if (matchChangeRecord(*record, key)) co_return true;
            const std::vector<crypto::MkKdfParams> others = otherParams(*record, params);
            for (const crypto::MkKdfParams& other : others) {
                const crypto::SecretKey otherKey = co_await crypto::deriveMk(password, other);
                if (matchChangeRecord(*record, otherKey)) co_return true;
            }
        }
        const QString index = root + QStringLiteral("/index.json.enc");
        if (fileExists(index)) {
            const QString text = readText(index);
            if (looksLikeSecretBoxJson(text)) {
                if (crypto::tryDecryptBytes(key, text)) co_return true;
            } else if (const std::optional<QList<IndexRecord>> records = loadIndexText(text, nullptr)) {
                // The older form's first wrapped key decides, when it has one.
                for (const IndexRecord& r : *records) {
                    const json::Object* mk = r.wrap("mk");
                    if (!mk) continue;
                    const std::optional<crypto::Wrapped> wrapped = crypto::Wrapped::tryFromJson(*mk);
                    co_return wrapped && crypto::tryUnwrapDek(key, *wrapped).has_value();
                }
            }
        }
        // No index that decides: other data under the master key must open, unless there is none.
        co_return !holdsEncryptedData(root) || keyOpensVaultData(root, key);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> EncryptedRepo::verifyVaultPassword(QString password) {
    auto keep = keepAlive();
    if (!kdfParams_) co_return false;
    const crypto::MkKdfParams params = *kdfParams_;
    const QString root = root_;
    const bool ok = co_await passwordOpensVault(root, params, password);
    co_return ok;
}

QCoro::Task<bool> EncryptedRepo::verifyPasswordForVault(QString vaultPath, QString password) {
    crypto::MkKdfParams params;
    QString root;
    try {
        root = QDir::cleanPath(vaultPath);
        const QString mk = root + QStringLiteral("/mk.json");
        if (!fileExists(mk)) co_return false;
        params = crypto::MkKdfParams::fromJson(json::parseObject(readText(mk)));
    } catch (const std::exception&) {
        co_return false;
    }
    const bool ok = co_await passwordOpensVault(root, params, password);
    co_return ok;
}

// ---- hint and recovery key ----

QCoro::Task<void> EncryptedRepo::setVaultPasswordHint(std::optional<QString> hint) {
    auto keep = keepAlive();
    std::optional<QString> trimmed;
    if (hint && !hint->trimmed().isEmpty()) trimmed = hint->trimmed();
    const std::optional<QString> before = passwordHint_;
    passwordHint_ = trimmed;
    backupMkToKeyguard();
    try {
        writeMkJson();
    } catch (...) {
        passwordHint_ = before;
        throw;
    }
    co_await sealMkIfChanged();
}

QCoro::Task<QString> EncryptedRepo::setupRecoveryKey() {
    auto keep = keepAlive();
    if (!keys_.master) throw StateError(localized(QStringLiteral("MK not unlocked"), QStringLiteral("主密钥未解锁")));
    // A change would drop the entry, or leave it holding a key that opens nothing.
    requireNoPasswordChange();
    const crypto::SecretKey mk = *keys_.master;
    QByteArray keyBytes = RecoveryKey::generate();
    const crypto::MkKdfParams params = crypto::MkKdfParams::withIterations(kRecoveryIterations);
    const QString keyText = crypto::b64(keyBytes);
    const crypto::SecretKey kek = co_await crypto::deriveMk(keyText, params);
    if (!keys_.master || !keys_.master->equals(mk) || passwordChangePending()) {
        wipe(keyBytes);
        throw keyChangedMeanwhile();
    }

    const crypto::Wrapped wrapped = crypto::wrapDek(kek, mk.bytes());
    const QByteArray sealed = crypto::b64d(wrapped.nonce) + crypto::b64d(wrapped.ct) + crypto::b64d(wrapped.mac);
    json::Object entry;
    entry.emplace("salt", json::str(params.salt));
    entry.emplace("iter", std::int64_t(params.iter));
    entry.emplace("kdf", "pbkdf2-hmac-sha256");
    entry.emplace("wrapped_mk", json::str(crypto::b64(sealed)));

    const auto recovery = recovery_;
    const int wraps = wrapsVersion_;
    recovery_ = std::move(entry);
    wrapsVersion_ = 2;
    backupMkToKeyguard();
    try {
        writeMkJson();
    } catch (...) {
        recovery_ = recovery;
        wrapsVersion_ = wraps;
        wipe(keyBytes);
        throw;
    }
    co_await sealMkIfChanged();
    const QString text = RecoveryKey::encode(keyBytes);
    wipe(keyBytes);
    log::info(kLogRepo, QStringLiteral("Recovery key set up"));
    co_return text;
}

QCoro::Task<std::optional<crypto::SecretKey>> EncryptedRepo::unwrapMkWithRecoveryKey(QString recoveryKeyText) {
    auto keep = keepAlive();
    if (!recovery_) co_return std::nullopt;
    std::optional<QByteArray> keyBytes = RecoveryKey::decode(recoveryKeyText);
    if (!keyBytes) co_return std::nullopt;
    const json::Object entry = *recovery_;
    crypto::MkKdfParams params;
    params.salt = json::getString(entry, "salt");
    params.iter = json::getIntTruncating(entry, "iter");
    const QString wrappedMk = json::getString(entry, "wrapped_mk");

    QByteArray sealed;
    try {
        sealed = crypto::b64d(wrappedMk);
    } catch (const std::exception&) {
        wipe(*keyBytes);
        co_return std::nullopt;
    }
    constexpr int kMinSealed = crypto::kNonceBytes + crypto::kTagBytes;
    if (sealed.size() < kMinSealed) {
        wipe(*keyBytes);
        co_return std::nullopt;
    }
    const QString keyText = crypto::b64(*keyBytes);
    wipe(*keyBytes);
    crypto::SecretKey kek;
    try {
        kek = co_await crypto::deriveMk(keyText, params);
    } catch (const std::exception&) {
        co_return std::nullopt;  // a salt or count the derivation refuses
    }
    crypto::Wrapped wrapped;
    wrapped.nonce = crypto::b64(sealed.left(crypto::kNonceBytes));
    wrapped.mac = crypto::b64(sealed.right(crypto::kTagBytes));
    wrapped.ct = crypto::b64(sealed.mid(crypto::kNonceBytes, sealed.size() - kMinSealed));
    co_return crypto::tryUnwrapDek(kek, wrapped);
}

}  // namespace skerrow
