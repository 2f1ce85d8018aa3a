#include "core/sync/cloud_sync_wizard_model.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/sync/cleartext_address.h"
#include "core/sync/cloud_registry.h"
#include "core/sync/sync_client.h"
#include "core/sync/webdav_client.h"
#include "core/vault/vault_folder_checks.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/url_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <vector>

namespace skerrow {

namespace {

// Raised inside an operation whose wizard moved on (or went) while it waited.
class Abandoned : public StateError {
public:
    Abandoned() : StateError(QStringLiteral("the wizard moved on")) {}
};

// Closes the client on every way out of the operation's frame.
struct Closing {
    std::shared_ptr<WebDavClient> client;
    ~Closing() {
        if (client) client->close();
    }
};

// "AB:CD:...": how the trust question and the settings show a digest.
QString colonHex(const QString& hex) {
    const QString h = QString(hex).remove(QLatin1Char(':')).toUpper();
    QStringList bytes;
    for (qsizetype i = 0; i + 1 < h.size(); i += 2) bytes << h.mid(i, 2);
    return bytes.join(QLatin1Char(':'));
}

// The account's address ending in "/" and the vault root below it.
struct RootAddress {
    QString base;
    QString root;
};

RootAddress rootAddress(const QString& url) {
    const QString base = url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
    return {base, QUrl(base).resolved(QUrl(CloudSyncWizardModel::kVaultRoot + QLatin1Char('/'))).toString()};
}

// A vault list read, or the text its failure shows: the connection test names a refused login
// and prefixes the rest; the list load shows the failure's own text.
struct ListRead {
    std::optional<QList<VaultMetadata>> list;
    QString failure;
    bool abandoned = false;
};

QCoro::Task<ListRead> readOrFailure(QCoro::Task<QList<VaultMetadata>> read, bool connectionTest) {
    // The texts are looked up after the wait: saved settings naming another language replace them.
    ListRead out;
    try {
        out.list = co_await std::move(read);
    } catch (const Abandoned&) {
        out.abandoned = true;
    } catch (const AuthRequired& e) {
        out.failure = connectionTest ? S::current().wizard_auth_failed() : errorText(e);
    } catch (const UntrustedCertificate&) {
        out.failure = S::current().sync_test_cert_refused();
    } catch (const std::exception& e) {
        out.failure = connectionTest ? S::current().wizard_connection_failed(errorText(e)) : errorText(e);
    }
    co_return out;
}

bool inside(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

}  // namespace

struct CloudSyncWizardModel::Clients {
    std::vector<std::weak_ptr<WebDavClient>> open;
};

CloudSyncWizardModel::CloudSyncWizardModel(Options options, TrustQuestion trust, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      trust_(std::move(trust)),
      step_(options_.skipCredentials ? vaultChoice : credentials),
      url_(options_.webdavUrl.value_or(QString())),
      user_(options_.webdavUser.value_or(QString())),
      password_(options_.initialPassword.value_or(QString())),
      skipCert_(options_.skipCertVerification),
      pin_(options_.pinnedSha256),
      clients_(std::make_unique<Clients>()) {}

CloudSyncWizardModel::~CloudSyncWizardModel() {
    alive_.reset();
    closeClients();
    password_.fill(QLatin1Char('\0'));
}

QString CloudSyncWizardModel::httpWarning() const {
    return provider_ == kWebDav && sendsPasswordInClear(url_) ? S::current().sync_http_warning() : QString();
}

int CloudSyncWizardModel::openClients() const {
    int n = 0;
    for (const std::weak_ptr<WebDavClient>& c : clients_->open)
        if (!c.expired()) ++n;
    return n;
}

void CloudSyncWizardModel::setProvider(const QString& provider) {
    if (provider != kWebDav && provider != kLocalFolder) return;
    provider_ = provider;
    emit changed();
}

void CloudSyncWizardModel::setUrl(const QString& url) {
    // An approved certificate belongs to its server only.
    if (!AppSettings::sameWebDavServer(url.trimmed(), url_.trimmed())) pin_.clear();
    url_ = url;
    emit changed();
}

void CloudSyncWizardModel::setSkipCertVerification(bool on) {
    skipCert_ = on;
    emit changed();
}

void CloudSyncWizardModel::selectVault(const QString& vaultId) {
    if (!vaults_) return;
    for (const VaultMetadata& v : *vaults_)
        if (v.vaultId == vaultId) {
            selected_ = v;
            emit changed();
            return;
        }
}

void CloudSyncWizardModel::setPath(const QString& path) {
    path_ = path;
    validatePath();
    emit changed();
}

QString CloudSyncWizardModel::preparedUrl() {
    const SanitizedUrl s = sanitizeFullwidthUrl(url_.trimmed());
    if (s.changed) {
        url_ = s.text;
        emit notice(S::current().wizard_url_corrected());
    }
    return s.text;
}

void CloudSyncWizardModel::validatePath() {
    const QString p = path_.trimmed();
    if (p.isEmpty()) {
        pathError_.reset();
        return;
    }
    pathError_ = validateCreateVaultPath(p);
    if (!pathError_ && provider_ == kLocalFolder && !externalFolder_.trimmed().isEmpty() &&
        inside(p, externalFolder_.trimmed()))
        pathError_ = S::current().wizard_path_in_shared_folder();
}

void CloudSyncWizardModel::closeClients() {
    for (const std::weak_ptr<WebDavClient>& c : clients_->open)
        if (const std::shared_ptr<WebDavClient> live = c.lock()) live->close();
    clients_->open.clear();
}

std::shared_ptr<WebDavClient> CloudSyncWizardModel::client(const QString& url, const Account& account) {
    auto c = std::make_shared<WebDavClient>(url, account.user, account.password, account.skipCert,
                                            account.skipCert ? pin_ : QString());
    std::erase_if(clients_->open, [](const std::weak_ptr<WebDavClient>& w) { return w.expired(); });
    clients_->open.push_back(c);
    return c;
}

QCoro::Task<QList<VaultMetadata>> CloudSyncWizardModel::readVaultList(QString rootUrl, bool ensureRoot, QString baseUrl,
                                                                      Account account) {
    const std::weak_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    auto gone = [&] { return alive.expired() || epoch != epoch_ || closed_; };
    for (int attempt = 0;; ++attempt) {
        std::optional<QString> shown;
        try {
            if (ensureRoot) {
                Closing base{client(baseUrl, account)};
                try {
                    QCoro::Task<void> made = base.client->ensureDir(kVaultRoot);
                    co_await std::move(made);
                } catch (const UntrustedCertificate&) {
                    throw;
                } catch (const std::exception&) {
                    // A root that cannot be made does not fail the test: the listing decides.
                }
                if (gone()) throw Abandoned();
            }
            Closing root{client(rootUrl, account)};
            QCoro::Task<bool> there = root.client->dirExists(QString());
            co_await std::move(there);
            if (gone()) throw Abandoned();
            CloudRegistry registry(*root.client);
            QCoro::Task<QList<VaultMetadata>> found = registry.discoverAllVaults();
            QList<VaultMetadata> list = co_await std::move(found);
            if (gone()) throw Abandoned();
            co_return list;
        } catch (const UntrustedCertificate& e) {
            if (gone()) throw Abandoned();
            shown = colonHex(e.sha256Hex());
        }
        // Asked once per operation: a second unknown certificate is refused.
        if (!account.skipCert || !trust_ || attempt > 0) throw UntrustedCertificate(*shown);
        QCoro::Task<bool> asked = trust_(*shown);
        const bool trusted = co_await std::move(asked);
        if (gone()) throw Abandoned();
        if (!trusted) throw UntrustedCertificate(*shown);
        pin_ = *shown;
    }
}

QList<VaultMetadata> CloudSyncWizardModel::listExternalFolder() const {
    const QString folder = externalFolder_.trimmed();
    if (!QFileInfo(folder).isDir()) throw IoError(ErrorCode::notFound, QDir::toNativeSeparators(folder));
    QList<VaultMetadata> out;
    QSet<QString> seen;
    if (const std::optional<QByteArray> bytes =
            fileio::readIfExistsNoFollow(folder + QLatin1Char('/') + kSentinelFile)) {
        const json::Value v = json::parseUtf8(*bytes);
        if (!v.is_object()) throw TypeError(kSentinelFile + QStringLiteral(" is not an object"));
        if (const json::Value* vaults = v.get_object().if_contains("vaults")) {
            if (!vaults->is_object())
                throw TypeError(QStringLiteral("\"vaults\" in %1 is not an object").arg(kSentinelFile));
            for (const auto& [key, entry] : vaults->get_object()) {
                VaultMetadata m = VaultMetadata::fromJson(entry);
                m.vaultId = QString::fromUtf8(key.data(), qsizetype(key.size()));
                if (m.displayName.trimmed().isEmpty()) m.displayName = m.vaultId;
                if (m.vaultId.isEmpty() || seen.contains(m.vaultId)) continue;
                seen.insert(m.vaultId);
                out << m;
            }
        }
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (seen.contains(name) || !QFileInfo(dir.filePath(name + QStringLiteral("/index.json"))).isFile()) continue;
        VaultMetadata m;
        m.vaultId = name;
        m.displayName = name;
        m.isEncrypted = QFileInfo(dir.filePath(name + QStringLiteral("/mk.json"))).isFile();
        seen.insert(name);
        out << m;
    }
    return out;
}

QCoro::Task<void> CloudSyncWizardModel::testAndProceed() {
    if (closed_ || testing_ || step_ != credentials) co_return;
    const AppLocalizations& t = S::current();
    if (provider_ == kLocalFolder) {
        if (externalFolder_.trimmed().isEmpty()) {
            error_ = t.wizard_choose_shared_folder();
        } else {
            try {
                takeList(listExternalFolder());
                error_.reset();
                step_ = vaultChoice;
            } catch (const std::exception& e) {
                error_ = t.wizard_shared_folder_unreadable(errorText(e));
            }
        }
        emit changed();
        co_return;
    }
    const QString url = preparedUrl();
    if (url.isEmpty() || user_.trimmed().isEmpty() || password_.isEmpty()) {
        error_ = t.wizard_fill_all_fields();
        emit changed();
        co_return;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.authority().isEmpty() || parsed.host().isEmpty()) {
        error_ = t.wizard_invalid_url();
        emit changed();
        co_return;
    }
    const RootAddress address = rootAddress(url);
    testing_ = true;
    error_.reset();
    emit changed();
    const std::weak_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    Account account{user_.trimmed(), password_, skipCert_};
    auto read = readOrFailure(readVaultList(address.root, true, address.base, std::move(account)), true);
    ListRead got = co_await std::move(read);
    // A way out while it waited closed its clients: that failure is no answer to show.
    if (got.abandoned || alive.expired() || closed_ || epoch != epoch_) co_return;
    testing_ = false;
    if (got.list) {
        takeList(std::move(*got.list));
        step_ = vaultChoice;
    } else {
        error_ = got.failure;
    }
    emit changed();
}

QCoro::Task<void> CloudSyncWizardModel::loadVaults() {
    if (closed_ || loadingVaults_ || step_ != vaultChoice) co_return;
    const QString url = preparedUrl();
    if (url.isEmpty() || user_.trimmed().isEmpty() || password_.isEmpty()) co_return;
    const RootAddress address = rootAddress(url);
    loadingVaults_ = true;
    loadError_.reset();
    emit changed();
    const std::weak_ptr<bool> alive = alive_;
    const quint64 epoch = epoch_;
    Account account{user_.trimmed(), password_, skipCert_};
    auto read = readOrFailure(readVaultList(address.root, false, address.base, std::move(account)), false);
    ListRead got = co_await std::move(read);
    // A way out while it waited closed its clients: that failure is no answer to show.
    if (got.abandoned || alive.expired() || closed_ || epoch != epoch_) co_return;
    loadingVaults_ = false;
    if (got.list) {
        takeList(std::move(*got.list));
    } else {
        loadError_ = got.failure;
    }
    emit changed();
}

void CloudSyncWizardModel::takeList(QList<VaultMetadata> list) {
    vaults_ = std::move(list);
    if (!selected_) return;
    // Kept with its fresh record while listed; a vault of another server or folder is not
    // offered to finish with.
    std::optional<VaultMetadata> still;
    for (const VaultMetadata& v : *vaults_)
        if (v.vaultId == selected_->vaultId) still = v;
    selected_ = std::move(still);
}

void CloudSyncWizardModel::next() {
    if (closed_ || !nextEnabled()) return;
    path_ = QDir(options_.baseDir).filePath(selected_->displayName);
    pathError_.reset();
    step_ = localFolder;
    emit changed();
}

void CloudSyncWizardModel::back() {
    if (closed_) return;
    if (leftCancels()) {
        cancel();
        return;
    }
    if (step_ == localFolder) {
        step_ = vaultChoice;
    } else {
        // Leaving the list: a load still waiting is dropped with its client.
        ++epoch_;
        closeClients();
        loadingVaults_ = false;
        step_ = credentials;
    }
    emit changed();
}

void CloudSyncWizardModel::cancel() {
    if (closed_) return;
    closed_ = true;
    ++epoch_;
    closeClients();
    testing_ = false;
    loadingVaults_ = false;
    emit finished(std::nullopt);
}

std::optional<CloudSyncWizardResult> CloudSyncWizardModel::finish() {
    if (closed_ || step_ != localFolder || path_.trimmed().isEmpty() || !selected_) return std::nullopt;
    validatePath();
    if (pathError_) {
        emit changed();
        return std::nullopt;
    }
    CloudSyncWizardResult r;
    r.provider = provider_;
    r.url = provider_ == kWebDav ? preparedUrl() : QString();
    r.username = provider_ == kWebDav ? user_.trimmed() : QString();
    r.password = provider_ == kWebDav ? password_ : QString();
    r.vault = *selected_;
    r.localPath = path_.trimmed();
    r.skipCertVerification = provider_ == kWebDav && skipCert_;
    r.pinnedSha256 = r.skipCertVerification ? pin_ : QString();
    r.externalFolder = provider_ == kLocalFolder ? externalFolder_.trimmed() : QString();
    closed_ = true;
    ++epoch_;
    closeClients();
    testing_ = false;
    loadingVaults_ = false;
    emit finished(r);
    return r;
}

}  // namespace skerrow
