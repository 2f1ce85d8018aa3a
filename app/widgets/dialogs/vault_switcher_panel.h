#pragma once

// The vault switcher's panel: the open vault's card (rename, open its folder), the other recent
// vaults as rows (open, fingerprint unlock for biometric vaults, rename, open folder, remove from
// the list), and Cancel, Open Other and New Vault. Every choice closes it through chosen().

#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFrame>

class QPushButton;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API VaultSwitcherPanel : public QFrame {
    Q_OBJECT
public:
    explicit VaultSwitcherPanel(DialogService::VaultSwitcher content, QWidget* parent = nullptr);

    // The row buttons of the other vaults, in order (tests and the keyboard check).
    QList<QPushButton*> rowButtons() const { return rows_; }
    QList<QToolButton*> menuButtons() const { return menus_; }
    QPushButton* openOtherButton() const { return openOther_; }
    QPushButton* newVaultButton() const { return newVault_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void chosen(const DialogService::VaultChoice& choice);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The vaults' paths in the dimmest colour that still reads at 4.5:1 on their background.
    void applyPathColors();
    QToolButton* menuButton(const QString& tooltip, const QString& path, bool current, bool biometric);
    void choose(DialogService::VaultAction action, const QString& path = {});

    QList<QPushButton*> rows_;
    QList<QToolButton*> menus_;
    QPushButton* openOther_ = nullptr;
    QPushButton* newVault_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace skerrow
