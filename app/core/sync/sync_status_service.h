#pragma once

// The state of syncing each vault, replaced whole on every change. One service for the process
// (the windows of every vault listen to it), its state kept per vault: a vault never told is
// not configured, and a window reads the state of the vault it shows. Listeners are called
// after the setter has returned, never inside it, and get the state of their event: a newer
// one may already be current when they run.

#include "utils/app_api.h"

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

namespace skerrow {

// Readers switch on this order.
enum class SyncStatus { notConfigured, disconnected, connecting, syncing, synced, conflict, error };

// "notConfigured", "disconnected", ...
SKERROW_APP_API QString syncStatusName(SyncStatus status);
// "SyncStatus.notConfigured", ...
SKERROW_APP_API QString syncStatusText(SyncStatus status);

struct SKERROW_APP_API SyncStatusState {
    SyncStatus status = SyncStatus::notConfigured;
    int pendingUploads = 0;    // while syncing
    int pendingDownloads = 0;  // while syncing
    int conflictCount = 0;     // in the conflict state
    std::optional<QString> errorMessage;  // in the error state
    std::optional<QDateTime> lastSyncAt;  // local time the synced state was reached

    // The state with status notConfigured, no counts, message or time.
    static const SyncStatusState notConfigured;

    // "SyncStatusState(status: SyncStatus.syncing, conflicts: 0, pending: ↑2 ↓1)".
    QString toString() const;
    bool operator==(const SyncStatusState&) const = default;
};

class SKERROW_APP_API SyncStatusService : public QObject {
    Q_OBJECT
public:
    static SyncStatusService& instance();

    // The vault's folder names it (the same folder written another way names the same vault).
    SyncStatusState state(const QString& vault) const;
    // Makes the state the vault's current one, tells the listeners on a later turn and writes
    // one log line.
    void update(const QString& vault, SyncStatusState state);

    // Each builds a fresh state (what it does not name is 0 or none) and calls update.
    void setNotConfigured(const QString& vault);
    void setDisconnected(const QString& vault);
    void setConnecting(const QString& vault);
    void setSyncing(const QString& vault, int pendingUploads = 0, int pendingDownloads = 0);
    void setSynced(const QString& vault);  // lastSyncAt now, from the clock facility
    void setConflict(const QString& vault, int conflictCount);
    void setError(const QString& vault, const QString& message);

    // The vault closed: its state goes back to not configured, without a log line.
    void forget(const QString& vault);

signals:
    // The state of that vault became this one.
    void changed(const QString& vault, const skerrow::SyncStatusState& state);

private:
    SyncStatusService() = default;
    static QString keyOf(const QString& vault);
    void publish(const QString& key, const SyncStatusState& state);
    QHash<QString, SyncStatusState> states_;
};

}  // namespace skerrow

Q_DECLARE_METATYPE(skerrow::SyncStatusState)
