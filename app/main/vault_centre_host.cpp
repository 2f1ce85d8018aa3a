#include "main/vault_centre_host.h"
#include "main/conflict_opener.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/derived/derived_service.h"
#include "core/sync/sync_activity_text.h"
#include "core/sync/sync_controller.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/sync_status_service.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_connection_check.h"
#include "core/vault_keychain.h"
#include "main/notes_app.h"
#include "main/sync_step.h"
#include "ui/home/snack_bar.h"
#include "platform/platform_utils.h"
#include "core/backup/backup_scheduler.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "services/notes/file_service.h"
#include "services/process/local_auth_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/vault_housekeeping.h"
#include "services/tabs/export_hooks.h"
#include "services/session/note_migration.h"
#include "services/maintenance/repair_service.h"
#include "theme/theme_config.h"
#include "ui/sync/conflict_manager_dialog.h"
#include "core/sync/vault_sync_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow {

using namespace vault_centre;

namespace {

const QString kTag = QStringLiteral("VaultCentre");

QString L(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

std::optional<QString> statusName(const SyncStatusState& s) {
    switch (s.status) {
        case SyncStatus::syncing: return QStringLiteral("syncing");
        case SyncStatus::synced: return QStringLiteral("idle");
        case SyncStatus::conflict: return QStringLiteral("conflict");
        case SyncStatus::error: return QStringLiteral("error");
        default: return std::nullopt;
    }
}

// The notes-package import's progress: a bar, a count and a Cancel button, not closed otherwise.
struct ImportProgress {
    QPointer<ModalOverlay> overlay;
    QPointer<QProgressBar> bar;
    QPointer<QLabel> label;
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    static ImportProgress show(QWidget* host) {
        ImportProgress p;
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("notesPackageProgress"));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        panel->setMinimumWidth(320);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(32, 24, 32, 24);
        auto* bar = new QProgressBar(panel);
        bar->setRange(0, 0);
        bar->setAccessibleName(L("Import progress", "导入进度"));
        col->addWidget(bar);
        auto* label = new QLabel(L("Reading the package...", "正在读取笔记包..."), panel);
        label->setAlignment(Qt::AlignCenter);
        col->addWidget(label);
        auto* cancel = new QPushButton(L("Cancel", "取消"), panel);
        cancel->setAccessibleName(L("Cancel import", "取消导入"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(cancel);
        col->addLayout(row);
        std::shared_ptr<bool> flag = p.cancelled;
        QPointer<QLabel> l = label;
        QObject::connect(cancel, &QPushButton::clicked, panel, [flag, l, cancel] {
            *flag = true;
            cancel->setEnabled(false);
            if (l) l->setText(L("Cancelling...", "正在取消..."));
        });
        ModalOverlay::Options o;
        o.dismissOnBarrier = false;
        o.escapeCloses = false;
        p.overlay = new ModalOverlay(host, panel, o);
        p.bar = bar;
        p.label = label;
        return p;
    }
    void close() {
        if (overlay) overlay->dismiss();
    }
};

}  // namespace

VaultCentreHost::VaultCentreHost(NotesApp& app, Page& page) : app_(app), page_(page) {}

VaultCentreHost::~VaultCentreHost() {
    *alive_ = false;
    close();
}

void VaultCentreHost::close() {
    if (overlay_) overlay_->dismiss();
}

Values VaultCentreHost::currentValues() const {
    Values v;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) return v;
    const QString path = session->vaultPath();
    v.vaultDir = path;
    v.vaultLabel = readVaultLabel(path);
    v.noteCount = int(std::count_if(session->store().records().begin(), session->store().records().end(),
                                    [](const IndexRecord& r) { return !r.trashed; }));
    const AppSettings& s = app_.settings();
    v.unlockMode = s.getUnlockModeForVault(path);
    // The status card shows for the provider the settings choose, once it names a place.
    const QString provider = s.syncProvider.trimmed();
    if (provider == QLatin1String("local_folder")) {
        const QString folder = s.localFolderPath.value_or(QString()).trimmed();
        v.webdavConfigured = !folder.isEmpty();
        if (v.webdavConfigured) v.syncAccountLabel = S::current().sync_provider_local_folder() + QStringLiteral(" · ") + folder;
    } else if (provider == QLatin1String("dropbox")) {
        v.webdavConfigured = true;
        v.syncAccountLabel = QStringLiteral("Dropbox");
    } else {
        v.webdavConfigured = s.webdavUrl && !s.webdavUrl->trimmed().isEmpty();
        if (s.webdavUrl) v.syncAccountLabel = QStringLiteral("WebDAV · ") + s.webdavUser.value_or(QString());
    }
    {
        const ColorScheme scheme = ColorScheme::fromSeed(app_.seed(), app_.effectiveDark());
        v.primaryColor = scheme.primary;
        v.tertiaryColor = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    }
    v.autoBackupEnabled = s.autoBackupEnabled;
    v.autoBackupHour = int(s.autoBackupHour);
    v.autoBackupMinute = int(s.autoBackupMinute);
    if (BackupScheduler* scheduler = page_.backupScheduler()) {
        v.scheduledBackupsDir = scheduler->service().backupsDir();
        if (const std::optional<qint64> next = scheduler->nextDailyMs()) v.nextBackup = QDateTime::fromMSecsSinceEpoch(*next);
    }
    const SyncStatusState state = SyncStatusService::instance().state(path);
    v.syncStatus = statusName(state);
    if (state.status == SyncStatus::error) v.syncErrorMessage = state.errorMessage;
    v.lastSyncTime = state.lastSyncAt;
    // The engine's records while one serves the vault, else the vault's own file: the status
    // alone says nothing before a round has run in this process.
    if (const std::shared_ptr<VaultSyncService> engine = runningEngine(path))
        v.conflictCount = engine->unresolvedConflictCount();
    else
        v.conflictCount = ConflictStore(path).unresolvedCount();
    v.unreadableDownloads = int(readUnreadableDownloads(path).size());
    SyncController* sync = page_.syncController();
    if (sync && sync->lastSyncTime()) v.lastSyncTime = sync->lastSyncTime();
    // What sync did in this vault, from its own file when no controller holds the log.
    std::optional<SyncActivityLog> stored;
    if (!sync) {
        stored.emplace(path);
        stored->load();
    }
    SyncActivityLog& activity = sync ? sync->activityLog() : *stored;
    // A damaged settings file is set aside here and its line joins the list shown.
    const VaultSyncConfig c = VaultSyncConfig::loadSync(path, &activity);
    v.syncEnabled = c.enabled();
    v.syncIntervalSeconds = c.intervalSeconds();
    v.syncReminders = c.syncReminders();
    // Shown as what happened to which note, by the titles of the vault's records.
    QHash<QString, QString> titles;
    for (const IndexRecord& r : session->store().records()) titles.insert(r.id, r.title);
    const NoteTitleLookup titleOf = [&titles](const QString& id) -> std::optional<QString> {
        const auto it = titles.constFind(id);
        if (it == titles.constEnd()) return std::nullopt;
        return *it;
    };
    for (const SyncActivityEntry& e : activity.entries())
        v.activityLog.push_back({e.at, syncActivityTypeName(e.type), e.msg, presentSyncActivity(e, titleOf)});
    return v;
}

std::shared_ptr<VaultSyncService> VaultCentreHost::runningEngine(const QString& vaultDir) const {
    auto* real = dynamic_cast<VaultSyncController*>(page_.syncController());
    if (!real || !real->activeService()) return nullptr;
    const std::shared_ptr<VaultSyncService>& engine = real->activeService();
    if (engine->isStopped()) return nullptr;
    if (QFileInfo(engine->inputs().vaultDir).canonicalFilePath() != QFileInfo(vaultDir).canonicalFilePath()) return nullptr;
    return engine;
}

QCoro::Task<void> VaultCentreHost::syncNow() {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) co_return;
    const QString vault = session->vaultPath();
    const std::shared_ptr<VaultSyncService> engine = runningEngine(vault);
    if (!engine) {
        co_await page_.configureSyncForCurrentVault();
        if (alive.expired()) co_return;
        refresh();
        // Still no engine: say why where the user pressed, rather than doing nothing.
        if (!runningEngine(vault)) {
            const SyncStatusState state = SyncStatusService::instance().state(vault);
            QString why = state.status == SyncStatus::error ? state.errorMessage.value_or(QString()) : QString();
            if (why.isEmpty() && !VaultSyncConfig::loadSync(vault).enabled()) why = S::current().sync_now_switched_off();
            if (!why.isEmpty()) notify(why, 6000, true);
        }
        co_return;
    }
    SyncRoundOutcome outcome;
    try {
        auto round = engine->syncNowReporting();
        outcome = co_await std::move(round);
    } catch (const std::exception& e) {
        // The status shows the short error as well; the message says it where the user looks.
        if (!alive.expired()) notify(VaultSyncService::friendlyErrorMessage(e), 4000, true);
        co_return;
    }
    if (alive.expired()) co_return;
    refresh();
    if (outcome.confirmableCloudDeletions <= 0) co_return;
    const AppLocalizations& t = S::current();
    DialogService::Question q;
    q.title = t.vault_centre_cloud_delete_title();
    q.text = t.vault_centre_cloud_delete_question(outcome.confirmableCloudDeletions);
    q.confirm = t.vault_centre_cloud_delete_confirm();
    q.cancel = t.qt_btn_cancel();
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    const bool yes = co_await DialogService::instance().confirm(host, q);
    if (!yes || alive.expired() || engine->isStopped()) co_return;
    // The confirmation belongs to a round that starts after it, never to one already running.
    co_await engine->waitForRounds();
    if (alive.expired() || engine->isStopped()) co_return;
    engine->confirmCloudDeletionsOnce();
    try {
        auto confirmed = engine->syncNowReporting();
        co_await std::move(confirmed);
    } catch (const std::exception& e) {
        if (!alive.expired()) notify(VaultSyncService::friendlyErrorMessage(e), 4000, true);
        co_return;
    }
    if (!alive.expired()) refresh();
}

void VaultCentreHost::refresh() {
    if (panel_) panel_->setValues(currentValues());
}

QCoro::Task<void> VaultCentreHost::open(QString initialSection) {
    std::weak_ptr<bool> alive = alive_;
    if (!page_.session()) {
        const DialogService::Notice hint{.title = L("Hint", "提示"), .text = L("Please open a vault first", "请先打开一个笔记库")};
        co_await DialogService::instance().inform(page_.widget(), hint);
        co_return;
    }
    if (overlay_) co_return;
    auto* panel = new MaintenanceCenterPanel(initialSection, currentValues(), actions());
    panel_ = panel;
    auto* overlay = new ModalOverlay(page_.widget(), panel);
    overlay->setPlacement(ModalOverlay::bounded(QSize(MaintenanceCenterPanel::kWideWidth, MaintenanceCenterPanel::kWideHeight), QMargins(24, 24, 24, 24), MaintenanceCenterPanel::kNarrowBelow));
    overlay_ = overlay;
    QObject::connect(&SyncStatusService::instance(), &SyncStatusService::changed, panel, [this] { refresh(); });
    // The biometric row asks the device each time the centre opens.
    const bool bio = co_await LocalAuthService::isSupported();
    if (alive.expired()) co_return;
    if (panel_) {
        Values v = currentValues();
        v.biometricSupported = bio;
        panel_->setValues(v);
    }
    QPointer<ModalOverlay> guard = overlay;
    if (guard && !guard->isDismissed()) co_await nextEmission(guard.data(), &ModalOverlay::closed);
}

QString VaultCentreHost::backupsFolder() const {
    // The folder the settings name, as the daily backup uses; else the default one.
    const std::optional<QString>& chosen = app_.settings().backupDir;
    if (chosen && !chosen->trimmed().isEmpty()) return chosen->trimmed();
    return defaultBackupsDir();
}

QCoro::Task<QString> VaultCentreHost::backupNow() {
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    BackupService backups(session->vaultPath(), backupsFolder());
    const QString file = co_await backups.createBackup();
    co_return file;
}

QCoro::Task<bool> VaultCentreHost::backUpFirst() {
    std::weak_ptr<bool> alive = alive_;
    QString failure;
    try {
        co_await backupNow();
        co_return true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive.expired()) co_return false;
    // A repair without a backup goes on only when the user says so.
    DialogService::Question q;
    q.title = L("Backup Failed", "备份失败");
    q.text = L("The backup before the repair failed: %1\n\nRepair without a backup?", "修复前的备份失败：%1\n\n是否在没有备份的情况下继续修复？").arg(failure);
    q.confirm = L("Repair Without Backup", "不备份继续修复");
    q.cancel = L("Cancel", "取消");
    QWidget* const over = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    co_return co_await DialogService::instance().confirm(over, q);
}

QCoro::Task<bool> VaultCentreHost::changeUnlockMode(QString mode) {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) co_return false;
    const QString path = session->vaultPath();
    if (mode == app_.settings().getUnlockModeForVault(path)) co_return true;
    try {
        if (mode == QLatin1String("password")) {
            try {
                co_await VaultKeychain::instance().deletePassword(path);
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("forget the remembered password"), e);
            }
        } else if (mode == QLatin1String("biometric") || mode == QLatin1String("trust_device")) {
            if (mode == QLatin1String("biometric")) {
                if (!co_await LocalAuthService::isSupported()) {
                    if (!alive.expired()) notify(L("Biometrics not available on this device", "此设备不支持或未配置生物识别"));
                    co_return false;
                }
                if (!co_await LocalAuthService::authenticate(L("Verify to enable biometric unlock", "验证以启用生物识别解锁"))) co_return false;
            }
            // The password to keep is typed and checked now, never one kept from the last unlock.
            const std::optional<QString> password = co_await page_.askCurrentVaultPassword(session);
            if (!password || alive.expired() || page_.session() != session) co_return false;
            const QString fingerprint = vaultFingerprint(path);
            if (fingerprint.isEmpty())
                co_await VaultKeychain::instance().savePassword(path, *password);
            else
                co_await VaultKeychain::instance().savePasswordWithFingerprint(path, fingerprint, *password);
        }
        if (alive.expired()) co_return false;
        app_.updateFullSettings(app_.settings().withVaultUnlockMode(path, mode));
        refresh();
        co_return true;
    } catch (const std::exception& e) {
        if (!alive.expired())
            notify(L("Failed to switch unlock mode: ", "切换解锁方式失败：") + errorText(e), 3000);
        co_return false;
    }
}

QCoro::Task<RestoreOutcome> VaultCentreHost::importWholeVaultPackage() {
    std::weak_ptr<bool> alive = alive_;
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    const QStringList backupTypes{QStringLiteral("nbk"), QStringLiteral("zip")};
    // The backups are what one restores most often: the chooser opens among them.
    const QStringList files = co_await DialogService::instance().pickFilesIn(
        host, L("Select Backup File", "选择备份文件"), backupTypes, false, backupsFolder());
    if (files.isEmpty() || alive.expired()) co_return RestoreOutcome::cancelled;
    const std::optional<QString> target = co_await DialogService::instance().pickFolder(
        host, L("Choose an empty or new folder", "请选择一个空文件夹或新文件夹"), QFileInfo(files.first()).absolutePath());
    if (!target || target->isEmpty() || alive.expired()) co_return RestoreOutcome::cancelled;
    const std::shared_ptr<VaultSession> session = page_.session();
    QString openVault;
    if (session) openVault = session->vaultPath();
    const QString archive = files.first();
    const QString folder = *target;
    try {
        co_await imports::unpackVaultArchive(archive, folder, openVault);
    } catch (const imports::ArchiveError& e) {
        if (!alive.expired()) notify(L("Import failed: ", "导入失败：") + e.message(), 3000);
        co_return RestoreOutcome::failed;
    } catch (const std::exception& e) {
        if (!alive.expired()) notify(L("Import failed: ", "导入失败：") + errorText(e), 3000);
        co_return RestoreOutcome::failed;
    }
    if (alive.expired()) co_return RestoreOutcome::done;
    DialogService::Question q;
    q.title = L("Import Complete", "导入完成");
    q.text = L("Switch to imported vault now?", "是否立即切换到：") + QLatin1Char('\n') + QDir::toNativeSeparators(*target);
    q.confirm = L("Yes", "是");
    q.cancel = L("No", "否");
    const bool yes = co_await DialogService::instance().confirm(host, q);
    if (alive.expired()) co_return RestoreOutcome::done;
    if (yes) {
        close();
        co_await page_.openVault(*target);
    } else {
        notify(L("Backup imported. You can switch to it later.", "已导入备份，可在稍后手动切换到该库"), 2000);
    }
    co_return RestoreOutcome::done;
}

QCoro::Task<void> VaultCentreHost::importNotesPackage() {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) {
        notify(L("No vault opened", "尚未打开任何笔记库"));
        co_return;
    }
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    const QStringList packageTypes{QStringLiteral("qvn"), QStringLiteral("zip"), QStringLiteral("nbk")};
    const QStringList files = co_await DialogService::instance().pickFilesIn(
        host, L("Notes Package (.qvn)", "笔记包 (.qvn)"), packageTypes, false, chooserFolder(ChooserFolder::imports));
    if (files.isEmpty() || alive.expired()) co_return;
    rememberChooserFolder(ChooserFolder::imports, files.first());
    QPointer<QWidget> pageWidget = page_.widget();
    ImportProgress shown = ImportProgress::show(host);
    auto cancelled = shown.cancelled;
    QPointer<QProgressBar> bar = shown.bar;
    QPointer<QLabel> label = shown.label;
    auto progress = [bar, label, cancelled](int done, int total) {
        if (bar) {
            bar->setRange(0, std::max(1, total));
            bar->setValue(done);
        }
        if (label && !*cancelled) label->setText(L("Importing notes %1/%2...", "正在导入笔记 %1/%2...").arg(done).arg(total));
    };
    auto isCancelled = [cancelled] { return *cancelled; };
    try {
        auto encrypted = [this, pageWidget, alive] {
            if (pageWidget && !alive.expired())
                notify(localized(QStringLiteral("Encrypted note package (*.md.enc) detected. Please use \"Export (Portable)\" in source vault."),
                                          QStringLiteral("检测到加密笔记包（*.md.enc）。请在源库使用「导出（可移植）」再试。")),
                                3000);
        };
        const QString package = files.first();
        const imports::PackageLimits limits;
        auto task = imports::importNotesPackage(session, package, limits, std::move(encrypted), std::move(progress),
                                                std::move(isCancelled));
        const imports::PackageImportReport report = co_await std::move(task);
        shown.close();
        if (alive.expired()) co_return;
        co_await page_.rescan();
        if (alive.expired()) co_return;
        if (report.cancelled)
            notify(localizedCount(report.imported, QStringLiteral("Import cancelled: %1 note imported"), QStringLiteral("Import cancelled: %1 notes imported"), QStringLiteral("导入已取消：已导入 %1 条")).arg(report.imported), 3000);
        else
            notify(localizedCount(report.imported, QStringLiteral("Import complete: %1 note"), QStringLiteral("Import complete: %1 notes"), QStringLiteral("导入完成：%1 条")).arg(report.imported), 2000);
        refresh();
        // What was left out for its size is named, so that nothing goes missing unnoticed.
        if (!report.leftOut.isEmpty()) {
            const DialogService::Notice notice{.title = L("Some entries were left out", "部分条目未导入"),
                                               .text = L("These entries were not imported; the other notes were.",
                                                         "以下条目未导入，其余笔记已导入。"),
                                               .details = report.leftOut};
            QWidget* over = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
            co_await DialogService::instance().inform(over, notice);
        }
        co_return;
    } catch (const imports::ArchiveError& e) {
        shown.close();
        if (!alive.expired()) notify(e.message(), 3000);
    } catch (const std::exception& e) {
        shown.close();
        if (!alive.expired()) notify(L("Import failed: ", "导入失败：") + errorText(e), 3000);
    }
}

QCoro::Task<void> VaultCentreHost::importDocuments(QStringList paths) {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) {
        const DialogService::Notice hint{.title = L("Hint", "提示"), .text = L("Please open a vault first", "请先打开一个笔记库")};
        co_await DialogService::instance().inform(page_.widget(), hint);
        co_return;
    }
    if (!session->store().isUnlocked()) {
        notify(L("Not unlocked, import cancelled", "未解锁，已取消导入"));
        co_return;
    }
    if (paths.isEmpty()) {
        paths = co_await DialogService::instance().pickFilesIn(page_.widget(), L("Select documents to import", "选择要导入的文档"),
                                                              imports::supportedImportExtensions(), true,
                                                              chooserFolder(ChooserFolder::imports));
        if (paths.isEmpty() || alive.expired()) co_return;
        rememberChooserFolder(ChooserFolder::imports, paths.first());
    }
    notify(L("Parsing and converting document...", "正在智能解析并转换文档..."), 2000);
    const imports::DocumentImportReport report = co_await imports::importDocuments(session, paths);
    if (alive.expired()) co_return;
    // Each file that failed says why (a legacy format, a damaged file, one beyond the bounds).
    for (const imports::DocumentImportOutcome& f : report.files)
        if (f.kind == imports::DocumentImportOutcome::Kind::failed) {
            log::info(kTag, QFileInfo(f.path).fileName() + QStringLiteral(": ") + f.message);
            notify(f.message, 3000);
        }
    co_await page_.rescan();
    if (alive.expired()) co_return;
    // Orange when a file failed.
    notify(L("Import complete: %1 succeeded, %2 failed", "导入完成：成功 %1 个，失败 %2 个").arg(report.succeeded()).arg(report.failed()),
                    report.failed() > 0 ? 3000 : 2000, report.failed() > 0);
    // Then each file imported without part of it says what was left out, in orange.
    for (const imports::DocumentImportOutcome& f : report.files) {
        if (!f.notice.isEmpty()) notify(QFileInfo(f.path).fileName() + QStringLiteral(": ") + f.notice, 6000, true);
        // A file without text (a scanned PDF) says so: not a failure, so not in orange.
        if (f.kind == imports::DocumentImportOutcome::Kind::skipped && !f.message.isEmpty())
            notify(QFileInfo(f.path).fileName() + QStringLiteral(": ") + f.message, 6000);
    }
}

QCoro::Task<void> VaultCentreHost::cleanOrphans() {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> session = page_.session();
    if (!session) co_return;
    DialogService::Question q;
    q.title = L("Clean Redundant Attachments", "清理冗余附件");
    q.text = L("Will scan all notes and move unreferenced attachments to .trash.\n\n⚠️ Note: Files with special characters may be misidentified. Backup recommended.",
               "将扫描所有笔记，把未被引用的附件移动到 .trash 回收站。\n\n⚠️ 注意：如果文件名含特殊字符，可能会被误判。建议先备份。");
    q.confirm = L("Start Cleaning", "开始清理");
    q.cancel = L("Cancel", "取消");
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    const bool yes = co_await DialogService::instance().confirm(host, q);
    if (!yes || alive.expired()) co_return;
    notify(L("Analyzing attachment references...", "正在分析附件引用..."));
    try {
        std::shared_ptr<EncryptedRepo> repo = session->storeShared();
        const qint64 now = Clock::current().nowMs();
        const housekeeping::OrphanCleanReport report = co_await housekeeping::cleanOrphanAttachments(std::move(repo), now);
        if (alive.expired()) co_return;
        notify(localizedCount(report.moved, QStringLiteral("Cleanup complete: removed %1 file, freed %2 MB"),
                                       QStringLiteral("Cleanup complete: removed %1 files, freed %2 MB"),
                                       QStringLiteral("清理完成：移除了 %1 个文件，释放 %2 MB"))
                            .arg(report.moved)
                            .arg(QString::number(double(report.bytes) / 1024.0 / 1024.0, 'f', 2)),
                        3000);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("attachment clean-up"), e);
        if (!alive.expired()) notify(L("Cleanup error, aborted", "清理出错，已中止"));
    }
}

QCoro::Task<RepairNoteReport> VaultCentreHost::quarantine(RepairNoteReport report) {
    std::weak_ptr<bool> alive = alive_;
    const bool backedUp = co_await backUpFirst();
    if (!backedUp || alive.expired()) co_return RepairNoteReport{};
    const std::shared_ptr<VaultSession> s = page_.session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    RepairNoteReport r = co_await repair::quarantineInvalid(s->storeShared(), std::move(report));
    if (!alive.expired()) co_await page_.rescan();
    co_return r;
}

namespace {

// The connection test of Settings -> Sync (the sync folder made, its registry of vaults read):
// none once it passes, else the digest of the certificate the server showed when it was not
// trusted. Other failures raise.
QCoro::Task<std::optional<QString>> tryWebDav(QString url, QString user, QString password, bool skipChecks, QString pin) {
    std::optional<QString> shown;
    try {
        QCoro::Task<void> checked = checkWebDavConnection(url, user, password, skipChecks, pin);
        co_await std::move(checked);
    } catch (const UntrustedCertificate& e) {
        shown = e.sha256Hex();
    }
    co_return shown;
}

// The 32 colon-joined bytes of a digest on two lines of 16, so that the question stays narrow
// and the halves can be compared at a glance.
QString fingerprintLines(const QString& hex) {
    const QStringList bytes = hex.split(QLatin1Char(':'));
    if (bytes.size() != 32) return hex;
    return bytes.mid(0, 16).join(QLatin1Char(':')) + QLatin1Char('\n') + bytes.mid(16).join(QLatin1Char(':'));
}

}  // namespace

QCoro::Task<QString> verifyWebDavAccount(QWidget* host, NotesApp& app, QString url, QString user, QString password) {
    QPointer<QWidget> guard(host);
    const bool skipChecks = app.settings().webdavSkipCertVerification;
    // The approved certificate is the configured server's: another address is asked about anew.
    QString pin = AppSettings::sameWebDavServer(url, app.settings().webdavUrl.value_or(QString()))
                      ? app.settings().webdavPinnedCertSha256
                      : QString();
    // With checks skipped, a certificate not pinned yet is shown once and pinned only when the
    // user trusts it; a connection never trusts every server.
    auto first = tryWebDav(url, user, password, skipChecks, pin);
    const std::optional<QString> shown = co_await std::move(first);
    if (shown) {
        if (!guard) throw UntrustedCertificate(*shown);
        const AppLocalizations& t = S::current();
        DialogService::Question q;
        q.title = t.sync_trust_cert_title();
        q.text = t.sync_trust_cert_text() + QStringLiteral("\n\n") + t.sync_trust_cert_fingerprint() + QStringLiteral("\n") +
                 fingerprintLines(*shown) + QStringLiteral("\n\n") + t.sync_trust_cert_after();
        q.confirm = t.sync_trust_cert_confirm();
        q.cancel = t.qt_btn_cancel();
        q.dismissible = false;
        const bool trusted = co_await DialogService::instance().confirm(guard, q);
        if (!trusted) throw UntrustedCertificate(*shown);
        pin = *shown;
        auto again = tryWebDav(url, user, password, skipChecks, pin);
        const std::optional<QString> still = co_await std::move(again);
        if (still) throw UntrustedCertificate(*still);
    }
    co_return pin;
}

QCoro::Task<void> VaultCentreHost::testAndConnect(QString url, QString user, QString password) {
    std::weak_ptr<bool> alive = alive_;
    const bool skipChecks = app_.settings().webdavSkipCertVerification;
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    auto verified = verifyWebDavAccount(host, app_, url, user, password);
    const QString pin = co_await std::move(verified);
    if (alive.expired()) co_return;
    AppSettingsPatch patch;
    patch.syncProvider = QStringLiteral("webdav");
    patch.webdavUrl = url;
    patch.webdavUser = user;
    if (skipChecks) patch.webdavPinnedCertSha256 = pin;
    app_.updateFullSettings(app_.settings().copyWith(patch));
    co_await SyncKeychain::instance().savePassword(SyncKeychain::accountKey(url, user), password);
    password.fill(QLatin1Char('\0'));
    if (alive.expired()) co_return;
    if (const std::shared_ptr<VaultSession> s = page_.session()) {
        const QString vault = s->vaultPath();
        SyncController* sync = page_.syncController();
        const VaultSyncConfig c = VaultSyncConfig::loadSync(vault, sync ? &sync->activityLog() : nullptr);
        if (!c.enabled()) {
            const VaultSyncConfig on = c.copyWith(VaultSyncConfig::switchedOn(vault));
            auto* const activity = sync ? &sync->activityLog() : nullptr;
            co_await on.save(vault, activity);
        }
        if (alive.expired()) co_return;
        co_await page_.configureSyncForCurrentVault();
    }
    if (alive.expired()) co_return;
    close();
    notify(L("Sync configured. Starting first sync…", "同步已配置，开始首次同步…"), 3000);
}

namespace {

// The dialog's check of a typed note password: the text read with it, kept in *text. Its
// values are parameters, not captures: the dialog and its validator may go while it reads.
QCoro::Task<std::optional<QString>> readTrashedNote(std::shared_ptr<VaultSession> s, QString id,
                                                    std::shared_ptr<std::optional<QString>> text, QString password) {
    try {
        *text = co_await tabs::noteMarkdown(s, id, password);
        s->files().cacheNpPassword(id, password);
        co_return std::nullopt;
    } catch (const std::exception&) {
        co_return localized(QStringLiteral("Incorrect password. Please try again."), QStringLiteral("密码不正确，请重试。"));
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> VaultCentreHost::previewTrashedNote(QString id) {
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<VaultSession> s = page_.session();
    if (!s) co_return std::nullopt;
    const std::optional<IndexRecord> r = s->store().findRecord(id);
    if (!r) co_return std::nullopt;
    if (!r->hasNp) {
        QString text = co_await tabs::noteMarkdown(s, id);
        co_return text;
    }
    // A note with its own password: the one typed in this session, else asked for and checked.
    if (const std::optional<QString> cached = s->files().getCachedNpPassword(id)) {
        try {
            QString text = co_await tabs::noteMarkdown(s, id, *cached);
            co_return text;
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("read a trashed note with its cached password"), e);
        }
        if (alive.expired()) co_return std::nullopt;
    }
    auto text = std::make_shared<std::optional<QString>>();
    DialogService::Unlock request;
    request.vaultName = r->title.isEmpty() ? L("(Untitled)", "(无标题)") : r->title;
    request.mode = MasterPasswordMode::unlockNote;
    request.title = L("Unlock Note", "解锁笔记");
    request.fieldLabel = L("Note Password", "笔记密码");
    request.validator = [s, id, text](QString password) { return readTrashedNote(s, id, text, std::move(password)); };
    QWidget* host = panel_ ? static_cast<QWidget*>(panel_.data()) : page_.widget();
    const DialogService::UnlockAnswer answer = co_await DialogService::instance().askPassword(host, request);
    if (!answer.password) co_return std::nullopt;
    co_return *text;
}

void VaultCentreHost::notify(const QString& text, int ms, bool warning) {
    if (panel_ && overlay_ && !overlay_->isDismissed()) {
        panel_->notices()->post(text, ms > 0 ? ms : SnackBar::kDefaultMs, warning ? SnackBar::Tone::warning : SnackBar::Tone::normal);
        return;
    }
    page_.showSnack(text, ms, warning);
}

// One field changed on the record as it is on disk, then sync configured anew.
QCoro::Task<void> VaultCentreHost::changeSyncConfig(VaultSyncConfig::Changes changes) {
    Page* page = &page_;
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) co_return;
    const QString vault = s->vaultPath();
    std::weak_ptr<bool> alive = alive_;
    SyncController* sync = page->syncController();
    SyncActivityLog* log = sync ? &sync->activityLog() : nullptr;
    if (changes.enabled == true && !changes.intervalSeconds) changes.intervalSeconds = VaultSyncConfig::switchedOn(vault).intervalSeconds;
    const VaultSyncConfig next = VaultSyncConfig::loadSync(vault, log).copyWith(changes);
    try {
        co_await next.save(vault, log);
    } catch (const AppError& e) {
        // The switch goes back to what the file says, and the user is told why.
        if (alive.expired()) co_return;
        notify(e.message(), 4000, true);
        refresh();
        co_return;
    }
    if (alive.expired()) co_return;
    if (page->syncController()) co_await page->configureSyncForCurrentVault();
    if (!alive.expired()) refresh();
}

// The panel's actions call coroutines that take what they need as parameters: the panel, and
// its copies of these lambdas, may go while one waits, and a coroutine lambda reads its
// captures through its closure.
namespace {

using Page = VaultCentreHost::Page;

QCoro::Task<void> awaitRestore(QCoro::Task<RestoreOutcome> restore) { co_await std::move(restore); }

QCoro::Task<RepairNoteReport> scanVaultNotes(Page* page, RepairProgress progress) {
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    RepairNoteReport r = co_await repair::scanNotes(s->storeShared(), std::move(progress));
    co_return r;
}

QCoro::Task<MigrationStatus> migrationStatusOf(Page* page) {
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    MigrationStatus status = co_await s->migration().getStatus();
    co_return status;
}

QCoro::Task<MigrationReport> migrateNotes(Page* page, bool dryRun, std::function<void(int, int)> progress) {
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    auto each = [progress](int i, int n, const QString&, const QString&) {
        if (progress) progress(i, n);
    };
    MigrationReport report = co_await s->noteMigration().migrateAll(s, dryRun, each);
    if (!dryRun) co_await page->rescan();
    co_return report;
}

QCoro::Task<QList<TrashItem>> loadTrashOf(Page* page) {
    const std::shared_ptr<VaultSession> s = page->session();
    QList<TrashItem> out;
    if (!s) co_return out;
    const QList<IndexRecord> records = co_await s->store().listTrash();
    for (const IndexRecord& r : records) out.push_back({r.id, r.title, r.updated, r.tags});
    co_return out;
}

enum class TrashStep { restore, deleteForever, empty };

QCoro::Task<void> changeTrash(Page* page, TrashStep step, QString id) {
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) co_return;
    switch (step) {
        case TrashStep::restore: co_await s->notes().restore(id); break;
        case TrashStep::deleteForever: co_await s->notes().deleteForever(id); break;
        case TrashStep::empty: co_await s->notes().emptyTrash(); break;
    }
    co_await page->rescan();
}

}  // namespace

QCoro::Task<void> VaultCentreHost::renameVault() {
    Page* page = &page_;
    const std::shared_ptr<VaultSession> s = page->session();
    close();
    if (s) co_await page->promptRenameVaultLabel(s->vaultPath());
}

QCoro::Task<void> VaultCentreHost::exportVaultPackage() {
    std::weak_ptr<bool> alive = alive_;
    try {
        const QString file = co_await backupNow();
        if (!alive.expired()) notify(L("Export complete: ", "导出完成：") + QFileInfo(file).fileName(), 3000);
    } catch (const std::exception& e) {
        if (!alive.expired()) notify(L("Export failed: ", "导出失败：") + errorText(e), 3000);
    }
}

QCoro::Task<void> VaultCentreHost::changeScheduledBackup(bool on, int hour, int minute) {
    AppSettingsPatch patch;
    patch.autoBackupEnabled = on;
    patch.autoBackupHour = hour;
    patch.autoBackupMinute = minute;
    // The page builds its scheduler anew from the saved settings.
    app_.updateFullSettings(app_.settings().copyWith(patch));
    refresh();
    co_return;
}

QCoro::Task<RepairIndexReport> VaultCentreHost::repairIndex(RepairProgress progress) {
    Page* page = &page_;
    const bool go = co_await backUpFirst();
    if (!go) co_return RepairIndexReport{0, L("Cancelled", "已取消")};
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    RepairIndexReport r = co_await repair::repairIndex(s->derived(), s->storeShared(), std::move(progress));
    co_return r;
}

QCoro::Task<RepairIndexReport> VaultCentreHost::recoverRegistry(RepairProgress progress) {
    Page* page = &page_;
    const bool go = co_await backUpFirst();
    if (!go) co_return RepairIndexReport{0, L("Cancelled", "已取消")};
    const std::shared_ptr<VaultSession> s = page->session();
    if (!s) throw StateError(L("Please open a vault first", "请先打开一个笔记库"));
    RepairIndexReport r = co_await repair::recoverRegistry(s->storeShared(), std::move(progress));
    if (!r.error) co_await page->rescan();
    co_return r;
}

// The page reports the rebuild itself; a reset that could not run (the sync lock held
// elsewhere) is reported here.
QCoro::Task<void> VaultCentreHost::resetSyncState() {
    Page* page = &page_;
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await page->resetSyncStateForCurrentVault();
    } catch (const std::exception& e) {
        if (!alive.expired()) notify(L("Operation failed: ", "操作失败: ") + errorText(e), 3000);
    }
}

// Each answer is the host's (or the page's) own wait, so none is read from this object after it.
class VaultCentreHost::PanelActions final : public Actions {
public:
    explicit PanelActions(VaultCentreHost& host) : host_(host), page_(&host.page_) {}

    void showSnack(QString text) override { host_.notify(text, 4000); }
    void showTimedSnack(QString text, int ms) override { host_.notify(text, ms); }
    void close() override { host_.close(); }
    // Closing may let this object go: what follows reads the page from a local.
    void switchVault() override {
        Page* page = page_;
        host_.close();
        auto t = page->showVaultSwitcher();
        Q_UNUSED(t);
    }
    QCoro::Task<void> renameVault() override { return host_.renameVault(); }
    QCoro::Task<void> changePassword() override { return page_->changeVaultPassword(); }
    QCoro::Task<bool> unlockModeChanged(QString mode) override { return host_.changeUnlockMode(std::move(mode)); }
    QCoro::Task<QString> backupNow() override { return host_.backupNow(); }
    void openBackupsFolder() override {
        const QString folder = host_.backupsFolder();
        QDir().mkpath(folder);
        openInFileExplorer(folder);
    }
    QCoro::Task<void> exportVaultPackage() override { return host_.exportVaultPackage(); }
    QCoro::Task<void> importVaultPackage() override { return awaitRestore(host_.importWholeVaultPackage()); }
    QCoro::Task<RestoreOutcome> restoreBackup() override { return host_.importWholeVaultPackage(); }
    QCoro::Task<void> importNotesPackage() override { return host_.importNotesPackage(); }
    QCoro::Task<void> cleanOrphans() override { return host_.cleanOrphans(); }
    QCoro::Task<void> scheduledBackupChanged(bool on, int hour, int minute) override {
        return host_.changeScheduledBackup(on, hour, minute);
    }
    QCoro::Task<RepairNoteReport> scanNotes(RepairProgress progress) override { return scanVaultNotes(page_, std::move(progress)); }
    QCoro::Task<RepairIndexReport> repairIndex(RepairProgress progress) override { return host_.repairIndex(std::move(progress)); }
    QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport report) override { return host_.quarantine(std::move(report)); }
    QCoro::Task<MigrationStatus> migrationStatus() override { return migrationStatusOf(page_); }
    QCoro::Task<MigrationReport> migrate(bool dryRun, std::function<void(int, int)> progress) override {
        return migrateNotes(page_, dryRun, std::move(progress));
    }
    void cancelMigration() override {
        if (const std::shared_ptr<VaultSession> s = page_->session()) s->noteMigration().cancel();
    }
    std::optional<MigrationReport> latestMigrationReport() override {
        const std::shared_ptr<VaultSession> s = page_->session();
        if (!s) return std::nullopt;
        return MigrationReport::loadLatest(s->vaultPath());
    }
    QCoro::Task<RepairIndexReport> recoverRegistry(RepairProgress progress) override {
        return host_.recoverRegistry(std::move(progress));
    }
    QCoro::Task<void> resetSyncState() override { return host_.resetSyncState(); }
    QCoro::Task<void> syncNow() override { return host_.syncNow(); }
    // The centre, and this object with it, goes away: the page is the coroutine's parameter.
    QCoro::Task<void> viewConflicts() override {
        Page* page = page_;
        host_.close();
        return openConflictManager(*page);
    }
    // The wizard over the page, at its vault list when a WebDAV account is configured.
    QCoro::Task<void> syncFromCloud() override {
        Page* page = page_;
        host_.close();
        return page->openCloudSyncWizard();
    }
    // The account lives in the settings centre's Sync section, opened in place of the centre.
    void openSyncSettings() override {
        Page* page = page_;
        host_.close();
        page->openSettings(QStringLiteral("sync"));
    }
    QCoro::Task<void> testAndConnect(QString url, QString user, QString password) override {
        return host_.testAndConnect(std::move(url), std::move(user), std::move(password));
    }
    QCoro::Task<void> syncEnabledChanged(bool on) override { return host_.changeSyncConfig({.enabled = on}); }
    QCoro::Task<void> syncIntervalChanged(int seconds) override { return host_.changeSyncConfig({.intervalSeconds = seconds}); }
    QCoro::Task<void> syncRemindersChanged(bool on) override { return host_.changeSyncConfig({.syncReminders = on}); }
    QCoro::Task<QList<TrashItem>> loadTrash() override { return loadTrashOf(page_); }
    QCoro::Task<std::optional<QString>> previewTrashItem(QString id) override { return host_.previewTrashedNote(std::move(id)); }
    QCoro::Task<void> restoreTrashItem(QString id) override { return changeTrash(page_, TrashStep::restore, std::move(id)); }
    QCoro::Task<void> deleteTrashItem(QString id) override {
        return changeTrash(page_, TrashStep::deleteForever, std::move(id));
    }
    QCoro::Task<void> emptyTrash() override { return changeTrash(page_, TrashStep::empty, QString()); }

private:
    VaultCentreHost& host_;
    Page* page_;
};

std::shared_ptr<Actions> VaultCentreHost::actions() { return std::make_shared<PanelActions>(*this); }

}  // namespace skerrow
