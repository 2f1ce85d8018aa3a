#pragma once

// The open-vault dialog: a vault folder typed, chosen in the folder browser or picked from the
// recent vaults, checked as a vault root before it is let through; or the way over to a vault
// synced down from the cloud.

#include "utils/app_api.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFrame>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace skerrow {

class VaultFolderCheck;

class SKERROW_APP_API OpenVaultDialog : public QFrame {
    Q_OBJECT
public:
    OpenVaultDialog(QString initialPath, QStringList recentPaths, QWidget* parent = nullptr);

    QLineEdit* pathField() const { return path_; }
    QListWidget* recentList() const { return recent_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* syncButton() const { return sync_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString statusText() const;
    // "hint", "ok" or "refused".
    QString statusState() const { return statusState_; }
    // The refusal Open showed, empty when none.
    QString refusalShown() const;
    QString displayName(const QString& path) const { return names_.value(path); }
    // The sync button on its own line above Cancel and Open.
    void setNarrow(bool narrow);

    void submit();
    QCoro::Task<void> browse();

signals:
    void finished(DialogService::OpenVaultAnswer answer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshStatus();
    void finishOpen();

    QStringList recentPaths_;
    QHash<QString, QString> names_;
    QString statusState_;
    bool submitPending_ = false;
    VaultFolderCheck* check_;
    QLineEdit* path_;
    QPushButton* browse_;
    QLabel* statusIcon_;
    QLabel* status_;
    QListWidget* recent_ = nullptr;
    QLabel* refusal_;
    QVBoxLayout* actions_;
    QPushButton* sync_;
    QPushButton* cancel_;
    QPushButton* open_;
    QWidget* actionRow_;
};

SKERROW_APP_API QCoro::Task<DialogService::OpenVaultAnswer> showOpenVaultDialog(QWidget* host,
                                                                              DialogService::OpenVaultRequest request);

}  // namespace skerrow
