#pragma once

// The open vault's daily backup: the scheduler built from the settings (backupDir, or the
// default folder; keep days, count and ZIP level; retries), replacing the one before; started
// at autoBackupHour:autoBackupMinute when autoBackupEnabled, with one backup after a vault
// opens: 10 s after its list is shown, once the user has left keys and pointer alone for a
// moment. Without an open vault there is none.

#include "main/vault_services.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QObject>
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
    // The first backup waits while input came within this, looking again after as long.
    static constexpr qint64 kQuietInputMs = 2000;
    // Whether the first backup after the opening is still to run.
    bool firstRunPending() const { return firstRunWanted_; }

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;
    void afterListShown() override;

private:
    QString backupSettingsKey() const;
    void armFirstRun();
    void firstRunDue();

    Host host_;
    std::unique_ptr<BackupScheduler> backupScheduler_;
    QString backupSettingsKey_;  // the settings the scheduler was built from
    Timer firstBackup_;
    bool firstRunWanted_ = false;  // the vault opened and its first backup has not run
    bool listShown_ = false;       // the open vault's list is shown
    std::unique_ptr<QObject> inputWatch_;  // the time of the last input, while the first run waits
};

}  // namespace skerrow
