#pragma once

// The state of the "Sync from Cloud" wizard apart from its widgets: three steps (the server and
// its account, the vault, the local folder), the connection test and the vault list load as
// coroutines over WebDavClient and CloudRegistry. Every client an operation builds is closed
// when it ends and on every way out of the wizard (cancel, back, finish, destruction mid-wait);
// what an operation would have changed after its wait is dropped once the wizard moved on.
//
// With certificate checks skipped the clients trust one certificate only: a server showing one
// not pinned yet is put to the trust question with its SHA-256, and the approved digest travels
// in the result. The "local_folder" service reads a shared folder instead of a server.

#include "core/sync/vault_metadata.h"
#include "utils/app_api.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class WebDavClient;

struct SKERROW_APP_API CloudSyncWizardResult {
    QString provider;
    QString url;  // trimmed, full-width punctuation replaced, no "/" added
    QString username;
    QString password;  // as typed
    VaultMetadata vault;
    QString localPath;
    bool skipCertVerification = false;
    QString pinnedSha256;    // the approved certificate's digest when checks are skipped, else empty
    QString externalFolder;  // the shared folder of "local_folder", else empty
};

class SKERROW_APP_API CloudSyncWizardModel : public QObject {
    Q_OBJECT
public:
    enum Step { credentials = 0, vaultChoice = 1, localFolder = 2 };
    static inline const QString kWebDav = QStringLiteral("webdav");
    static inline const QString kLocalFolder = QStringLiteral("local_folder");
    static inline const QString kVaultRoot = QStringLiteral("FernVaults");
    static inline const QString kSentinelFile = QStringLiteral(".skerrow_sync_root.json");

    struct Options {
        QString baseDir;
        bool skipCredentials = false;
        std::optional<QString> webdavUrl;
        std::optional<QString> webdavUser;
        std::optional<QString> initialPassword;
        bool skipCertVerification = false;
        QString pinnedSha256;  // the certificate already approved for webdavUrl
    };
    // Asked with the digest (colon-joined upper-case hex) of a certificate not pinned yet;
    // true trusts it. None: such a server is refused.
    using TrustQuestion = std::function<QCoro::Task<bool>(QString sha256)>;

    explicit CloudSyncWizardModel(Options options, TrustQuestion trust = {}, QObject* parent = nullptr);
    ~CloudSyncWizardModel() override;

    Step step() const { return step_; }
    bool openedWithStoredAccount() const { return options_.skipCredentials; }
    // Step 1's left button cancels (true) or goes back.
    bool leftCancels() const { return step_ == credentials || (step_ == vaultChoice && options_.skipCredentials); }
    bool nextEnabled() const { return step_ == vaultChoice && selected_.has_value(); }

    const QString& provider() const { return provider_; }
    const QString& url() const { return url_; }
    const QString& user() const { return user_; }
    const QString& password() const { return password_; }
    bool skipCertVerification() const { return skipCert_; }
    const QString& externalFolder() const { return externalFolder_; }
    const std::optional<QString>& error() const { return error_; }
    bool testing() const { return testing_; }
    const std::optional<QList<VaultMetadata>>& vaults() const { return vaults_; }
    bool loadingVaults() const { return loadingVaults_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<VaultMetadata>& selectedVault() const { return selected_; }
    const QString& path() const { return path_; }
    const std::optional<QString>& pathError() const { return pathError_; }
    const QString& pinnedSha256() const { return pin_; }
    // The warning under the address, or empty.
    QString httpWarning() const;
    // Clients of operations still waiting.
    int openClients() const;

    void setProvider(const QString& provider);
    void setUrl(const QString& url);
    void setUser(const QString& user) { user_ = user; }
    void setPassword(const QString& password) { password_ = password; }
    void setSkipCertVerification(bool on);
    void setExternalFolder(const QString& folder) { externalFolder_ = folder; }
    // A vault of the list by id; an unknown id changes nothing.
    void selectVault(const QString& vaultId);
    // The folder field's edit: checked at once.
    void setPath(const QString& path);

    // Step 1's right button: the test and, on success, step 2 with the list.
    QCoro::Task<void> testAndProceed();
    // The load of a stored account's start and of "Retry".
    QCoro::Task<void> loadVaults();
    // Step 2's "Next": the folder proposed under baseDir.
    void next();
    // The left button: back a step, or cancel where it cancels.
    void back();
    void cancel();
    // "Start Sync": the result when the folder passes, else none (pathError says why).
    std::optional<CloudSyncWizardResult> finish();
    bool closed() const { return closed_; }

signals:
    void changed();
    // A passing message (the full-width correction).
    void notice(const QString& text);
    // Closed: the result, or none when cancelled.
    void finished(const std::optional<CloudSyncWizardResult>& result);

private:
    struct Clients;
    // What an operation connects with, taken when it starts: edits while it waits do not mix in.
    struct Account {
        QString user;
        QString password;
        bool skipCert = false;
    };
    // The URL trimmed and corrected (the field takes the correction, with a notice).
    QString preparedUrl();
    void validatePath();
    void closeClients();
    std::shared_ptr<WebDavClient> client(const QString& url, const Account& account);
    // A call on a client that asks the trust question once for an unpinned certificate and
    // then runs again with the approved pin.
    QCoro::Task<QList<VaultMetadata>> readVaultList(QString rootUrl, bool ensureRoot, QString baseUrl, Account account);
    // The fresh list; a chosen vault it no longer holds is let go.
    void takeList(QList<VaultMetadata> list);
    QList<VaultMetadata> listExternalFolder() const;

    Options options_;
    TrustQuestion trust_;
    Step step_;
    QString provider_ = kWebDav;
    QString url_;
    QString user_;
    QString password_;
    bool skipCert_ = false;
    QString pin_;
    QString externalFolder_;
    std::optional<QString> error_;
    bool testing_ = false;
    std::optional<QList<VaultMetadata>> vaults_;
    bool loadingVaults_ = false;
    std::optional<QString> loadError_;
    std::optional<VaultMetadata> selected_;
    QString path_;
    std::optional<QString> pathError_;
    bool closed_ = false;
    // Bumped by every way out of an operation's step: a result of an older one is dropped.
    quint64 epoch_ = 0;
    std::unique_ptr<Clients> clients_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
