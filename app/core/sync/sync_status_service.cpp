#include "core/sync/sync_status_service.h"

#include <QDir>
#include <QFileInfo>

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

QString SyncStatusService::keyOf(const QString& vault) {
    return vault.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(vault).absoluteFilePath());
}

SyncStatusState SyncStatusService::state(const QString& vault) const {
    return states_.value(keyOf(vault), SyncStatusState());
}

void SyncStatusService::setState(const QString& vault, SyncStatusState state) {
    const QString key = keyOf(vault);
    if (key.isEmpty()) return;
    states_.insert(key, std::move(state));
    emit changed(key);
}

void SyncStatusService::forget(const QString& vault) {
    const QString key = keyOf(vault);
    if (states_.remove(key) > 0) emit changed(key);
}

}  // namespace skerrow
