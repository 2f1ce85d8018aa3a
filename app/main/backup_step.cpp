// The open vault's daily backup: the scheduler built from the settings, restarted with them.

#include "main/backup_step.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/backup/backup_scheduler.h"
#include "services/session/vault_session.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");
}

BackupStep::BackupStep(Host host) : host_(std::move(host)) {}

BackupStep::~BackupStep() = default;

QCoro::Task<void> BackupStep::startFor(std::shared_ptr<VaultSession>) {
    restartBackupScheduler(true);
    co_return;
}

void BackupStep::stopFor() { stopBackupScheduler(); }

QString BackupStep::backupSettingsKey() const {
    const AppSettings& s = host_.settings();
    return QStringLiteral("%1|%2:%3|%4|%5|%6|%7|%8")
        .arg(s.autoBackupEnabled)
        .arg(s.autoBackupHour)
        .arg(s.autoBackupMinute)
        .arg(s.backupKeepDays)
        .arg(s.backupMaxCount)
        .arg(s.backupZipLevel)
        .arg(s.backupRetryOnFail)
        .arg(s.backupDir.value_or(QString()));
}

void BackupStep::followSettings() {
    // Changed backup settings take effect at once, as the settings are saved.
    if (host_.session() && backupSettingsKey() != backupSettingsKey_) restartBackupScheduler();
}

void BackupStep::stopBackupScheduler() {
    firstBackup_.stop();
    if (std::unique_ptr<BackupScheduler> old = std::move(backupScheduler_)) old->dispose();
}

void BackupStep::restartBackupScheduler(bool firstRunSoon) {
    stopBackupScheduler();
    backupSettingsKey_ = backupSettingsKey();
    const std::shared_ptr<VaultSession> session = host_.session();
    if (!session) return;
    try {
        const AppSettings& s = host_.settings();
        std::optional<QString> folder;
        if (s.backupDir && !s.backupDir->trimmed().isEmpty()) folder = s.backupDir->trimmed();
        BackupService service(session->vaultPath(), folder,
                              std::chrono::seconds(std::max<qint64>(0, s.backupKeepDays) * 86400),
                              int(std::clamp<qint64>(s.backupMaxCount, 0, 1 << 20)), int(s.backupZipLevel));
        const std::weak_ptr<bool> alive = alive_;
        // Told only while the page is shown and the user asked for it.
        auto success = [this, alive](QString message) {
            if (!alive.expired() && host_.settings().notifyOnBackup && host_.pageShown()) host_.snack(message, 3000);
        };
        auto failure = [this, alive](QString error) {
            if (!alive.expired() && host_.settings().notifyOnBackup && host_.pageShown())
                host_.snack(localized(QStringLiteral("Backup failed: "), QStringLiteral("备份失败：")) + error, 3000);
        };
        BackupScheduler::Options options;
        options.retryOnFail = s.backupRetryOnFail;
        options.maxRetries = 3;
        options.firstRetryDelayMs = 8000;
        backupScheduler_ =
            std::make_unique<BackupScheduler>(std::move(service), std::move(success), std::move(failure), options);
        if (!s.autoBackupEnabled) return;
        backupScheduler_->startDailyAt(int(s.autoBackupHour), int(s.autoBackupMinute));
        if (firstRunSoon)
            firstBackup_.start(kFirstBackupDelayMs, [this, alive] {
                if (alive.expired() || !backupScheduler_) return;
                auto t = backupScheduler_->runOnce();
                Q_UNUSED(t);
            });
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Starting the daily backup"), e);
    }
}

}  // namespace skerrow
