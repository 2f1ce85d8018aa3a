#pragma once

// The open vault's daily backup: the scheduler built from the settings (backupDir, or the
// default folder; keep days, count and ZIP level; retries), replacing the one before; started
// at autoBackupHour:autoBackupMinute when autoBackupEnabled, with one backup 10 s after a vault
// opens. Without an open vault there is none.

#include "main/vault_services.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <functional>
#include <memory>

namespace skerrow {

class AppSettings;
class BackupScheduler;

class SKERROW_APP_API BackupStep final : public VaultServiceStep {
public:
    struct Host {
        std::function<const AppSettings&()> settings;
        std::function<std::shared_ptr<VaultSession>()> session;  // the window's open vault
        // A backup's outcome, told only while the page is shown.
        std::function<bool()> pageShown;
        std::function<void(const QString& text, int ms)> snack;
    };
    explicit BackupStep(Host host);
    ~BackupStep() override;

    void restartBackupScheduler(bool firstRunSoon = false);
    void stopBackupScheduler();
    // After the settings changed: a scheduler built from other backup settings is built again.
    void followSettings();
    BackupScheduler* scheduler() const { return backupScheduler_.get(); }
    static constexpr qint64 kFirstBackupDelayMs = 10000;

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;

private:
    QString backupSettingsKey() const;

    Host host_;
    std::unique_ptr<BackupScheduler> backupScheduler_;
    QString backupSettingsKey_;  // the settings the scheduler was built from
    Timer firstBackup_;
};

}  // namespace skerrow
