#include "main/settings_damage.h"

#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "platform/platform_utils.h"
#include "services/process/signal_service.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/vault_screens.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("HomePage");

// Folders that hold a vault key file, each once: the named ones in their order, then the
// vaults of the default vaults folder, the most recently changed first. A folder without
// "mk.json" is never offered.
QStringList vaultFoldersToOffer(const QStringList& named, const QString& root) {
    QStringList out;
    auto add = [&out](const QString& path) {
        const std::optional<QString> normal = VaultRegistry::normalizePath(path);
        if (!normal || !QFileInfo(QDir(*normal).filePath(QStringLiteral("mk.json"))).isFile()) return;
        if (std::none_of(out.begin(), out.end(),
                         [&](const QString& o) { return VaultRegistry::sameVault(o, *normal); }))
            out << *normal;
    };
    for (const QString& p : named) add(p);
    if (!root.isEmpty())
        for (const QFileInfo& d : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time))
            add(d.absoluteFilePath());
    return out;
}

}  // namespace

SettingsDamage::SettingsDamage(NotesApp& app, QWidget& page, Host& host) : app_(app), page_(page), host_(host) {
    SettingsDamageNotice& notice = host_.notice();
    connect(&notice, &SettingsDamageNotice::openRequested, this, [this](const QString& path) {
        auto t = openOffered(path);
        Q_UNUSED(t);
    });
    connect(&notice, &SettingsDamageNotice::dismissed, this, [this] {
        auto t = acknowledge();
        Q_UNUSED(t);
    });
}

SettingsDamage::~SettingsDamage() = default;

QStringList SettingsDamage::withRecoveredVaults(QStringList recents) const {
    for (const QString& v : recoveredVaults_)
        if (std::none_of(recents.begin(), recents.end(),
                         [&v](const QString& r) { return VaultRegistry::sameVault(r, v); }))
            recents << v;
    return recents;
}

void SettingsDamage::present() {
    std::optional<SettingsService::Damage> damage;
    try {
        damage = app_.settingsStore().damageToReport();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("look for a damaged settings file"), e);
    }
    if (!damage) return;
    QString root;
    try {
        root = defaultVaultsRoot();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("the default vaults folder"), e);
    }
    recoveredVaults_ = vaultFoldersToOffer(damage->vaultPaths, root);
    const QString offered = recoveredVaults_.value(0);
    SettingsDamageNotice& notice = host_.notice();
    notice.present(damage->keptPath, damage->earlierStart, offered,
                   offered.isEmpty() ? QString() : vaultDisplayName(offered));
    notice.offerVault(host_.gateShown());
    // The short status line said at the start (in English, before the language was known)
    // gives way to the notice, which tells it in full.
    const SignalState& status = SignalService::instance().current();
    if (status.message && status.message->contains(QFileInfo(damage->keptPath).fileName()))
        SignalService::instance().emitSignal(SignalType::idle);
    if (host_.gateShown()) {
        VaultGate& gate = host_.gate();
        gate.setRecents(withRecoveredVaults(gate.recents()));
        // The keyboard starts on the notice, unless a panel holds it.
        const QWidget* focused = page_.window()->focusWidget();
        if (!(focused && ModalOverlay::of(focused))) notice.firstButton()->setFocus();
    }
    log::info(kTag, QStringLiteral("the damaged settings file is reported: ") + damage->keptPath +
                        (offered.isEmpty() ? QString() : QStringLiteral("; offering ") + offered));
}

QCoro::Task<void> SettingsDamage::openOffered(QString path) {
    const std::weak_ptr<bool> alive = alive_;
    const bool opened = co_await host_.openVault(path);
    if (alive.expired() || !opened) co_return;
    co_await acknowledge();
}

QCoro::Task<void> SettingsDamage::acknowledge() {
    SettingsDamageNotice& notice = host_.notice();
    const QString kept = notice.keptPath();
    const bool hadFocus = notice.isAncestorOf(QApplication::focusWidget());
    notice.hide();
    if (hadFocus && host_.gateShown()) host_.gate().setFocus();
    if (kept.isEmpty()) co_return;
    try {
        co_await app_.settingsStore().acknowledgeDamage(kept);
    } catch (const std::exception& e) {
        // Not recorded: the next start tells again.
        log::swallowed(kTag, QStringLiteral("record the settings notice as seen"), e);
    }
}

}  // namespace skerrow
