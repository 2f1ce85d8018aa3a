#include "core/sync/sync_status_service.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace skerrow {

QString syncStatusName(SyncStatus status) {
    switch (status) {
    case SyncStatus::notConfigured: return QStringLiteral("notConfigured");
    case SyncStatus::disconnected: return QStringLiteral("disconnected");
    case SyncStatus::connecting: return QStringLiteral("connecting");
    case SyncStatus::syncing: return QStringLiteral("syncing");
    case SyncStatus::synced: return QStringLiteral("synced");
    case SyncStatus::conflict: return QStringLiteral("conflict");
    case SyncStatus::error: return QStringLiteral("error");
    }
    return QStringLiteral("notConfigured");
}

QString syncStatusText(SyncStatus status) { return QStringLiteral("SyncStatus.") + syncStatusName(status); }

const SyncStatusState SyncStatusState::notConfigured{};

QString SyncStatusState::toString() const {
    return QStringLiteral("SyncStatusState(status: %1, conflicts: %2, pending: ↑%3 ↓%4)")
        .arg(syncStatusText(status))
        .arg(conflictCount)
        .arg(pendingUploads)
        .arg(pendingDownloads);
}

SyncStatusService& SyncStatusService::instance() {
    static SyncStatusService service;
    return service;
}

QString SyncStatusService::keyOf(const QString& vault) {
    return vault.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(vault).absoluteFilePath());
}

SyncStatusState SyncStatusService::state(const QString& vault) const {
    return states_.value(keyOf(vault), SyncStatusState::notConfigured);
}

void SyncStatusService::publish(const QString& key, const SyncStatusState& state) {
    // On a later turn, so that a listener never runs inside a setter (a round reporting its
    // progress must not re-enter whatever the listener does).
    QMetaObject::invokeMethod(this, [this, key, state] { emit changed(key, state); }, Qt::QueuedConnection);
}

void SyncStatusService::update(const QString& vault, SyncStatusState state) {
    const QString key = keyOf(vault);
    if (key.isEmpty()) return;
    states_.insert(key, state);
    log::info(QStringLiteral("SyncStatus"), syncStatusName(state.status) + QStringLiteral(": ") + state.toString());
    publish(key, state);
}

void SyncStatusService::setNotConfigured(const QString& vault) { update(vault, {}); }

void SyncStatusService::setDisconnected(const QString& vault) { update(vault, {.status = SyncStatus::disconnected}); }

void SyncStatusService::setConnecting(const QString& vault) { update(vault, {.status = SyncStatus::connecting}); }

void SyncStatusService::setSyncing(const QString& vault, int pendingUploads, int pendingDownloads) {
    update(vault,
           {.status = SyncStatus::syncing, .pendingUploads = pendingUploads, .pendingDownloads = pendingDownloads});
}

void SyncStatusService::setSynced(const QString& vault) {
    update(vault, {.status = SyncStatus::synced, .lastSyncAt = Clock::current().now()});
}

void SyncStatusService::setConflict(const QString& vault, int conflictCount) {
    update(vault, {.status = SyncStatus::conflict, .conflictCount = conflictCount});
}

void SyncStatusService::setError(const QString& vault, const QString& message) {
    update(vault, {.status = SyncStatus::error, .errorMessage = message});
}

void SyncStatusService::forget(const QString& vault) {
    const QString key = keyOf(vault);
    if (states_.remove(key) > 0) publish(key, SyncStatusState::notConfigured);
}

}  // namespace skerrow
