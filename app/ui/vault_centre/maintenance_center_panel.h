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

struct Actions {
    std::function<void(QString)> showSnack;
    // A message for its own time (ms); without it, showSnack.
    std::function<void(QString, int)> showTimedSnack;
    std::function<void()> close;
    // Security.
    std::function<void()> switchVault;
    std::function<QCoro::Task<void>()> renameVault;
    std::function<QCoro::Task<void>()> changePassword;
    std::function<QCoro::Task<bool>(QString mode)> unlockModeChanged;
    // Data.
    std::function<QCoro::Task<QString>()> backupNow;  // the backup file
    std::function<void()> openBackupsFolder;
    std::function<QCoro::Task<void>()> exportVaultPackage;
    std::function<QCoro::Task<void>()> importVaultPackage;
    std::function<QCoro::Task<void>()> importNotesPackage;
    std::function<QCoro::Task<void>()> cleanOrphans;
    // The daily backup switched on or off, or moved to another time of day.
    std::function<QCoro::Task<void>(bool enabled, int hour, int minute)> scheduledBackupChanged;
    // Repair.
    std::function<QCoro::Task<RepairIndexReport>(RepairProgress)> repairIndex;
    std::function<QCoro::Task<RepairIndexReport>(RepairProgress)> recoverRegistry;
    std::function<QCoro::Task<RepairNoteReport>(RepairProgress)> scanNotes;
    std::function<QCoro::Task<RepairNoteReport>(RepairNoteReport)> quarantine;
    std::function<QCoro::Task<void>()> resetSyncState;
    std::function<QCoro::Task<RestoreOutcome>()> restoreBackup;
    // Migration of legacy notes: the counts, a run (dry or real) with its progress, the newest report.
    std::function<QCoro::Task<MigrationStatus>()> migrationStatus;
    std::function<QCoro::Task<MigrationReport>(bool dryRun, std::function<void(int, int)> progress)> migrate;
    std::function<std::optional<MigrationReport>()> latestMigrationReport;
    // Asks the running migration to stop before its next note.
    std::function<void()> cancelMigration;
    // Sync.
    std::function<QCoro::Task<void>()> syncNow;
    std::function<QCoro::Task<void>()> viewConflicts;
    std::function<void()> openSyncSettings;
    std::function<QCoro::Task<void>(bool)> syncEnabledChanged;
    std::function<QCoro::Task<void>(int)> syncIntervalChanged;
    std::function<QCoro::Task<void>(bool)> syncRemindersChanged;
    std::function<QCoro::Task<void>()> syncFromCloud;
    std::function<QCoro::Task<void>(QString url, QString user, QString password)> testAndConnect;
    // Trash.
    std::function<QCoro::Task<QList<TrashItem>>()> loadTrash;
    std::function<QCoro::Task<std::optional<QString>>(QString id)> previewTrashItem;
    std::function<QCoro::Task<void>(QString id)> restoreTrashItem;
    std::function<QCoro::Task<void>(QString id)> deleteTrashItem;
    std::function<QCoro::Task<void>()> emptyTrash;
};

class SKERROW_APP_API MaintenanceCenterPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 600;
    static constexpr int kWideWidth = 640;
    static constexpr int kWideHeight = 520;

    MaintenanceCenterPanel(const QString& initialSection, Values values, Actions actions, QWidget* parent = nullptr);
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
    Actions actions_;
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
