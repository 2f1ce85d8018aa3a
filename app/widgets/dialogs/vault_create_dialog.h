#pragma once

// The create-vault dialog: a display name and the folder that becomes the new vault, proposed
// under the base folder from the name until the user sets it. The location is checked as it
// changes (off the UI thread); the dialog creates nothing on disk.

#include "utils/app_api.h"

#include <QFrame>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skerrow {

class VaultFolderCheck;

struct CreateVaultResult {
    QString name;  // trimmed, as typed
    QString path;  // trimmed: the vault root, which need not exist yet
};

// The folder proposed for a display name: the name trimmed, each of \ / : * ? " < > | made
// "_", the language's "New Vault" when nothing is left, joined to base.
SKERROW_APP_API QString proposedVaultLocation(const QString& base, const QString& name);

class SKERROW_APP_API CreateVaultDialog : public QFrame {
    Q_OBJECT
public:
    CreateVaultDialog(QString baseFolder, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* locationField() const { return location_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString statusText() const;
    // "" (no mark), "ok" or "refused" with the refusal as the mark's tooltip.
    QString markState() const;
    QString markTip() const;
    QString nameError() const;
    QString locationError() const;
    bool locationSetByUser() const { return userLocation_; }
    bool submitWaiting() const { return submitPending_; }

    // Create Vault: both fields checked; waits for the location's check when it is running.
    void submit();
    QCoro::Task<void> browse();

signals:
    void finished(std::optional<CreateVaultResult> result);

private:
    void refreshLocation();
    void finishSubmit();

    QString base_;
    bool userLocation_ = false;
    bool settingLocation_ = false;
    bool submitPending_ = false;
    VaultFolderCheck* check_;
    QLineEdit* name_;
    QLabel* nameError_;
    QLineEdit* location_;
    QAction* mark_;
    QPushButton* browse_;
    QLabel* statusIcon_;
    QLabel* status_;
    QLabel* locationError_;
    QPushButton* cancel_;
    QPushButton* create_;
};

// Shows the dialog modally over host (a click beside it does not close it).
SKERROW_APP_API QCoro::Task<std::optional<CreateVaultResult>> showCreateVaultDialog(QWidget* host, QString baseFolder);

}  // namespace skerrow
