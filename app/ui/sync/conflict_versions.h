#pragma once

// The two versions of one sync conflict as the conflict dialogs show them: the cloud version at
// the file's own path, the local one in the conflict copy. Encrypted notes are decrypted through
// the open vault's store; without its key, or when neither decrypts, both files are shown as raw
// text cut at 10,000 characters. A note with its own password shows only its file facts. The
// line diff runs on a worker.

#include "core/history/diff_utils.h"
#include "core/sync/conflict_recommendation.h"
#include "core/sync/conflict_store.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

struct ConflictFileFacts {
    QDateTime modified;
    qint64 size = 0;
};

struct ConflictVersionsData {
    QString noteId;
    std::optional<QString> title;
    std::optional<ConflictFileFacts> localStat, cloudStat;
    std::optional<QString> localText, cloudText;
    std::optional<json::Object> localDoc, cloudDoc;
    bool rawFallback = false;
    // The note has its own password: no text, title or diff is read out, and the advice goes by time.
    bool ownPassword = false;
    std::vector<DiffLineData> diff;  // local against cloud: "added" lines are the cloud's own
    DiffStats stats;
    ConflictRecommendation recommendation;
};

class SKERROW_APP_API ConflictVersions {
public:
    static constexpr int kRawTextLimit = 10000;

    static QString cloudPath(const QString& vaultDir, const ConflictRecord& record);
    static bool isEncrypted(const ConflictRecord& record);
    // Status of a file; none when missing or unreadable.
    static std::optional<ConflictFileFacts> facts(const QString& path);
    // The file's text, cut after kRawTextLimit characters with a note; none when missing or unreadable.
    static std::optional<QString> readRawText(const QString& path);

    // Both versions, their facts, the diff and the advice. A closed session reads raw text.
    static QCoro::Task<ConflictVersionsData> load(std::weak_ptr<VaultSession> session, ConflictRecord record,
                                                  QString vaultDir);

    // Before a resolution: a history snapshot of the version about to be replaced (the cloud one
    // when the local is kept, the local one when the cloud is taken). Only for notes that
    // decrypt; failures are ignored, since the resolution itself keeps what it replaces on disk.
    static QCoro::Task<void> snapshotReplaced(std::weak_ptr<VaultSession> session, ConflictRecord record,
                                              QString vaultDir, bool keepingLocal);
};

}  // namespace skerrow
