#include "services/store/password_change_journal.h"

#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace skerrow::encstore {

namespace {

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

}  // namespace

PasswordChangeJournal::PasswordChangeJournal(MasterKeys& keys, IndexStore& index, Steps steps)
    : keys_(keys), index_(index), steps_(std::move(steps)) {}

void PasswordChangeJournal::open(QString root, QString keyguardDir) {
    root_ = std::move(root);
    keyguardDir_ = std::move(keyguardDir);
}

QString PasswordChangeJournal::recordPath() const {
    return keyguardDir_.isEmpty() ? QString() : keyguardDir_ + QLatin1Char('/') + kChangeRecordName;
}

void PasswordChangeJournal::requireNone() const {
    if (running_)
        throw StateError(ErrorCode::conflict, localized(QStringLiteral("A vault password change is already running"),
                                   QStringLiteral("库密码修改正在进行中")));
    if (change_)
        throw StateError(
            localized(QStringLiteral("A vault password change was interrupted; reopen the vault to finish it"),
                      QStringLiteral("库密码修改被中断；请重新打开笔记库以完成")));
}

// ---- a change cut short ----

std::optional<ChangeRecord> PasswordChangeJournal::readRecord() const {
    if (keyguardDir_.isEmpty()) return std::nullopt;
    return readChangeRecord(recordPath());
}

void PasswordChangeJournal::adopt(const ChangeKeys& keys, const ChangeRecord& record) {
    change_ = Change{keys.oldKey, keys.newKey, record.newParams, record.raw, {}, {}};
}

std::optional<ChangeKeys> PasswordChangeJournal::keys() const {
    if (!change_) return std::nullopt;
    return ChangeKeys{change_->oldKey, change_->newKey};
}

QCoro::Task<void> PasswordChangeJournal::resume() {
    if (!change_) co_return;
    log::info(kLogRepo, QStringLiteral("Finishing a password change cut short after stage: ") +
                            json::stringOr(change_->record, "stage", QStringLiteral("?")));
    const crypto::SecretKey oldKey = change_->oldKey;
    const crypto::SecretKey newKey = change_->newKey;
    rewrapRecords(oldKey, newKey);
    keys_.master = newKey;
    keys_.other = oldKey;
    co_await complete();
}

// ---- the change ----

int PasswordChangeJournal::rewrapRecords(const crypto::SecretKey& from, const crypto::SecretKey& to) {
    int n = 0;
    index_.forEach([&](IndexRecord& r) {
        const std::optional<json::Object> mk = r.wrap("mk");
        if (!mk) return;
        try {
            const QString key = wrapKey(*mk);
            if (change_ && change_->newWraps.contains(key)) return;
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(*mk);
            if (crypto::tryUnwrapDek(to, wrapped)) return;  // already under the new key
            const crypto::SecretKey dek = crypto::unwrapDek(from, wrapped);
            json::Object rewrapped = crypto::wrapDek(to, dek.bytes()).toJson();
            if (change_) {
                change_->newWraps.insert(wrapKey(rewrapped));
                change_->rewrapped.insert(key, rewrapped);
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

void PasswordChangeJournal::stageDone(const QString& stage) {
    if (!change_) return;
    if (json::stringOr(change_->record, "stage", QString()) != stage) {
        change_->record["stage"] = json::str(stage);
        steps_.writeNow(recordPath(), json::writeUtf8(change_->record));
    }
    if (stageHook_) stageHook_(stage);
}

QCoro::Task<void> PasswordChangeJournal::start(crypto::SecretKey oldKey, crypto::SecretKey newKey,
                                               crypto::MkKdfParams oldParams, crypto::MkKdfParams newParams) {
    // Nothing below waits until the record is on disk and memory has switched keys, so
    // no other operation sees a half-switched store.
    if (!keys_.master || !keys_.master->equals(oldKey)) throw keyChangedMeanwhile();

    QList<std::pair<qsizetype, json::Object>> rewraps;
    QHash<QString, json::Object> rewrapped;
    QSet<QString> newWraps;
    const QList<IndexRecord>& records = index_.records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const std::optional<json::Object> mk = records[i].wrap("mk");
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

    json::Object record = makeChangeRecord(oldParams, newParams, oldKey, newKey);
    steps_.writeNow(recordPath(), json::writeUtf8(record));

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
    change_ = Change{std::move(oldKey), std::move(newKey),    std::move(newParams),
                                     std::move(record), std::move(rewrapped), std::move(newWraps)};
    log::info(kLogRepo, QStringLiteral("Master password change started"));
    stageDone(kStagePrepared);
    co_await complete();
}

// Every step finds what is left to do, so a change cut short anywhere can run this again.
QCoro::Task<void> PasswordChangeJournal::complete() {
    if (!change_) co_return;
    const crypto::SecretKey oldKey = change_->oldKey;
    const crypto::SecretKey newKey = change_->newKey;

    co_await rewrapVaultDek();
    stageDone(kStageVaultDek);

    co_await steps_.reencryptDecorationBlobs(oldKey, newKey);
    stageDone(kStageDecorationBlobs);

    co_await steps_.reencryptMasterKeyBlobs(oldKey, newKey);
    if (const int texts = reencryptMasterKeyTexts(oldKey, newKey); texts > 0)
        log::info(kLogRepo, QStringLiteral("Texts under the master key re-encrypted for the new one: %1").arg(texts));
    stageDone(kStageMasterKeyFiles);

    steps_.rewriteMkJson(change_->newParams);
    stageDone(kStageMkJson);

    // A record inserted meanwhile by an operation that wrapped its key before the switch.
    rewrapRecords(oldKey, newKey);
    co_await index_.save();  // under the new key; seals the new "mk.json"
    stageDone(kStageIndex);

    co_await reencryptIndexSnapshots(oldKey, newKey);
    stageDone(kStageSnapshots);

    if (rewrapRecords(oldKey, newKey) > 0) co_await index_.save();
    removeFile(recordPath());
    change_.reset();
    keys_.other.reset();
    log::info(kLogRepo, QStringLiteral("Master password changed"));
}

QCoro::Task<void> PasswordChangeJournal::rewrapVaultDek() {
    const crypto::SecretKey newKey = change_->newKey;
    const crypto::SecretKey oldKey = change_->oldKey;
    const QString vaultDekSealedFile = keyguardDir_ + QStringLiteral("/vault.dek.sealed");
    QString sealed;
    if (keys_.vaultDek) {
        sealed = json::write(crypto::wrapDek(newKey, keys_.vaultDek->bytes()).toJson());
    } else {
        if (!fileExists(vaultDekSealedFile)) co_return;
        try {
            const crypto::Wrapped wrapped = crypto::Wrapped::fromJson(json::parseObject(readText(vaultDekSealedFile)));
            if (crypto::tryUnwrapDek(newKey, wrapped)) co_return;  // already under the new key
            const std::optional<crypto::SecretKey> dek = crypto::tryUnwrapDek(oldKey, wrapped);
            if (!dek) throw AuthenticationError(QStringLiteral("opens under neither master key"));
            sealed = json::write(crypto::wrapDek(newKey, dek->bytes()).toJson());
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("vault.dek.sealed left as it is: ") + errorText(e));
            co_return;
        }
    }
    co_await steps_.write(vaultDekSealedFile, sealed);
}

int PasswordChangeJournal::reencryptMasterKeyTexts(const crypto::SecretKey& from, const crypto::SecretKey& to) {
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
                    const std::optional<QByteArray> decoded = base64IfValid(text);
                    const std::optional<QString> decodedText = decoded ? utf8IfValid(*decoded) : std::nullopt;
                    if (!decodedText || !looksLikeSecretBoxJson(*decodedText)) continue;
                    box = *decodedText;
                    base64Form = true;
                }
                std::optional<QByteArray> opened = crypto::tryDecryptBytes(from, box);
                if (!opened) continue;  // under another key
                QByteArray plain = std::move(*opened);
                const QByteArray out = crypto::encryptBytesWithDek(to, plain).toUtf8();
                wipe(plain);
                steps_.writeNow(e.path, base64Form ? base64Encode(out).toUtf8() : out);
                ++rewritten;
            } catch (const std::exception& ex) {
                log::error(kLogRepo, QStringLiteral("master-key file re-encrypt skipped ") +
                                         QDir(root_).relativeFilePath(e.path) + QStringLiteral(": ") + errorText(ex));
            }
        }
    }
    return rewritten;
}

PasswordChangeJournal::SnapshotRewrite PasswordChangeJournal::rewriteSnapshot(const QString& path, const crypto::SecretKey& from,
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

QCoro::Task<void> PasswordChangeJournal::reencryptIndexSnapshots(crypto::SecretKey from, crypto::SecretKey to) {
    auto guard = co_await index_.lockSaves();  // no snapshot is taken meanwhile
    QList<DirEntry> snapshots;
    try {
        for (const DirEntry& e : listDirNoFollow(index_.snapshotsDir()))
            if (e.isRegularFile && e.name.endsWith(QLatin1String(".enc"))) snapshots.push_back(e);
    } catch (const std::exception& e) {
        log::error(kLogKeyguard, QStringLiteral("Index snapshots not re-encrypted: ") + errorText(e));
        co_return;
    }
    const QHash<QString, json::Object> rewrapped =
        change_ ? change_->rewrapped : QHash<QString, json::Object>();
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

}  // namespace skerrow::encstore
