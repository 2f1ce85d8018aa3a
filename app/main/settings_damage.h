#pragma once

// The notice of a settings file that could not be read: shown once the launch has settled,
// with the vault the kept copy names (or one found in the default vaults folder) offered and
// the vaults it knew added to the gate's recent vaults; recorded as seen when the offered
// vault opens or the user dismisses it, so that the next start is quiet. What it needs of the
// window it asks its host.

#include "utils/app_api.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

class NotesApp;
class SettingsDamageNotice;
class VaultGate;

class SKERROW_APP_API SettingsDamage : public QObject {
    Q_OBJECT
public:
    class Host {
    public:
        virtual ~Host() = default;
        // The notice above every screen, and the gate it adds vaults to.
        virtual SettingsDamageNotice& notice() const = 0;
        virtual VaultGate& gate() const = 0;
        // The gate is the screen shown (no vault open, none opening).
        virtual bool gateShown() const = 0;
        // The window's vault opening: true once the vault is open.
        virtual QCoro::Task<bool> openVault(QString path) = 0;
    };

    // page: the window's page, whose window holds the keyboard.
    SettingsDamage(NotesApp& app, QWidget& page, Host& host);
    ~SettingsDamage() override;

    // The notice of a settings file kept aside and not acknowledged yet, with the vault it
    // names (or one found in the default vaults folder) offered; nothing when there is none.
    void present();
    // The notice's offer: the vault opened, then the notice put away.
    QCoro::Task<void> openOffered(QString path);
    // The notice put away and recorded as seen (a failed record tells again at the next start).
    QCoro::Task<void> acknowledge();
    // The gate's recent vaults, then those a kept settings copy knew.
    QStringList withRecoveredVaults(QStringList recents) const;

private:
    NotesApp& app_;
    QWidget& page_;
    Host& host_;
    QStringList recoveredVaults_;  // vault folders a kept settings copy knew, for the gate
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
