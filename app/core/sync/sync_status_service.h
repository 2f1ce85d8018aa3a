#pragma once

// The state of syncing each vault, replaced whole on every change. One stream for the process
// (the windows of every vault listen to it), its state kept per vault: a vault never told is
// not configured, and a window reads the state of the vault it shows.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace skerrow {

enum class SyncStatus { notConfigured, connecting, syncing, synced, conflict, error, disconnected };

// "notConfigured", "connecting", ...
QString syncStatusName(SyncStatus status);

struct SyncStatusState {
    SyncStatus status = SyncStatus::notConfigured;
    int pendingUploads = 0;    // while syncing
    int pendingDownloads = 0;  // while syncing
    int conflictCount = 0;     // in the conflict state
    std::optional<QString> errorMessage;  // in the error state
    std::optional<QDateTime> lastSyncAt;  // local time the synced state was reached
};

class SyncStatusService : public QObject {
    Q_OBJECT
public:
    static SyncStatusService& instance();

    // The vault's folder names it (the same folder written another way names the same vault).
    SyncStatusState state(const QString& vault) const;
    void setState(const QString& vault, SyncStatusState state);
    // The vault closed: its state goes back to not configured.
    void forget(const QString& vault);

signals:
    // The state of that vault changed.
    void changed(const QString& vault);

private:
    SyncStatusService() = default;
    static QString keyOf(const QString& vault);
    QHash<QString, SyncStatusState> states_;
};

}  // namespace skerrow
