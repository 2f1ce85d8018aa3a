// vault_centre_demo: the vault centre's sections as screenshots, on sample values.
//
//   vault_centre_demo --shots DIR [--lang en|zh]
//
// Saves into DIR, for the wide layout (640 x 520): security.png, data.png, repair.png,
// sync.png (an account set up, with conflicts), sync-log.png (its activity log open), sync-setup.png (the
// set-up form), trash.png (three items), scan-report.png (a scan with problems); for the
// narrow layout (420 x 760): narrow-list.png (the section list) and narrow-<section>.png.

#include "config/s.h"
#include "ui/vault_centre/maintenance_center_panel.h"
#include "theme/theme_config.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cstdio>
#include <type_traits>

using namespace skerrow;
using namespace skerrow::vault_centre;

namespace {

const char* const kUsage =
    "usage: vault_centre_demo --shots DIR [--lang en|zh]\n"
    "  --shots DIR     save screenshots (PNG) of every section of the vault centre into DIR\n"
    "  --lang en|zh    the language (default en)\n";

int fail(const QString& message) {
    std::fprintf(stderr, "vault_centre_demo: %s\n", qPrintable(message));
    return 2;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Values sample(bool configured) {
    Values v;
    v.vaultDir = QStringLiteral("/home/ada/Documents/Vaults/Work");
    v.vaultLabel = QStringLiteral("Work");
    v.noteCount = 128;
    v.unlockMode = QStringLiteral("trust_device");
    v.webdavConfigured = configured;
    v.syncEnabled = true;
    v.syncIntervalSeconds = 900;
    v.syncStatus = QStringLiteral("conflict");
    v.lastSyncTime = QDateTime::currentDateTime().addSecs(-23 * 60);
    v.conflictCount = 3;
    v.syncAccountLabel = QStringLiteral("WebDAV · ada");
    const ColorScheme scheme = ColorScheme::fromSeed(QVTheme::defaultSeed(), false);
    v.primaryColor = scheme.primary;
    v.tertiaryColor = scheme.tertiary;
    v.autoBackupEnabled = true;
    v.autoBackupHour = 3;
    v.nextBackup = QDateTime(QDate::currentDate().addDays(1), QTime(3, 0));
    v.scheduledBackupsDir = QStringLiteral("/home/ada/Documents/skerrownotesBackups");
    const QDateTime now = QDateTime::currentDateTime();
    v.activityLog = {{now.addDays(-2), QStringLiteral("info"), QStringLiteral("Sync configured")},
                     {now.addSecs(-3 * 3600), QStringLiteral("upload"), QStringLiteral("Uploaded 4 notes")},
                     {now.addSecs(-25 * 60), QStringLiteral("conflict"), QStringLiteral("Conflict on “Budget 2026”")},
                     {now.addSecs(-20), QStringLiteral("syncComplete"), QStringLiteral("Sync complete")}};
    return v;
}

template <typename R>
QCoro::Task<R> nothing() {
    if constexpr (std::is_void_v<R>) co_return;
    else co_return R{};
}

// The shots' vault: a trash of three notes and a scan with one problem of each kind; the other
// actions do nothing.
class SampleActions final : public Actions {
public:
    void showSnack(QString) override {}
    void showTimedSnack(QString, int) override {}
    void close() override {}
    void switchVault() override {}
    QCoro::Task<void> renameVault() override { return nothing<void>(); }
    QCoro::Task<void> changePassword() override { return nothing<void>(); }
    QCoro::Task<bool> unlockModeChanged(QString) override { return nothing<bool>(); }
    QCoro::Task<QString> backupNow() override { return nothing<QString>(); }
    void openBackupsFolder() override {}
    QCoro::Task<void> exportVaultPackage() override { return nothing<void>(); }
    QCoro::Task<void> importVaultPackage() override { return nothing<void>(); }
    QCoro::Task<void> importNotesPackage() override { return nothing<void>(); }
    QCoro::Task<void> cleanOrphans() override { return nothing<void>(); }
    QCoro::Task<void> scheduledBackupChanged(bool, int, int) override { return nothing<void>(); }
    QCoro::Task<RepairIndexReport> repairIndex(RepairProgress) override { return nothing<RepairIndexReport>(); }
    QCoro::Task<RepairIndexReport> recoverRegistry(RepairProgress) override { return nothing<RepairIndexReport>(); }
    QCoro::Task<RepairNoteReport> scanNotes(RepairProgress) override {
        RepairNoteReport r;
        for (int i = 0; i < 10; ++i) r.results << NoteCheckResult{QString::number(i), QStringLiteral("Note %1").arg(i), NoteCheckStatus::valid, {}};
        r.results << NoteCheckResult{QStringLiteral("x"), QStringLiteral("Old draft"), NoteCheckStatus::legacyOnly, {}};
        r.results << NoteCheckResult{QStringLiteral("y"), QStringLiteral("Travel plan"), NoteCheckStatus::invalid,
                                     {QStringLiteral("Unknown schema: null (expected qvnote.primary or blocks_v1_primary)")}};
        r.results << NoteCheckResult{QStringLiteral("z"), QStringLiteral("Recipes"), NoteCheckStatus::unreadable, {QStringLiteral("Decryption failed")}};
        co_return r;
    }
    QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport) override { return nothing<RepairNoteReport>(); }
    QCoro::Task<void> resetSyncState() override { return nothing<void>(); }
    QCoro::Task<RestoreOutcome> restoreBackup() override { return nothing<RestoreOutcome>(); }
    QCoro::Task<MigrationStatus> migrationStatus() override { return nothing<MigrationStatus>(); }
    QCoro::Task<MigrationReport> migrate(bool, std::function<void(int, int)>) override { return nothing<MigrationReport>(); }
    std::optional<MigrationReport> latestMigrationReport() override { return std::nullopt; }
    void cancelMigration() override {}
    QCoro::Task<void> syncNow() override { return nothing<void>(); }
    QCoro::Task<void> viewConflicts() override { return nothing<void>(); }
    void openSyncSettings() override {}
    QCoro::Task<void> syncEnabledChanged(bool) override { return nothing<void>(); }
    QCoro::Task<void> syncIntervalChanged(int) override { return nothing<void>(); }
    QCoro::Task<void> syncRemindersChanged(bool) override { return nothing<void>(); }
    QCoro::Task<void> syncFromCloud() override { return nothing<void>(); }
    QCoro::Task<void> testAndConnect(QString, QString, QString) override { return nothing<void>(); }
    QCoro::Task<QList<TrashItem>> loadTrash() override {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<TrashItem> items = {{QStringLiteral("1"), QStringLiteral("Meeting notes — March"), now - 2 * 3600 * 1000, {QStringLiteral("work")}},
                                  {QStringLiteral("2"), QStringLiteral("Shopping list"), now - 30LL * 3600 * 1000, {}},
                                  {QStringLiteral("3"), QString(), now - 9LL * 24 * 3600 * 1000, {QStringLiteral("a"), QStringLiteral("b")}}};
        co_return items;
    }
    QCoro::Task<std::optional<QString>> previewTrashItem(QString) override { return nothing<std::optional<QString>>(); }
    QCoro::Task<void> restoreTrashItem(QString) override { return nothing<void>(); }
    QCoro::Task<void> deleteTrashItem(QString) override { return nothing<void>(); }
    QCoro::Task<void> emptyTrash() override { return nothing<void>(); }
};

std::shared_ptr<Actions> sampleActions() { return std::make_shared<SampleActions>(); }

bool save(QWidget* w, const QString& path) { return w->grab().save(path); }

}  // namespace

int main(int argc, char** argv) {
    // The options are read before the application starts, so that --help and errors need no display.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString dir;
    QString lang = QStringLiteral("en");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((a == QLatin1String("--shots") || a == QLatin1String("--lang")) && i + 1 >= args.size())
            return fail(a + QStringLiteral(" needs a value"));
        if (a == QLatin1String("--shots")) {
            dir = args[++i];
        } else if (a == QLatin1String("--lang")) {
            lang = args[++i];
            if (lang != QLatin1String("en") && lang != QLatin1String("zh")) return fail(QStringLiteral("--lang takes en or zh"));
        } else {
            return fail(QStringLiteral("unknown option ") + a);
        }
    }
    if (dir.isEmpty()) return fail(QStringLiteral("--shots DIR is required"));
    QApplication app(argc, argv);
    if (!QDir().mkpath(dir)) return fail(QStringLiteral("cannot create ") + dir);
    ScopedLocalization loc(lang);

    QWidget window;
    window.resize(640, 520);
    window.show();
    auto shoot = [&](bool configured, Section s, const QString& name, bool openLog = false) {
        auto* panel = new MaintenanceCenterPanel(sectionName(s), sample(configured), sampleActions(), &window);
        panel->resize(window.size());
        panel->show();
        panel->selectSection(s);
        settle(150);
        if (openLog)
            if (auto* toggle = panel->findChild<QToolButton*>(QStringLiteral("activityLogToggle"))) {
                toggle->click();
                settle(150);
                // The log stands at the section's foot: scrolled up to its header.
                for (QScrollArea* a : panel->findChildren<QScrollArea*>(QStringLiteral("vaultCentreContent")))
                    if (!a->property("dying").toBool() && a->widget())
                        for (QToolButton* t : a->widget()->findChildren<QToolButton*>(QStringLiteral("activityLogToggle")))
                            a->verticalScrollBar()->setValue(t->mapTo(a->widget(), QPoint(0, 0)).y() - 120);
                settle(50);
            }
        const bool ok = save(panel, dir + QLatin1Char('/') + name);
        delete panel;
        return ok;
    };
    bool ok = true;
    ok &= shoot(true, Section::security, QStringLiteral("security.png"));
    ok &= shoot(true, Section::data, QStringLiteral("data.png"));
    ok &= shoot(true, Section::repair, QStringLiteral("repair.png"));
    ok &= shoot(true, Section::sync, QStringLiteral("sync.png"));
    ok &= shoot(true, Section::sync, QStringLiteral("sync-log.png"), true);
    ok &= shoot(false, Section::sync, QStringLiteral("sync-setup.png"));
    ok &= shoot(true, Section::trash, QStringLiteral("trash.png"));
    {
        window.resize(900, 700);
        auto* panel = new MaintenanceCenterPanel(QStringLiteral("repair"), sample(true), sampleActions(), &window);
        panel->resize(640, 520);
        panel->show();
        auto t = panel->doScanNotes();
        Q_UNUSED(t);
        settle(300);
        ok &= window.grab().save(dir + QStringLiteral("/scan-report.png"));
        for (ModalOverlay* o : window.findChildren<ModalOverlay*>()) o->dismiss();
        settle(50);
        delete panel;
    }
    window.resize(420, 760);
    settle(50);
    {
        auto* panel = new MaintenanceCenterPanel({}, sample(true), sampleActions(), &window);
        panel->resize(window.size());
        panel->show();
        settle(100);
        ok &= save(panel, dir + QStringLiteral("/narrow-list.png"));
        for (Section s : {Section::security, Section::data, Section::repair, Section::sync, Section::trash}) {
            panel->selectSection(s);
            settle(150);
            ok &= save(panel, dir + QStringLiteral("/narrow-") + sectionName(s) + QStringLiteral(".png"));
        }
        delete panel;
    }
    if (!ok) return fail(QStringLiteral("a screenshot could not be saved"));
    std::printf("saved screenshots into %s\n", qPrintable(dir));
    return 0;
}
