#include "core/sync/sync_status_service.h"

namespace skerrow {

QString syncStatusName(SyncStatus status) {
    switch (status) {
    case SyncStatus::notConfigured: return QStringLiteral("notConfigured");
    case SyncStatus::connecting: return QStringLiteral("connecting");
    case SyncStatus::syncing: return QStringLiteral("syncing");
    case SyncStatus::synced: return QStringLiteral("synced");
    case SyncStatus::conflict: return QStringLiteral("conflict");
    case SyncStatus::error: return QStringLiteral("error");
    case SyncStatus::disconnected: return QStringLiteral("disconnected");
    }
    return QStringLiteral("notConfigured");
}

SyncStatusService& SyncStatusService::instance() {
    static SyncStatusService service;
    return service;
}

void SyncStatusService::setState(SyncStatusState state) {
    state_ = std::move(state);
    emit changed();
}

}  // namespace skerrow
