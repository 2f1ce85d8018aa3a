#pragma once

// What sync did in one vault, newest 100 entries, kept in "<vault>/.sync/activity.json" (a JSON
// array, oldest first). Every line a round reports becomes an entry; the vault centre lists them.
// Each add is written in the file's turn on top of what the file holds then, so two logs of one
// vault (or a log and a reset) lose no entry; a file that does not read is set aside, not
// written over.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class SyncActivityType { upload, download, merge, conflict, remove, error, info, syncComplete };

// "upload", …, "delete" for remove, "syncComplete".
SKERROW_APP_API QString syncActivityTypeName(SyncActivityType type);
// The type named so; none for a name of no type.
SKERROW_APP_API std::optional<SyncActivityType> syncActivityTypeFromName(const QString& name);
// The type of an engine's log line: "↑" upload, "↓" download, "🔀" merge, "⚠" conflict, "🗑"
// delete, "同步完成" anywhere or a leading "Sync complete" syncComplete, else info.
SKERROW_APP_API SyncActivityType classifySyncMessage(const QString& message);

struct SKERROW_APP_API SyncActivityEntry {
    QDateTime at;
    SyncActivityType type = SyncActivityType::info;
    QString msg;
    std::optional<QString> path;

    // {"ts": ms, "type": name, "msg": text, "path" only when present}.
    json::Object toJson() const;
    // "ts" any number (truncated, missing 0), "type" by name (missing or unknown: info), "msg"
    // missing empty; a field of the wrong type is a TypeError.
    static SyncActivityEntry fromJson(const json::Object& object);
};

class SKERROW_APP_API SyncActivityLog {
public:
    static constexpr int kKept = 100;

    // An empty folder keeps the entries in memory only.
    explicit SyncActivityLog(QString vaultDir = {});
    ~SyncActivityLog();
    SyncActivityLog(const SyncActivityLog&) = delete;
    SyncActivityLog& operator=(const SyncActivityLog&) = delete;

    const QString& vaultDir() const { return vaultDir_; }
    // "<vault>/.sync/activity.json".
    QString filePath() const;

    // The file's entries (its object elements); an unreadable file leaves the list empty, a
    // missing one leaves it as it is.
    void load();
    // Appended now (the oldest dropped past 100) and written in the background, together with
    // the entries added while the write before it runs.
    void add(SyncActivityEntry entry);
    // The entry of a line a round reported: its type by classifySyncMessage, or error.
    void addLine(const QString& message, bool isError);
    // Completes once every add made so far is in the file (or failed, which is only logged).
    QCoro::Task<void> flush();

    const QList<SyncActivityEntry>& entries() const { return entries_; }

private:
    struct Pending;
    static QCoro::Task<void> writeBatches(QString file, std::shared_ptr<Pending> pending);

    QString vaultDir_;
    QList<SyncActivityEntry> entries_;
    std::shared_ptr<Pending> pending_;  // entries not yet handed to a write
};

}  // namespace skerrow
