#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/distribution_channel.h"
#include "widgets/dialogs/diagnostic_export.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QComboBox>
#include <QPushButton>

namespace skerrow {

using namespace settings_rows;

namespace {

QList<QPair<QString, QString>> numbers(const QList<int>& values, const QString& unit) {
    QList<QPair<QString, QString>> out;
    for (int v : values) out.append({QString::number(v) + unit, QString::number(v)});
    return out;
}

QCoro::Task<void> exportDiagnostics(SettingsDialog* dialog) {
    const std::weak_ptr<bool> alive = dialog->alive();
    const auto snack = dialog->inputs().snack;
    const std::optional<QString> vault = dialog->inputs().vaultDir;
    const DiagnosticPackageBuilder build = dialog->inputs().buildDiagnosticPackage;
    QString failure;
    bool written = false;
    try {
        if (!vault) throw std::runtime_error("no vault is open");
        written = co_await exportDiagnosticPackage(dialog->window(), *vault, build);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (alive.expired() || !snack) co_return;
    if (!failure.isEmpty())
        snack(localized(QStringLiteral("Failed to export diagnostic package: "), QStringLiteral("导出诊断包失败: ")) + failure, true);
    else if (written)
        snack(localized(QStringLiteral("Diagnostic package exported. Please send it to"),
                        QStringLiteral("诊断包已导出，请发送至")) +
                  QLatin1Char(' ') + kSupportEmail(),
              false);
}

}  // namespace

void buildHistorySection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_section_history());
    switchRow(card, t.settings_history_enabled(), t.settings_history_enabled_desc(), s.historyEnabled,
              [dialog](bool on) { dialog->applyPatch({.historyEnabled = on}); });
    card->addDivider();
    // A stored number that is no option shows no selection until one is chosen.
    comboRow(card, t.settings_history_max_entries(), t.settings_history_max_entries_desc(), numbers({50, 100, 200, 500}, {}),
             QString::number(s.historyMaxEntriesPerNote),
             [dialog](const QString& v) { dialog->applyPatch({.historyMaxEntriesPerNote = v.toLongLong()}); });
    comboRow(card, t.settings_history_retention_days(), t.settings_history_retention_days_desc(),
             numbers({30, 60, 90, 180, 365}, {}), QString::number(s.historyRetentionDays),
             [dialog](const QString& v) { dialog->applyPatch({.historyRetentionDays = v.toLongLong()}); });
    comboRow(card, t.settings_history_min_interval(), t.settings_history_min_interval_desc(),
             numbers({15, 30, 60, 120}, QStringLiteral("s")), QString::number(s.historyMinIntervalSeconds),
             [dialog](const QString& v) { dialog->applyPatch({.historyMinIntervalSeconds = v.toLongLong()}); });
    comboRow(card, t.settings_history_checkpoint_interval(), t.settings_history_checkpoint_interval_desc(),
             numbers({3, 5, 10, 15, 30}, QStringLiteral("m")), QString::number(s.historyCheckpointIntervalMinutes),
             [dialog](const QString& v) { dialog->applyPatch({.historyCheckpointIntervalMinutes = v.toLongLong()}); });

    SettingsCard* diag = page.addCard(t.settings_diagnostics_title());
    switchRow(diag, t.settings_storage_log_enabled(), t.settings_storage_log_desc(),
              s.storageLogEnabled, [dialog](bool on) {
                  dialog->applyPatch({.storageLogEnabled = on});
                  // Logging starts at once only when the open vault's log file is open already.
                  if (const auto& set = dialog->inputs().setStorageLogEnabled) set(on);
              });
    QPushButton* exportRow = actionRow(diag, QStringLiteral("⬇"), t.diag_export_title(), t.diag_export_desc(), [dialog] {
        auto task = exportDiagnostics(dialog);
        Q_UNUSED(task);
    });
    exportRow->setObjectName(QStringLiteral("exportDiagnostics"));
}

}  // namespace skerrow
