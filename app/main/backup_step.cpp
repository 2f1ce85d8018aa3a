// The open vault's daily backup: the scheduler built from the settings, restarted with them.

#include "main/backup_step.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/backup/backup_scheduler.h"
#include "services/session/vault_session.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QEvent>

#include <limits>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("HomePage");

// When the user last pressed a key or a button, moved the pointer, scrolled or touched, anywhere
// in the application.
class InputWatch final : public QObject {
public:
    InputWatch() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    qint64 lastInputMs() const { return lastInputMs_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            lastInputMs_ = Clock::current().nowMs();
            break;
        default:
            break;
        }
        return false;
    }

private:
    qint64 lastInputMs_ = std::numeric_limits<qint64>::min() / 2;
};

}  // namespace

BackupStep::BackupStep(Host host) : host_(std::move(host)) {}

BackupStep::~BackupStep() = default;

QCoro::Task<void> BackupStep::startFor(std::shared_ptr<VaultSession>) {
    listShown_ = false;
    restartBackupScheduler(true);
    co_return;
}

void BackupStep::stopFor() {
    stopBackupScheduler();
    firstRunWanted_ = false;
    listShown_ = false;
}

void BackupStep::afterListShown() {
    listShown_ = true;
    armFirstRun();
}

void BackupStep::armFirstRun() {
    // A backup reads and compresses every file of the vault: not while the list is built.
    if (!firstRunWanted_ || !listShown_ || !backupScheduler_ || !host_.settings().autoBackupEnabled) return;
    if (!inputWatch_) inputWatch_ = std::make_unique<InputWatch>();
    const std::weak_ptr<bool> alive = alive_;
    firstBackup_.start(kFirstBackupDelayMs, [this, alive] {
        if (!alive.expired()) firstRunDue();
    });
}

void BackupStep::firstRunDue() {
    if (!firstRunWanted_ || !backupScheduler_) return;
    const auto* watch = static_cast<const InputWatch*>(inputWatch_.get());
    if (watch && Clock::current().nowMs() - watch->lastInputMs() < kQuietInputMs) {
        const std::weak_ptr<bool> alive = alive_;
        firstBackup_.start(kQuietInputMs, [this, alive] {
            if (!alive.expired()) firstRunDue();
        });
        return;
    }
    firstRunWanted_ = false;
    inputWatch_.reset();
    auto t = backupScheduler_->runOnce();
    Q_UNUSED(t);
}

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
    inputWatch_.reset();
    if (std::unique_ptr<BackupScheduler> old = std::move(backupScheduler_)) old->dispose();
}

void BackupStep::restartBackupScheduler(bool firstRunSoon) {
    stopBackupScheduler();
    if (firstRunSoon) firstRunWanted_ = true;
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
        if (!s.autoBackupEnabled) {
            firstRunWanted_ = false;
            return;
        }
        backupScheduler_->startDailyAt(int(s.autoBackupHour), int(s.autoBackupMinute));
        // A restart with other settings keeps a first run that has not happened yet.
        armFirstRun();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Starting the daily backup"), e);
    }
}

}  // namespace skerrow
