#include "config/s.h"
#include "l10n/app_localizations.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace skerrow {

using namespace settings_rows;

namespace {

QCoro::Task<void> runRecoverySetup(SettingsDialog* dialog) {
    const std::weak_ptr<bool> alive = dialog->alive();
    auto setup = dialog->inputs().onSetupRecoveryKey;
    if (!setup) co_return;
    const bool set = co_await setup();
    // The card shows what the vault has now, while the dialog is still open.
    if (!alive.expired()) dialog->setRecoveryKeySet(set);
}

}  // namespace

void buildSecuritySection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_section_security());

    actionRow(card, QStringLiteral("🔒"), t.settings_unlock_mode_hint(), t.settings_unlock_mode_hint_desc(),
              [dialog] { dialog->closeThen(dialog->inputs().onOpenVaultCenter); });
    switchRow(card, t.settings_open_last_vault(), t.settings_open_last_vault_desc(), s.openLastVaultOnLaunch,
              [dialog](bool on) { dialog->applyPatch({.openLastVaultOnLaunch = on}); });
    numberField(page, card, QStringLiteral("clearClipboardAfterSeconds"), t.settings_clear_clipboard(),
                s.clearClipboardAfterSeconds, 0, kMaxSeconds,
                [dialog](qint64 v) { dialog->applyPatch({.clearClipboardAfterSeconds = v}, false); });
    switchRow(card, localized(QStringLiteral("Clear clipboard on exit"), QStringLiteral("退出时清除剪贴板")), {},
              s.clearClipboardOnExit, [dialog](bool on) { dialog->applyPatch({.clearClipboardOnExit = on}); });
    numberField(page, card, QStringLiteral("autoLockMinutes"),
                localized(QStringLiteral("Lock vault after idle (min, 0=off)"),
                          QStringLiteral("闲置后锁定笔记库（分钟，0=关闭）")),
                s.autoLockMinutes, 0, kMaxMinutes, [dialog](qint64 v) { dialog->applyPatch({.autoLockMinutes = v}, false); });
    switchRow(card, t.settings_force_reauth(), {}, s.forceReauthOnSwitch,
              [dialog](bool on) { dialog->applyPatch({.forceReauthOnSwitch = on}); });
    card->addDivider();
    comboRow(card, t.settings_np_cache_policy(), t.settings_np_cache_policy_desc(),
             {{t.settings_np_cache_session(), QStringLiteral("session")}, {t.settings_np_cache_none(), QStringLiteral("none")}},
             s.npCachePolicy, [dialog](const QString& v) {
                 if (v != dialog->settings().npCachePolicy) dialog->applyPatch({.npCachePolicy = v});
             });
    if (s.npCachePolicy == QLatin1String("session"))
        numberField(page, card, QStringLiteral("npIdleTimeoutMinutes"), t.settings_np_idle_timeout(),
                    s.npIdleTimeoutMinutes, 0, kMaxMinutes,
                    [dialog](qint64 v) { dialog->applyPatch({.npIdleTimeoutMinutes = v}, false); });
    QPushButton* relock = actionRow(card, QStringLiteral("🔐"), t.cmd_lock_all_notes(), {}, [dialog] {
        if (dialog->inputs().onLockAll) dialog->inputs().onLockAll();
        dialog->rebuild();
    });
    relock->setObjectName(QStringLiteral("relockAll"));
    relock->setEnabled(dialog->inputs().notesUnlocked && dialog->inputs().notesUnlocked());

    card->addDivider();
    auto* recovery = new QWidget(card);
    recovery->setObjectName(QStringLiteral("recoveryCard"));
    auto* row = new QHBoxLayout(recovery);
    row->setContentsMargins(0, 0, 0, 0);
    const bool set = dialog->recoveryKeySet();
    auto* icon = new QLabel(set ? QStringLiteral("✔") : QStringLiteral("⚠"), recovery);
    icon->setStyleSheet(set ? QStringLiteral("color: #2E7D32;") : QStringLiteral("color: #B26A00;"));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* head = new QLabel(set ? t.recovery_set_card() : t.recovery_not_set_card(), recovery);
    head->setObjectName(QStringLiteral("recoveryState"));
    texts->addWidget(head);
    if (!set) {
        auto* d = new QLabel(t.recovery_not_set_card_desc(), recovery);
        d->setWordWrap(true);
        texts->addWidget(d);
    }
    row->addLayout(texts, 1);
    auto* button = new QPushButton(set ? t.recovery_regenerate() : t.recovery_setup_title(), recovery);
    button->setObjectName(QStringLiteral("recoveryButton"));
    button->setAccessibleName(button->text());
    QObject::connect(button, &QPushButton::clicked, button, [dialog] {
        auto task = runRecoverySetup(dialog);
        Q_UNUSED(task);
    });
    row->addWidget(button);
    card->addRow(recovery);

    card->addDivider();
    QPushButton* centre = actionRow(card, QStringLiteral("🖥"), t.vault_center_title(),
                                    dialog->inputs().vaultLabel.value_or(t.vault_not_opened()),
                                    [dialog] { dialog->closeThen(dialog->inputs().onOpenVaultCenter); });
    centre->setObjectName(QStringLiteral("vaultCentreRow"));
}

void buildNotificationsSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_notification_section());
    switchRow(card, t.settings_system_notifications(), t.settings_system_notifications_desc(),
              s.systemNotificationsEnabled, [dialog](bool on) { dialog->applyPatch({.systemNotificationsEnabled = on}); });
    noteRow(card, QStringLiteral("🛡 ") + t.settings_notification_privacy_promise());
    if (!s.systemNotificationsEnabled) return;
    card->addDivider();
    auto* heading = new QLabel(t.settings_notification_privacy_level(), card);
    card->addRow(heading);
    const QList<std::tuple<QString, QString, QString>> levels{
        {QStringLiteral("strict"), t.settings_privacy_strict(), t.settings_privacy_strict_desc()},
        {QStringLiteral("normal"), t.settings_privacy_normal(), t.settings_privacy_normal_desc()},
        {QStringLiteral("full"), t.settings_privacy_full(), t.settings_privacy_full_desc()}};
    for (const auto& [value, label, description] : levels)
        radioRow(card, label, description, s.notificationPrivacyLevel == value, [dialog, value] {
            if (dialog->settings().notificationPrivacyLevel != value) dialog->applyPatch({.notificationPrivacyLevel = value});
        });
}

}  // namespace skerrow
