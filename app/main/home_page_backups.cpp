// The open vault's daily backup: the scheduler built from the settings, restarted with them.

#include "main/home_page.h"
#include "main/window_vault.h"

#include "config/s.h"
#include "main/notes_app.h"
#include "services/backup_scheduler.h"
#include "services/vault_session.h"
#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");
}

QString HomePage::backupSettingsKey() const {
    const AppSettings& s = app_.settings();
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

void HomePage::stopBackupScheduler() {
    firstBackup_.stop();
    if (std::unique_ptr<BackupScheduler> old = std::move(backupScheduler_)) old->dispose();
}

void HomePage::restartBackupScheduler(bool firstRunSoon) {
    stopBackupScheduler();
    backupSettingsKey_ = backupSettingsKey();
    if (!windowVault_->session()) return;
    try {
        const AppSettings& s = app_.settings();
        std::optional<QString> folder;
        if (s.backupDir && !s.backupDir->trimmed().isEmpty()) folder = s.backupDir->trimmed();
        std::optional<int> maxCount;
        if (s.backupMaxCount > 0) maxCount = int(s.backupMaxCount);
        BackupService service(windowVault_->session()->vaultPath(), folder, int(std::max<qint64>(0, s.backupKeepDays)), maxCount,
                              int(s.backupZipLevel));
        const std::weak_ptr<bool> alive = alive_;
        // Told only while the page is shown and the user asked for it.
        auto success = [this, alive](QString message) {
            if (!alive.expired() && app_.settings().notifyOnBackup && isVisible()) showSnack(message, 3000);
        };
        auto failure = [this, alive](QString error) {
            if (!alive.expired() && app_.settings().notifyOnBackup && isVisible())
                showSnack(localized(QStringLiteral("Backup failed: "), QStringLiteral("备份失败：")) + error, 3000);
        };
        BackupScheduler::Options options;
        options.retryOnFail = s.backupRetryOnFail;
        options.maxRetries = 3;
        options.firstRetryDelayMs = 8000;
        backupScheduler_ = std::make_unique<BackupScheduler>(std::move(service), std::move(success), std::move(failure), options);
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
