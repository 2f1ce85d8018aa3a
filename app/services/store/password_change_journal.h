#pragma once

// A master password change, carried out so that no moment leaves a vault that
// no password opens. Every note key is re-wrapped in memory first; then the
// change record (".keyguard/mk_change.json", see password_change_record.h)
// goes to disk, the keys switch in memory, and the files are rewritten one
// stage at a time, each atomically, the record naming the last stage done.
// While the record exists either password gives both keys, so a change cut
// short is finished by the next opening. The record is removed last.
//
// The vault store owns one journal and lends it the vault's keys and index;
// what the change rewrites outside them (blobs, "mk.json") it does through
// the store's steps.

#include "services/store/crypto_core.h"
#include "services/store/index_store.h"
#include "services/store/master_keys.h"
#include "services/store/password_change_record.h"
#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class PasswordChangeJournal {
public:
    using KeyStep = std::function<QCoro::Task<void>(crypto::SecretKey from, crypto::SecretKey to)>;
    // What the store rewrites for a change; each step finds what is left to do, so it can run again.
    struct Steps {
        KeyStep reencryptDecorationBlobs;
        KeyStep reencryptMasterKeyBlobs;
        // Backs up "mk.json" and writes it with the new parameters and without the recovery entry.
        std::function<void(const crypto::MkKdfParams& newParams)> rewriteMkJson;
        // Replaces a file of the vault (links refused), now or through the store's write queue.
        std::function<void(const QString& path, const QByteArray& bytes)> writeNow;
        std::function<QCoro::Task<void>(QString path, QString text)> write;
    };

    PasswordChangeJournal(MasterKeys& keys, IndexStore& index, Steps steps);
    PasswordChangeJournal(const PasswordChangeJournal&) = delete;
    PasswordChangeJournal& operator=(const PasswordChangeJournal&) = delete;

    // The vault folder and its ".keyguard"; nothing is touched yet.
    void open(QString root, QString keyguardDir);
    QString recordPath() const;

    // A change is running, or one was found cut short and is not finished yet.
    bool pending() const { return running_ || change_.has_value(); }
    bool unfinished() const { return change_.has_value(); }
    bool running() const { return running_; }
    // StateError when a change runs or waits to be finished.
    void requireNone() const;
    // Marks a change as running for as long as the value lives (changes started meanwhile are refused).
    class Running {
    public:
        explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ~Running() { flag_ = false; }

    private:
        bool& flag_;
    };
    [[nodiscard]] Running markRunning() { return Running(running_); }

    // ---- a change cut short ----

    // The record on disk, or nothing (an unreadable one is logged and left in place).
    std::optional<ChangeRecord> readRecord() const;
    // Takes up the change of the record with both its keys (the unlock matched one of them).
    void adopt(const ChangeKeys& keys, const ChangeRecord& record);
    // Forgets a change taken up by an unlock that failed after all.
    void drop() { change_.reset(); }
    // Both keys of the change taken up, when there is one.
    std::optional<ChangeKeys> keys() const;
    // Finishes the change taken up: the index's keys re-wrapped, the keys switched, the rest done.
    QCoro::Task<void> resume();

    // ---- a new change ----

    // Starts and completes a change from the key held now (it must equal oldKey) to newKey.
    QCoro::Task<void> start(crypto::SecretKey oldKey, crypto::SecretKey newKey, crypto::MkKdfParams oldParams,
                            crypto::MkKdfParams newParams);

    // Tests: called with the name of each stage once it is done; throwing stops the change there.
    void setStageHook(std::function<void(const QString&)> hook) { stageHook_ = std::move(hook); }

private:
    struct Change {
        crypto::SecretKey oldKey;
        crypto::SecretKey newKey;
        crypto::MkKdfParams newParams;
        json::Object record;  // as in ".keyguard", its stage updated as the change goes on
        // Note-key wraps already done: the old wrap's text -> its new wrap (snapshots hold the
        // same wraps, so each key is unwrapped once), and the texts of the new wraps.
        QHash<QString, json::Object> rewrapped;
        QSet<QString> newWraps;
    };
    enum class SnapshotAction { keep, write, remove };
    struct SnapshotRewrite {
        SnapshotAction action = SnapshotAction::keep;
        QByteArray text;
        QString error;
    };

    // Every step finds what is left to do, so a change cut short anywhere can run this again.
    QCoro::Task<void> complete();
    void stageDone(const QString& stage);
    int rewrapRecords(const crypto::SecretKey& from, const crypto::SecretKey& to);
    QCoro::Task<void> rewrapVaultDek();
    int reencryptMasterKeyTexts(const crypto::SecretKey& from, const crypto::SecretKey& to);
    QCoro::Task<void> reencryptIndexSnapshots(crypto::SecretKey from, crypto::SecretKey to);
    // One snapshot file under the new key; pure, for a background worker.
    static SnapshotRewrite rewriteSnapshot(const QString& path, const crypto::SecretKey& from,
                                           const crypto::SecretKey& to, const QHash<QString, json::Object>& rewrapped);

    MasterKeys& keys_;
    IndexStore& index_;
    Steps steps_;
    QString root_;
    QString keyguardDir_;
    std::optional<Change> change_;
    bool running_ = false;
    std::function<void(const QString&)> stageHook_;
};

}  // namespace skerrow::encstore
