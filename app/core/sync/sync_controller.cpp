#include "core/sync/sync_controller.h"

#include "core/sync/sync_status_service.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncCtrl");

SyncController::Factory& factory() {
    static SyncController::Factory f;
    return f;
}

QString pendingMarker(const QString& vaultPath) { return vaultPath + QStringLiteral("/.sync/mk_json.pending"); }

}  // namespace

QString syncActivityTypeName(SyncActivityType type) {
    switch (type) {
    case SyncActivityType::upload: return QStringLiteral("upload");
    case SyncActivityType::download: return QStringLiteral("download");
    case SyncActivityType::merge: return QStringLiteral("merge");
    case SyncActivityType::conflict: return QStringLiteral("conflict");
    case SyncActivityType::remove: return QStringLiteral("delete");
    case SyncActivityType::error: return QStringLiteral("error");
    case SyncActivityType::info: return QStringLiteral("info");
    case SyncActivityType::syncComplete: return QStringLiteral("syncComplete");
    }
    return QStringLiteral("info");
}

SyncActivityType classifySyncMessage(const QString& message) {
    if (message.startsWith(QStringLiteral("↑"))) return SyncActivityType::upload;
    if (message.startsWith(QStringLiteral("↓"))) return SyncActivityType::download;
    if (message.startsWith(QStringLiteral("🔀"))) return SyncActivityType::merge;
    if (message.startsWith(QStringLiteral("⚠"))) return SyncActivityType::conflict;
    if (message.startsWith(QStringLiteral("🗑"))) return SyncActivityType::remove;
    if (message.contains(QStringLiteral("同步完成")) || message.startsWith(QLatin1String("Sync complete")))
        return SyncActivityType::syncComplete;
    return SyncActivityType::info;
}

void SyncActivityLog::add(SyncActivityEntry entry) {
    entries_.append(std::move(entry));
    while (entries_.size() > kKept) entries_.removeFirst();
}

SyncController::SyncController(SyncControllerConfig config) : config_(std::move(config)) {}

SyncController::~SyncController() = default;

void SyncController::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<SyncController> SyncController::create(SyncControllerConfig config) {
    if (!factory()) return nullptr;
    return factory()(std::move(config));
}

QCoro::Task<std::optional<ConflictRecord>> SyncController::findConflictForNote(QString filePath) {
    QString backslashed = filePath;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const ConflictRecord& c : conflicts_)
        if (filePath.endsWith(c.originalPath) || backslashed.contains(c.originalPath)) co_return c;
    co_return std::nullopt;
}

std::optional<QString> SyncController::statusString(const QString& vaultPath) const {
    switch (SyncStatusService::instance().state(vaultPath).status) {
    case SyncStatus::syncing: return QStringLiteral("syncing");
    case SyncStatus::synced: return QStringLiteral("idle");
    case SyncStatus::conflict: return QStringLiteral("conflict");
    case SyncStatus::error: return QStringLiteral("error");
    default: return std::nullopt;
    }
}

bool SyncController::hasConflict(const QString& filePath) const {
    QString backslashed = filePath;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& p : conflictPaths_)
        if (!p.isEmpty() && (filePath.endsWith(p) || backslashed.contains(p))) return true;
    return false;
}

bool SyncController::mkJsonPending(const QString& vaultPath) { return QFile::exists(pendingMarker(vaultPath)); }

QCoro::Task<bool> SyncController::pushMkJsonOrMarkPending(QString vaultPath) {
    try {
        co_await pushMkJson(vaultPath);
        QFile::remove(pendingMarker(vaultPath));
        co_return true;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("uploading the new mk.json failed, kept pending: ") + errorText(e));
    }
    try {
        QDir().mkpath(vaultPath + QStringLiteral("/.sync"));
        fileio::writeAtomicSync(pendingMarker(vaultPath), QByteArray("1"));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("marking the mk.json upload pending failed: ") + errorText(e));
    }
    co_return false;
}

QCoro::Task<bool> SyncController::pushPendingMkJson(QString vaultPath) {
    if (!mkJsonPending(vaultPath)) co_return true;
    try {
        co_await pushMkJson(vaultPath);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("pending mk.json still not uploaded, no index goes up: ") + errorText(e));
        co_return false;
    }
    QFile::remove(pendingMarker(vaultPath));
    co_return true;
}

QCoro::Task<bool> SyncController::checkRemoteMkJson(std::optional<QString> remoteMkJson) {
    if (!remoteMkJson || !localMkHash) co_return true;
    const QString local = co_await localMkHash();
    if (local.isEmpty()) co_return true;
    const QString remote =
        QString::fromLatin1(QCryptographicHash::hash(remoteMkJson->toUtf8(), QCryptographicHash::Sha256).toHex());
    if (remote == local) co_return true;
    if (!onMkJsonChanged) co_return false;
    co_return co_await onMkJsonChanged(*remoteMkJson);
}

}  // namespace skerrow
