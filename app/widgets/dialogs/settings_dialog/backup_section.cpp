#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/backup/backup_service.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/settings_dialog/material_library_card.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace skerrow {

using namespace settings_rows;

namespace {

QString cleanAbsolute(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// A small panel with a time field; none when cancelled.
QCoro::Task<std::optional<QTime>> askTime(QWidget* host, QTime start) {
    auto* panel = dialog_parts::panelFrame(280);
    auto* col = new QVBoxLayout(panel);
    col->addWidget(dialog_parts::titleLabel(S::current().settings_select_time(), panel));
    auto* edit = new QTimeEdit(start, panel);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(S::current().settings_select_time());
    col->addWidget(edit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = dialog_parts::button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
    auto* ok = dialog_parts::button(localized(QStringLiteral("OK"), QStringLiteral("确定")), true, panel);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    auto chosen = std::make_shared<std::optional<QTime>>();
    QPointer<QWidget> guard(panel);
    auto closePanel = [panel] {
        if (ModalOverlay* o = ModalOverlay::of(panel)) o->dismiss();
    };
    QObject::connect(ok, &QPushButton::clicked, panel, [chosen, edit, closePanel] {
        *chosen = edit->time();
        closePanel();
    });
    QObject::connect(cancel, &QPushButton::clicked, panel, closePanel);
    co_await DialogService::showPanel(host, panel, true);
    co_return *chosen;
}

QCoro::Task<void> pickTime(SettingsDialog* dialog) {
    const std::weak_ptr<bool> alive = dialog->alive();
    const AppSettings& s = dialog->settings();
    const QTime start(int(std::clamp<qint64>(s.autoBackupHour, 0, 23)), int(std::clamp<qint64>(s.autoBackupMinute, 0, 59)));
    std::optional<QTime> picked;
    if (dialog->inputs().pickTime)
        picked = co_await dialog->inputs().pickTime(start);
    else
        picked = co_await askTime(dialog->window(), start);
    if (alive.expired() || !picked || !picked->isValid()) co_return;
    // Hour and minute in one change: the scheduler never sees half of it.
    dialog->applyPatch({.autoBackupHour = picked->hour(), .autoBackupMinute = picked->minute()});
}

QCoro::Task<void> pickBackupDir(SettingsDialog* dialog) {
    const std::weak_ptr<bool> alive = dialog->alive();
    const std::optional<QString> stored = dialog->settings().backupDir;
    const QString start = stored && !stored->trimmed().isEmpty() ? *stored : defaultBackupsDir();
    std::optional<QString> picked;
    try {
        picked = co_await DialogService::instance().pickFolder(
            dialog->window(), localized(QStringLiteral("Select backup directory"), QStringLiteral("选择备份目录")), start);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Settings"), QStringLiteral("FilePicker error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (alive.expired() || !picked || picked->trimmed().isEmpty()) co_return;
    const QString folder = picked->trimmed();
    if (!backupDirAllowed(folder, dialog->inputs().vaultDir)) {
        // Each backup would hold the ones before it, and sync would upload them all.
        if (dialog->inputs().snack)
            dialog->inputs().snack(localized(QStringLiteral("The backups folder cannot be inside the open vault"),
                                             QStringLiteral("备份目录不能位于当前打开的笔记库内")),
                                   true);
        co_return;
    }
    dialog->applyPatch({.backupDir = folder});
}

}  // namespace

bool settings_rows::backupDirAllowed(const QString& folder, const std::optional<QString>& vaultDir) {
    if (!vaultDir || vaultDir->isEmpty()) return true;
    const QString f = cleanAbsolute(folder);
    const QString v = cleanAbsolute(*vaultDir);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return !(f.compare(v, cs) == 0 || f.startsWith(v + QLatin1Char('/'), cs));
}

QString settings_rows::shortPath(const std::optional<QString>& path) {
    if (!path || path->trimmed().isEmpty())
        return localized(QStringLiteral("(Default) "), QStringLiteral("(默认) ")) + defaultBackupsDir();
    if (path->size() > 48) return QStringLiteral("…") + path->right(48);
    return *path;
}

void buildBackupSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_backup_notes_vault());
    switchRow(card, t.settings_daily_backup(), {}, s.autoBackupEnabled,
              [dialog](bool on) { dialog->applyPatch({.autoBackupEnabled = on}); });

    auto* timeRow = new QWidget(card);
    auto* tr = new QHBoxLayout(timeRow);
    tr->setContentsMargins(0, 0, 0, 0);
    const QString time = QStringLiteral("%1:%2")
                             .arg(std::clamp<qint64>(s.autoBackupHour, 0, 23), 2, 10, QLatin1Char('0'))
                             .arg(std::clamp<qint64>(s.autoBackupMinute, 0, 59), 2, 10, QLatin1Char('0'));
    auto* timeLabel = new QLabel(t.settings_time_label(time), timeRow);
    timeLabel->setObjectName(QStringLiteral("backupTime"));
    tr->addWidget(timeLabel, 1);
    auto* pick = new QPushButton(QStringLiteral("🕒 ") + t.settings_select_time(), timeRow);
    pick->setAccessibleName(t.settings_select_time());
    pick->setEnabled(s.autoBackupEnabled);
    QObject::connect(pick, &QPushButton::clicked, pick, [dialog] {
        auto task = pickTime(dialog);
        Q_UNUSED(task);
    });
    tr->addWidget(pick);
    card->addRow(timeRow);

    auto* dirRow = new QWidget(card);
    auto* dr = new QHBoxLayout(dirRow);
    dr->setContentsMargins(0, 0, 0, 0);
    auto* dirLabel = new QLabel(t.settings_backup_dir_label(shortPath(s.backupDir)), dirRow);
    dirLabel->setObjectName(QStringLiteral("backupDir"));
    dirLabel->setWordWrap(true);
    dirLabel->setMaximumHeight(dirLabel->fontMetrics().lineSpacing() * 2 + 4);
    dr->addWidget(dirLabel, 1);
    auto* choose = new QPushButton(QStringLiteral("📁 ") + t.settings_select_dir(), dirRow);
    choose->setAccessibleName(t.settings_select_dir());
    QObject::connect(choose, &QPushButton::clicked, choose, [dialog] {
        auto task = pickBackupDir(dialog);
        Q_UNUSED(task);
    });
    dr->addWidget(choose);
    auto* reset = new QPushButton(t.settings_restore_default(), dirRow);
    reset->setAccessibleName(t.settings_restore_default());
    QObject::connect(reset, &QPushButton::clicked, reset, [dialog] {
        if (dialog->settings().backupDir) dialog->applyPatch({.clearBackupDir = true});
    });
    dr->addWidget(reset);
    card->addRow(dirRow);

    numberField(page, card, QStringLiteral("backupKeepDays"), t.settings_history_retention_days(), s.backupKeepDays, 1,
                kMaxDays, [dialog](qint64 v) { dialog->applyPatch({.backupKeepDays = v}, false); });
    numberField(page, card, QStringLiteral("backupMaxCount"), t.settings_max_backup(), s.backupMaxCount, 0, kMaxBackups,
                [dialog](qint64 v) { dialog->applyPatch({.backupMaxCount = v}, false); });

    auto* zipRow = new QWidget(card);
    auto* zr = new QHBoxLayout(zipRow);
    zr->setContentsMargins(0, 0, 0, 0);
    auto* zipLabel = new QLabel(t.settings_compression(), zipRow);
    zipLabel->setWordWrap(true);
    zr->addWidget(zipLabel, 1);
    auto* slider = new QSlider(Qt::Horizontal, zipRow);
    slider->setRange(0, 9);
    slider->setPageStep(1);
    slider->setValue(int(std::clamp<qint64>(s.backupZipLevel, 0, 9)));
    slider->setAccessibleName(t.settings_compression());
    slider->setFixedWidth(140);
    auto* value = new QLabel(QString::number(slider->value()), zipRow);
    QObject::connect(slider, &QSlider::valueChanged, slider, [dialog, value](int v) {
        value->setText(QString::number(v));
        dialog->applyPatch({.backupZipLevel = v}, false);
    });
    zr->addWidget(slider);
    zr->addWidget(value);
    card->addRow(zipRow);

    QPushButton* centre = actionRow(card, QStringLiteral("🖥"), t.vault_center_title(), {},
                                    [dialog] { dialog->closeThen(dialog->inputs().onOpenVaultCenter); });
    centre->setFlat(false);

    if (MaterialLibraryService* library = dialog->inputs().materialLibrary)
        page.body()->layout()->addWidget(new MaterialLibraryCard(*library, page.body()));
}

}  // namespace skerrow
