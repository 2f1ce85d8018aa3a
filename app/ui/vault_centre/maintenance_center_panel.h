#pragma once

// The vault centre: a panel over the home page in which the user keeps the open vault — its
// password and unlock mode, backups and packages, diagnostics and repair, sync, and the trash.
// It holds no vault logic: it is fed the vault's values and one callback per action, and shows
// navigation, confirmations, progress and results. Below 600 pixels of window width it shows a
// list of sections, one section at a time; wider, a rail beside the section.

#include "core/migration/migration_report.h"
#include "core/migration/migration_service.h"
#include "services/maintenance/repair_service.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {
class SnackBar;
}

namespace skerrow::vault_centre {

enum class Section { security, data, repair, sync, trash };
SKERROW_APP_API QString sectionName(Section s);  // "security", ...
SKERROW_APP_API std::optional<Section> sectionFromName(const QString& name);
SKERROW_APP_API QString sectionLabel(Section s);

struct TrashItem {
    QString id;
    QString title;
    qint64 updatedMs = 0;  // when it went to the trash
    QStringList tags;
};

struct ActivityEntry {
    QDateTime at;
    QString type;  // "upload", "download", "merge", "conflict", "delete", "error", "info", "syncComplete"
    QString message;  // the line as sync reported it (copied with "Copy all logs")
    QString shown;    // what the list shows the user; empty: the message
};

struct Values {
    QString vaultDir;
    QString vaultLabel;
    int noteCount = 0;
    QString unlockMode = QStringLiteral("password");
    bool biometricSupported = false;
    bool webdavConfigured = false;
    bool syncEnabled = false;
    int syncIntervalSeconds = 300;
    bool syncReminders = false;
    std::optional<QString> syncStatus;
    std::optional<QString> syncErrorMessage;  // why, in the error state (the sidebar's reason)
    std::optional<QDateTime> lastSyncTime;
    int conflictCount = 0;
    int unreadableDownloads = 0;  // the last round's server copies that did not open
    std::optional<QString> syncAccountLabel;
    QList<ActivityEntry> activityLog;  // oldest first
    // The theme's primary and tertiary colours (the unlock badge); invalid: the palette's.
    QColor primaryColor;
    QColor tertiaryColor;
    // The daily backup (the settings' folder, or the default one).
    bool autoBackupEnabled = false;
    int autoBackupHour = 3;
    int autoBackupMinute = 0;
    std::optional<QDateTime> nextBackup;
    QString scheduledBackupsDir;
};

// What a restore came to: the panel reports exactly that.
enum class RestoreOutcome { done, cancelled, failed };

// What the centre asks of its owner: the vault's services and the page's flows.
class Actions {
public:
    virtual ~Actions() = default;
    virtual void showSnack(QString text) = 0;
    // A message for its own time (ms).
    virtual void showTimedSnack(QString text, int ms) = 0;
    virtual void close() = 0;
    // Security.
    virtual void switchVault() = 0;
    virtual QCoro::Task<void> renameVault() = 0;
    virtual QCoro::Task<void> changePassword() = 0;
    virtual QCoro::Task<bool> unlockModeChanged(QString mode) = 0;
    // Data.
    virtual QCoro::Task<QString> backupNow() = 0;  // the backup file
    virtual void openBackupsFolder() = 0;
    virtual QCoro::Task<void> exportVaultPackage() = 0;
    virtual QCoro::Task<void> importVaultPackage() = 0;
    virtual QCoro::Task<void> importNotesPackage() = 0;
    virtual QCoro::Task<void> cleanOrphans() = 0;
    // The daily backup switched on or off, or moved to another time of day.
    virtual QCoro::Task<void> scheduledBackupChanged(bool enabled, int hour, int minute) = 0;
    // Repair.
    virtual QCoro::Task<RepairIndexReport> repairIndex(RepairProgress progress) = 0;
    virtual QCoro::Task<RepairIndexReport> recoverRegistry(RepairProgress progress) = 0;
    virtual QCoro::Task<RepairNoteReport> scanNotes(RepairProgress progress) = 0;
    virtual QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport report) = 0;
    virtual QCoro::Task<void> resetSyncState() = 0;
    virtual QCoro::Task<RestoreOutcome> restoreBackup() = 0;
    // Migration of legacy notes: the counts, a run (dry or real) with its progress, the newest report.
    virtual QCoro::Task<MigrationStatus> migrationStatus() = 0;
    virtual QCoro::Task<MigrationReport> migrate(bool dryRun, std::function<void(int, int)> progress) = 0;
    virtual std::optional<MigrationReport> latestMigrationReport() = 0;
    // Asks the running migration to stop before its next note.
    virtual void cancelMigration() = 0;
    // Sync.
    virtual QCoro::Task<void> syncNow() = 0;
    virtual QCoro::Task<void> viewConflicts() = 0;
    virtual void openSyncSettings() = 0;
    virtual QCoro::Task<void> syncEnabledChanged(bool on) = 0;
    virtual QCoro::Task<void> syncIntervalChanged(int seconds) = 0;
    virtual QCoro::Task<void> syncRemindersChanged(bool on) = 0;
    virtual QCoro::Task<void> syncFromCloud() = 0;
    virtual QCoro::Task<void> testAndConnect(QString url, QString user, QString password) = 0;
    // Trash.
    virtual QCoro::Task<QList<TrashItem>> loadTrash() = 0;
    virtual QCoro::Task<std::optional<QString>> previewTrashItem(QString id) = 0;
    virtual QCoro::Task<void> restoreTrashItem(QString id) = 0;
    virtual QCoro::Task<void> deleteTrashItem(QString id) = 0;
    virtual QCoro::Task<void> emptyTrash() = 0;
};

class SKERROW_APP_API MaintenanceCenterPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 600;
    static constexpr int kWideWidth = 640;
    static constexpr int kWideHeight = 520;

    // A wait of the panel holds the actions, so an answer that comes after the panel went still
    // reaches them.
    MaintenanceCenterPanel(const QString& initialSection, Values values, std::shared_ptr<Actions> actions,
                           QWidget* parent = nullptr);
    ~MaintenanceCenterPanel() override;

    // New values from the owner; what the user changed here stays until the owner's value changes
    // or, for the sync settings, until their save is done.
    void setValues(Values values);
    const Values& values() const { return values_; }
    Section section() const { return section_; }
    // Selects a section as a tap on its navigation row does.
    void selectSection(Section s);
    bool narrow() const;
    bool showingSectionDetail() const { return showDetail_; }
    void setNarrowOverride(std::optional<bool> narrow);  // tests and screenshots
    // The centre's own message line: the page's, under the centre's dimmed overlay, is neither
    // readable nor announced while the centre stands.
    SnackBar* notices() const { return notices_; }
    const QList<TrashItem>& trashItems() const { return trashItems_; }
    bool trashLoading() const { return trashLoading_; }
    QString localUnlockMode() const { return localUnlockMode_; }

    // Texts shown by the sections, as the tests read them.
    static QString trashDateText(qint64 ms, const QDateTime& now);
    static QString syncTimeText(const QDateTime& t, const QDateTime& now);
    static QString activityTimeText(const QDateTime& t, const QDateTime& now);
    static QString syncStatusText(bool enabled, const std::optional<QString>& status);
    // The unlock badge's text, icon and colour for the stored mode.
    struct Badge {
        QString text;
        QString icon;
        QColor color;
    };
    Badge unlockModeBadge() const;

    // The long actions; each completes when its result was reported.
    QCoro::Task<void> loadTrash();
    QCoro::Task<void> doScanNotes();
    // The Migration section's counts and newest report, read again.
    QCoro::Task<void> refreshMigration();
    QCoro::Task<void> doMigrate(bool dryRun);
    QCoro::Task<void> doRestoreBackup();
    QCoro::Task<void> chooseUnlockMode(QString mode);

    QSize sizeHint() const override;

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SectionBuilder;
    void rebuild();
    QWidget* buildHeader();
    QWidget* buildVaultCard();
    QWidget* buildRail();
    QWidget* buildSectionList();
    QWidget* buildContent();
    QWidget* buildSecurity();
    QWidget* buildData();
    QWidget* buildRepair();
    QWidget* buildSync();
    QWidget* buildTrash();
    void afterSelect(Section s);
    template <typename F>
    void start(F&& f);
    QCoro::Task<void> backupNow();
    QCoro::Task<void> runProgress(int kind);
    QCoro::Task<void> showScanReport(RepairNoteReport report);
    QCoro::Task<void> doQuarantine(RepairNoteReport report);
    QCoro::Task<void> previewTrashItem(TrashItem item);
    QCoro::Task<void> restoreTrashItem(TrashItem item);
    QCoro::Task<void> deleteTrashItem(TrashItem item);
    QCoro::Task<void> emptyTrash();
    QCoro::Task<void> testAndConnect();
    QCoro::Task<void> setReminders(bool on);
    // Runs one sync setting's save; the controls then show the stored values.
    QCoro::Task<void> saveSyncChange(std::function<QCoro::Task<void>()> save);
    void snack(const QString& text);

    Values values_;
    std::shared_ptr<Actions> actions_;
    Section section_ = Section::security;
    QString localUnlockMode_;
    bool localSyncEnabled_ = false;
    int localSyncInterval_ = 300;
    bool localSyncReminders_ = false;
    int syncSavesInFlight_ = 0;
    QList<TrashItem> trashItems_;
    bool trashLoading_ = false;
    bool showDetail_ = false;
    std::optional<bool> narrowOverride_;
    std::optional<bool> lastNarrow_;
    QString url_, user_, password_;
    bool testing_ = false;
    bool obscure_ = true;
    bool logOpen_ = false;
    std::optional<QString> testError_;
    QWidget* body_ = nullptr;
    std::optional<MigrationStatus> migrationCounts_;
    std::optional<MigrationReport> migrationReport_;
    bool migrationAsked_ = false;
    QPointer<QLabel> migrationCountsLabel_;
    QPointer<QLabel> migrationReportLabel_;
    SnackBar* notices_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::vault_centre
