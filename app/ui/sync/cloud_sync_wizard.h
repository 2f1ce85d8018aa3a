#pragma once

// "Sync from Cloud": the three steps of CloudSyncWizardModel as a dialog (the server and its
// account, the vault, the local folder). Enter runs the step's right button and Esc its left
// one; Up and Down move through the vault tiles. With certificate checks skipped, a server
// showing a certificate not trusted yet is put to the user with its SHA-256 before anything
// is sent past the handshake; every server is never trusted.

#include "core/sync/cloud_sync_wizard_model.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QList>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class UrlInputField;

class SKERROW_APP_API CloudSyncWizard : public QFrame {
    Q_OBJECT
public:
    explicit CloudSyncWizard(CloudSyncWizardModel::Options options, QWidget* parent = nullptr);
    ~CloudSyncWizard() override;

    // Shows it over host's window; the result, or none when cancelled.
    static QCoro::Task<std::optional<CloudSyncWizardResult>> open(QWidget* host, CloudSyncWizardModel::Options options);

    CloudSyncWizardModel& model() { return *model_; }
    const std::optional<CloudSyncWizardResult>& result() const { return result_; }
    bool isFinished() const { return finished_; }

    QPushButton* leftButton() const { return left_; }
    QPushButton* rightButton() const { return right_; }
    QPushButton* retryButton() const { return retry_; }
    QComboBox* serviceBox() const { return service_; }
    UrlInputField* urlField() const { return url_; }
    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QToolButton* eyeButton() const { return eye_; }
    QCheckBox* skipCertBox() const { return skipCert_; }
    QLineEdit* sharedFolderEdit() const { return shared_; }
    QLineEdit* pathEdit() const { return path_; }
    QToolButton* browseButton() const { return browse_; }
    QLabel* badge() const { return badge_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* httpWarningLabel() const { return httpWarning_; }
    QLabel* pathErrorLabel() const { return pathError_; }
    QLabel* banner() const { return banner_; }
    QLabel* snack() const { return snack_; }
    // Step 2's panel in view: 0 loading, 1 failed load, 2 list, 3 nothing found.
    int vaultPanel() const;
    QList<QFrame*> tiles() const { return tiles_; }
    QSize sizeHint() const override;

signals:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCredentials();
    QWidget* buildVaultChoice();
    QWidget* buildLocalFolder();
    void render();
    void renderTiles();
    QFrame* buildTile(const VaultMetadata& vault, int index);
    void moveTile(int step);
    int tileOf(QObject* watched) const;
    void focusStep();
    bool handleKey(QObject* watched, QKeyEvent* event);
    void watchKeys(QWidget* root);
    void onRight();
    void onLeft();
    QCoro::Task<void> pickFolder(bool shared);
    QCoro::Task<bool> askTrust(QString sha256);
    void close(std::optional<CloudSyncWizardResult> result);

    CloudSyncWizardModel* model_ = nullptr;
    std::optional<CloudSyncWizardResult> result_;
    bool finished_ = false;
    int shownStep_ = -1;
    QStringList shownTiles_;

    QLabel* badge_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    QComboBox* service_ = nullptr;
    QWidget* webdavBox_ = nullptr;
    QWidget* folderBox_ = nullptr;
    UrlInputField* url_ = nullptr;
    QLabel* httpWarning_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QToolButton* eye_ = nullptr;
    QCheckBox* skipCert_ = nullptr;
    QLineEdit* shared_ = nullptr;
    QToolButton* sharedBrowse_ = nullptr;
    QLabel* error_ = nullptr;
    QStackedWidget* vaultPanels_ = nullptr;
    QLabel* loadError_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* emptyRetry_ = nullptr;
    QVBoxLayout* tileList_ = nullptr;
    QWidget* tileHolder_ = nullptr;
    QList<QFrame*> tiles_;
    QLabel* banner_ = nullptr;
    QLineEdit* path_ = nullptr;
    QToolButton* browse_ = nullptr;
    QLabel* pathError_ = nullptr;
    QLabel* snack_ = nullptr;
    QPushButton* left_ = nullptr;
    QPushButton* right_ = nullptr;
};

}  // namespace skerrow
