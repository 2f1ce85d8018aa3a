#pragma once

// The current state of syncing the open vault, replaced whole on every change.

#include <QDateTime>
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

    const SyncStatusState& state() const { return state_; }
    void setState(SyncStatusState state);

signals:
    void changed();

private:
    SyncStatusService() = default;
    SyncStatusState state_;
};

}  // namespace skerrow
