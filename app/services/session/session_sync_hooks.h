#pragma once

// What the sync engine asks of the open vault, over its session: the master key and the
// cryptography for the remote index, the flush of pending note writes before a round, the
// index records out and back for the vault metadata, and the block-level merge of a note
// changed on both sides. Shared by the window's sync step and the sync tool. The session is
// looked up on every call, so a vault switched or closed meanwhile is never touched.

#include "core/sync/action_applier.h"
#include "core/sync/sync_crypto.h"
#include "services/store/tag_file_merge.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

class SKERROW_APP_API SessionSyncHooks {
public:
    using SessionSource = std::function<std::shared_ptr<VaultSession>()>;
    explicit SessionSyncHooks(SessionSource session);
    ~SessionSyncHooks();
    SessionSyncHooks(const SessionSyncHooks&) = delete;
    SessionSyncHooks& operator=(const SessionSyncHooks&) = delete;

    // The open store's master key, or none (no vault, or locked).
    std::optional<QByteArray> masterKeyBytes() const;
    SyncKeyPtr masterKey() const;
    // The vault files' own cryptography, for the remote index and vault metadata.
    const SyncCrypto& crypto() const;

    // Writes every pending note edit (never fails); nothing without an open vault.
    QCoro::Task<void> preSyncFlush() const;
    // StateError "FileService not initialized" without an open vault.
    json::Array exportIndexItems() const;
    QCoro::Task<void> mergeIndexBack(json::Array items) const;

    // "notes/<id>.json.enc" changed on both sides: the three copies decrypted with the note's
    // key, merged off the UI thread and sealed again. None (keep both versions) for another
    // path, a note with a note password, a local or remote copy that does not open, a merge
    // that gives no document, or any failure. A damaged base merges as if there were none.
    // The local document is first kept in the note's history ("sync_merge"), so the version the
    // merge replaces can be brought back; if that fails, none.
    QCoro::Task<BlockMergeAnswer> blockMerge(QString relativePath, QString localFile, QString remoteFile,
                                             std::optional<QString> baseFile);
    // A tag file changed on both sides, merged against its base copy, written, uploaded and
    // based (tryTagFileMerge); then the open vault's tags are read again, so the tag service
    // does not write its older state over the merged file. False keeps both versions.
    QCoro::Task<bool> tagFileMerge(TagFileMergeContext context, QString relativePath, QString localFile);

    // A round replaced these vault files: the notes among them are followed by the open vault
    // (its caches forget them, its editors take them in). Nothing without an open vault.
    QCoro::Task<void> filesReplaced(QStringList relativePaths) const;
    // The round's checks of downloaded notes over the open vault: the sealed form, then, for a
    // note with a record here, decrypting with its key and parsing as a document (for ".md.enc"
    // UTF-8 text); one new to this vault or under its own password by its sealed form alone.
    // whileHeld takes the note's write lock; other paths run at once.
    std::shared_ptr<SyncNoteDoor> noteDoor() const;

    // Changes merged automatically since the last take (for the after-round message).
    int takeAutoMergedCount();

    static inline const QString kHistoryTrigger = QStringLiteral("sync_merge");

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace skerrow
