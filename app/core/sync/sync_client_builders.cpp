#include "core/sync/sync_client_builders.h"

#include "config/preferences.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/sync/cloud_registry.h"
#include "core/sync/dropbox_auth.h"
#include "core/sync/dropbox_sync_adapter.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/vault_metadata.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncCtrl");
constexpr int kLoggedUrlChars = 30;

QString orEmptyMark(const QString& text) { return text.isEmpty() ? QStringLiteral("(empty)") : text; }

QString trimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

QString nowText() { return registryTimeText(Clock::current().now()); }

// The builder that started the coroutine is gone or going: nothing of it may be touched.
bool gone(const std::weak_ptr<bool>& alive) {
    const std::shared_ptr<bool> held = alive.lock();
    return !held || !*held;
}

void logDropped(const QString& what) {
    log::info(kTag, QStringLiteral("buildClient(%1): the controller went while it waited; nothing built").arg(what));
}

}  // namespace

QString syncSetupGapText(SyncSetupGap gap) {
    const AppLocalizations& t = l10n();
    switch (gap) {
        case SyncSetupGap::none: return {};
        case SyncSetupGap::noAddress: return t.sync_gap_no_address();
        case SyncSetupGap::noUser: return t.sync_gap_no_user();
        case SyncSetupGap::noPassword: return t.sync_gap_no_password();
        case SyncSetupGap::noFolder: return t.sync_gap_no_folder();
        case SyncSetupGap::folderMissing: return t.sync_gap_folder_missing();
        case SyncSetupGap::folderTooLong: return t.sync_gap_folder_too_long(SyncStoreBuilder::kMaxFolderPathChars);
        case SyncSetupGap::folderNotWritable: return t.sync_gap_folder_not_writable();
        case SyncSetupGap::noAppKey: return t.sync_gap_no_app_key();
        case SyncSetupGap::noToken: return t.sync_gap_no_token();
        case SyncSetupGap::unknownProvider: return t.sync_gap_unknown_provider();
    }
    return {};
}

QString SyncStoreBuilder::vaultCollectionUrl(const QString& url) {
    return QUrl(normalizeBaseUrl(url)).resolved(QUrl(kVaultRoot)).toString();
}

SyncStoreBuilder::SyncStoreBuilder(SyncStoreBuilderInputs inputs) : in_(std::move(inputs)) {}

SyncStoreBuilder::~SyncStoreBuilder() {
    *alive_ = false;
    closeStore();
}

QString SyncStoreBuilder::normalizeBaseUrl(const QString& url) {
    QString out = sanitizeFullwidthUrl(url).text;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    out = out.trimmed();
    if (!out.endsWith(QLatin1Char('/'))) out += QLatin1Char('/');
    return out;
}

QString SyncStoreBuilder::urlForLog(const QString& url) {
    QString shown = url.trimmed();
    if (shown.isEmpty()) return QStringLiteral("(empty)");
    // By hand rather than through QUrl, which reads "user:pw@host" as a scheme and a path.
    const qsizetype cut = shown.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) shown.truncate(cut);
    const qsizetype scheme = shown.indexOf(QStringLiteral("://"));
    const qsizetype authority = scheme >= 0 ? scheme + 3 : 0;
    qsizetype authorityEnd = shown.indexOf(QLatin1Char('/'), authority);
    if (authorityEnd < 0) authorityEnd = shown.size();
    const qsizetype at =
        authorityEnd > authority ? shown.lastIndexOf(QLatin1Char('@'), authorityEnd - 1) : qsizetype(-1);
    if (at >= authority) shown.remove(authority, at + 1 - authority);
    return shown.size() > kLoggedUrlChars ? shown.left(kLoggedUrlChars) + QStringLiteral("...") : shown;
}

QString SyncStoreBuilder::deviceId() {
    if (deviceId_) return *deviceId_;
    deviceId_ = in_.deviceId ? in_.deviceId() : Preferences().syncDeviceId();
    return *deviceId_;
}

QCoro::Task<std::optional<QString>> SyncStoreBuilder::secret(QString account) {
    SyncKeychain& keychain = in_.keychain ? *in_.keychain : SyncKeychain::instance();
    co_return co_await keychain.readPassword(account);
}

QCoro::Task<std::shared_ptr<SyncClient>> SyncStoreBuilder::buildSyncClientFromSettings() {
    const AppSettings s = in_.getSettings ? in_.getSettings() : AppSettings();
    const QString provider = s.syncProvider.trimmed();
    gap_ = SyncSetupGap::none;
    std::shared_ptr<SyncClient> built;
    if (provider == QLatin1String("webdav"))
        built = co_await buildWebDav(s);
    else if (provider == QLatin1String("jianguoyun"))
        built = co_await buildPreset(s);
    else if (provider == QLatin1String("dropbox"))
        built = co_await buildDropbox();
    else if (provider == QLatin1String("local_folder"))
        built = buildLocalFolder(s);
    else
        gap_ = SyncSetupGap::unknownProvider;
    co_return built;
}

QCoro::Task<std::shared_ptr<SyncClient>> SyncStoreBuilder::buildWebDav(AppSettings s) {
    const std::weak_ptr<bool> alive = alive_;
    const QString url = trimmed(s.webdavUrl);
    const QString user = trimmed(s.webdavUser);
    const QString account = SyncKeychain::accountKey(url, user);
    const bool skipCert = s.webdavSkipCertVerification;
    const QString pinned = s.webdavPinnedCertSha256;
    const std::optional<QString> stored = co_await secret(account);
    if (gone(alive)) {
        logDropped(QStringLiteral("webdav"));
        co_return {};
    }
    const QString password = stored.value_or(QString());
    log::info(kTag, QStringLiteral("buildClient(webdav): url=%1, user=%2, keyHash=%3, pwdFound=%4")
                        .arg(urlForLog(url), orEmptyMark(user))
                        .arg(qHash(account))
                        .arg(password.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
    gap_ = url.isEmpty()       ? SyncSetupGap::noAddress
           : user.isEmpty()    ? SyncSetupGap::noUser
           : password.isEmpty() ? SyncSetupGap::noPassword
                               : SyncSetupGap::none;
    if (gap_ != SyncSetupGap::none) co_return {};
    co_return co_await buildWebDavAdapter(url, user, password, skipCert, pinned);
}

QCoro::Task<std::shared_ptr<SyncClient>> SyncStoreBuilder::buildPreset(AppSettings s) {
    const std::weak_ptr<bool> alive = alive_;
    const QString user = trimmed(s.jianguoyunUser);
    const std::optional<QString> stored = co_await secret(QStringLiteral("jianguoyun|") + user);
    if (gone(alive)) {
        logDropped(QStringLiteral("jianguoyun"));
        co_return {};
    }
    const QString password = stored.value_or(QString());
    log::info(kTag, QStringLiteral("buildClient(jianguoyun): user=%1, pwdFound=%2")
                        .arg(orEmptyMark(user), password.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
    gap_ = user.isEmpty() ? SyncSetupGap::noUser : password.isEmpty() ? SyncSetupGap::noPassword : SyncSetupGap::none;
    if (gap_ != SyncSetupGap::none) co_return {};
    co_return co_await buildWebDavAdapter(kPresetDavUrl, user, password, false, QString());
}

QCoro::Task<std::shared_ptr<SyncClient>> SyncStoreBuilder::buildWebDavAdapter(QString url, QString user,
                                                                              QString password,
                                                                              bool skipCertVerification,
                                                                              QString pinnedSha256) {
    const std::weak_ptr<bool> alive = alive_;
    const QString base = normalizeBaseUrl(url);
    {
        // The vaults' collection made first; a failure shows up in the first round instead.
        WebDavClient probe(base, user, password, skipCertVerification, pinnedSha256);
        try {
            co_await probe.ensureDir(kVaultRoot.chopped(1));
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("buildClient(webdav): ensuring the vault collection failed (ignored): ") +
                                errorText(e));
        }
        probe.close();
    }
    if (gone(alive)) {
        logDropped(QStringLiteral("webdav"));
        co_return {};
    }
    auto client =
        std::make_shared<WebDavClient>(vaultCollectionUrl(base), user, password, skipCertVerification, pinnedSha256);
    if (webDav_) {
        webDav_->close();
        webDav_.reset();
        if (in_.onWebDavReplaced) in_.onWebDavReplaced();
    }
    webDav_ = client;
    store_ = std::make_shared<WebDavSyncAdapter>(client);
    co_return std::shared_ptr<SyncClient>(store_);
}

QCoro::Task<std::shared_ptr<SyncClient>> SyncStoreBuilder::buildDropbox() {
    const std::weak_ptr<bool> alive = alive_;
    const QString appKey = in_.dropboxAppKey.value_or(DropboxAuth::buildAppKey());
    if (appKey.isEmpty()) {
        log::info(kTag, QStringLiteral("buildClient(dropbox): this build has no app key"));
        gap_ = SyncSetupGap::noAppKey;
        co_return {};
    }
    const std::optional<QString> stored = co_await secret(kDropboxTokenAccount);
    if (gone(alive)) {
        logDropped(QStringLiteral("dropbox"));
        co_return {};
    }
    const QString token = stored.value_or(QString()).trimmed();
    if (token.isEmpty()) {
        log::info(kTag, QStringLiteral("buildClient(dropbox): no refresh token found"));
        gap_ = SyncSetupGap::noToken;
        co_return {};
    }
    try {
        // The first call fetches the access token; a refused refresh token reads as an
        // authentication failure of the first round.
        std::shared_ptr<SyncClient> store = makeDropboxStore(token, appKey, in_.dropboxEndpoints);
        if (!store) co_return {};
        store_ = store;
        co_return store;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("buildClient(dropbox) failed: ") + errorText(e));
        co_return {};
    }
}

std::shared_ptr<SyncClient> SyncStoreBuilder::buildLocalFolder(const AppSettings& s) {
    const QString path = trimmed(s.localFolderPath);
    if (path.isEmpty()) {
        log::info(kTag, QStringLiteral("buildClient(local_folder): path is empty"));
        gap_ = SyncSetupGap::noFolder;
        return nullptr;
    }
    if (!QFileInfo(path).isDir()) {
        log::info(kTag, QStringLiteral("buildClient(local_folder): directory does not exist: ") + path);
        gap_ = SyncSetupGap::folderMissing;
        return nullptr;
    }
    if (path.size() > kMaxFolderPathChars) {
        log::info(kTag, QStringLiteral("buildClient(local_folder): path too long (%1 chars)").arg(path.size()));
        gap_ = SyncSetupGap::folderTooLong;
        return nullptr;
    }
    {
        QFile probe(path + u'/' + kWriteTestFile);
        QString failure;
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("test") != 4 || !probe.flush())
            failure = probe.errorString();
        probe.close();
        if (failure.isEmpty() && !probe.remove()) failure = probe.errorString();
        if (!failure.isEmpty()) {
            QFile::remove(probe.fileName());
            log::info(kTag, QStringLiteral("buildClient(local_folder): directory not writable: ") + failure);
            gap_ = SyncSetupGap::folderNotWritable;
            return nullptr;
        }
    }
    try {
        ensureSentinelFile(path);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("buildClient(local_folder): directory not writable: ") + errorText(e));
        gap_ = SyncSetupGap::folderNotWritable;
        return nullptr;
    }
    store_ = std::make_shared<LocalFolderSyncAdapter>(path);
    return store_;
}

void SyncStoreBuilder::ensureSentinelFile(const QString& folder) {
    const QString file = folder + u'/' + kSentinelFile;
    if (fileio::entryExists(file)) return;
    json::Object o;
    o["formatVersion"] = 1;
    o["app"] = "SkerrowNotes";
    const QString now = nowText();
    o["createdAt"] = json::str(now);
    o["lastAccessDeviceId"] = json::str(deviceId());
    o["lastAccessAt"] = json::str(now);
    o["vaults"] = json::Object();
    fileio::writeAtomicSync(file, json::writeUtf8(o));
}

void SyncStoreBuilder::updateSentinelRegistry(const QString& folder, const QString& vaultId, const QString& displayName,
                                              bool isEncrypted) {
    const QString file = folder + u'/' + kSentinelFile;
    json::Object o;
    try {
        if (const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(file)) {
            json::Value v = json::parseUtf8(*bytes);
            if (v.is_object()) o = std::move(v.get_object());
        }
    } catch (const std::exception&) {
        o = json::Object();  // unreadable or not JSON: started afresh, as the folder's own file
    }
    json::Object vaults;
    if (json::Value* v = o.if_contains("vaults")) {
        if (!v->is_object()) throw TypeError(QStringLiteral("\"vaults\" in %1 is not an object").arg(kSentinelFile));
        vaults = v->get_object();
    }
    json::Object entry;
    entry["displayName"] = json::str(displayName);
    entry["isEncrypted"] = isEncrypted;
    entry["lastSyncAt"] = json::str(nowText());
    vaults[vaultId.toStdString()] = std::move(entry);
    o["formatVersion"] = 1;
    o["app"] = "SkerrowNotes";
    o["lastAccessDeviceId"] = json::str(deviceId());
    o["lastAccessAt"] = json::str(nowText());
    o["vaults"] = std::move(vaults);
    fileio::writeAtomicSync(file, json::writeUtf8(o));
}

QCoro::Task<std::shared_ptr<WebDavClient>> SyncStoreBuilder::buildRegistryClient() {
    const std::weak_ptr<bool> alive = alive_;
    const AppSettings s = in_.getSettings ? in_.getSettings() : AppSettings();
    const QString provider = s.syncProvider.trimmed();
    QString url, user, account;
    if (provider == QLatin1String("webdav")) {
        url = trimmed(s.webdavUrl);
        user = trimmed(s.webdavUser);
        account = SyncKeychain::accountKey(url, user);
    } else if (provider == QLatin1String("jianguoyun")) {
        url = kPresetDavUrl;
        user = trimmed(s.jianguoyunUser);
        account = QStringLiteral("jianguoyun|") + user;
    } else {
        co_return {};
    }
    const bool skipCert = s.webdavSkipCertVerification;
    const QString pinned = provider == QLatin1String("webdav") ? s.webdavPinnedCertSha256 : QString();
    const std::optional<QString> stored = co_await secret(account);
    if (gone(alive)) co_return {};
    const QString password = stored.value_or(QString());
    if (url.isEmpty() || user.isEmpty() || password.isEmpty()) co_return {};
    co_return std::make_shared<WebDavClient>(vaultCollectionUrl(url), user, password, skipCert, pinned);
}

QCoro::Task<void> SyncStoreBuilder::registerVaultInCloud(QString displayName,
                                                         std::optional<QDateTime> displayNameUpdatedAt, QString vaultId,
                                                         bool isEncrypted) {
    const std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<WebDavClient> client = co_await buildRegistryClient();
    if (!client) co_return;
    // Nothing goes to the registry for a controller that went; once begun, the writes use only
    // this frame and run to their end, so a registration is never left half made.
    if (gone(alive)) {
        client->close();
        co_return;
    }
    std::exception_ptr failure;
    try {
        CloudRegistry registry(*client);
        const QString device = deviceId();
        const QString deviceName = DeviceInfo::generateDeviceName();
        const std::optional<VaultMetadata> listed = co_await registry.getVault(vaultId);
        if (!listed) {
            VaultMetadata v;
            v.vaultId = vaultId;
            v.displayName = displayName;
            v.createdAt = Clock::current().now();
            v.lastSyncAt = v.createdAt;
            v.lastSyncDeviceId = device;
            v.lastSyncDeviceName = deviceName;
            v.isEncrypted = isEncrypted;
            v.displayNameUpdatedAt = displayNameUpdatedAt;
            co_await registry.registerVault(std::move(v));
        } else {
            co_await registry.updateVaultSyncInfo(vaultId, device, deviceName, displayName, displayNameUpdatedAt);
        }
        co_await registry.registerDevice(device);
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<CloudDisplayName>> SyncStoreBuilder::pullCloudDisplayName(QString vaultId) {
    std::shared_ptr<WebDavClient> client;
    std::optional<CloudDisplayName> out;
    try {
        client = co_await buildRegistryClient();
        if (!client) co_return std::nullopt;
        CloudRegistry registry(*client);
        if (const std::optional<VaultMetadata> v = co_await registry.getVault(vaultId))
            out = CloudDisplayName{v->displayName, v->displayNameUpdatedAt};
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("pulling the cloud display name"), e);
        out.reset();
    }
    if (client) client->close();
    co_return out;
}

void SyncStoreBuilder::closeStore() {
    if (webDav_) {
        try {
            webDav_->close();
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("closing the WebDAV client"), e);
        }
    }
    webDav_.reset();
    store_.reset();
}

}  // namespace skerrow
