#include "main/cloud_vault_link.h"

#include "config/app_settings.h"
#include "config/s.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/sync_client.h"
#include "core/sync/sync_client_builders.h"
#include "core/sync/sync_crypto.h"
#include "core/sync/sync_keychain.h"
#include "core/sync/vault_identity.h"
#include "core/sync/vault_meta_sync.h"
#include "core/sync/vault_sync_config.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"
#include "core/unlock_throttle.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("CloudSync");

// Files the systems leave in any folder: a folder holding only these counts as empty.
const QSet<QString>& markerFiles() {
    static const QSet<QString> names{QStringLiteral(".DS_Store"), QStringLiteral("Thumbs.db"),
                                     QStringLiteral("desktop.ini"), QStringLiteral(".localized")};
    return names;
}

QString join(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

}  // namespace

std::shared_ptr<SyncClient> CloudVaultLink::storeFor(const CloudSyncWizardResult& r) {
    if (r.provider == CloudSyncWizardModel::kLocalFolder)
        return std::make_shared<LocalFolderSyncAdapter>(r.externalFolder);
    QString base = (r.provider == QStringLiteral("jianguoyun") ? SyncStoreBuilder::kPresetDavUrl : r.url).trimmed();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QString root = QUrl(base).resolved(QUrl(SyncStoreBuilder::kVaultRoot)).toString();
    auto client = std::make_shared<WebDavClient>(root, r.username, r.password, r.skipCertVerification,
                                                 r.skipCertVerification ? r.pinnedSha256 : QString());
    return std::make_shared<WebDavSyncAdapter>(std::move(client));
}

QString CloudVaultLink::accountFor(const CloudSyncWizardResult& r) {
    if (r.provider == CloudSyncWizardModel::kLocalFolder) return {};
    if (r.provider == QStringLiteral("jianguoyun")) return QStringLiteral("jianguoyun|") + r.username.trimmed();
    return SyncKeychain::accountKey(r.url.trimmed(), r.username.trimmed());
}

CloudVaultLink::Folder CloudVaultLink::prepareFolder(const QString& path) {
    Folder f;
    f.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(f.path);
    if (info.exists() && !info.isDir())
        throw IoError(ErrorCode::io, QDir::toNativeSeparators(f.path) + QStringLiteral(" is a file"));
    if (!info.exists()) {
        // The folders about to be made, outermost first: removed again, innermost first.
        QStringList missing;
        for (QString p = f.path; !p.isEmpty() && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
            missing.prepend(p);
            if (QFileInfo(p).path() == p) break;
        }
        if (!QDir().mkpath(f.path))
            throw IoError(ErrorCode::io, QStringLiteral("cannot create ") + QDir::toNativeSeparators(f.path));
        f.made = missing;
        f.fresh = true;
        return f;
    }
    QDir dir(f.path);
    if (!dir.isReadable())
        throw IoError(ErrorCode::io, QStringLiteral("cannot list ") + QDir::toNativeSeparators(f.path));
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    f.fresh = std::all_of(entries.begin(), entries.end(), [](const QString& e) { return markerFiles().contains(e); });
    return f;
}

void CloudVaultLink::cleanUp(const Folder& folder, bool fetchedKeyFile) {
    try {
        if (folder.fresh) {
            for (const char* file : {"mk.json", "index.json.enc", "resource_registry_v1.json"})
                QFile::remove(join(folder.path, QString::fromLatin1(file)));
            for (const char* sub : {"notes", ".trash", ".keyguard", ".sync"}) {
                const QString p = join(folder.path, QString::fromLatin1(sub));
                if (QFileInfo::exists(p) && !QDir(p).removeRecursively())
                    log::info(kTag, QStringLiteral("cleanup ") + p + QStringLiteral(" failed"));
            }
        } else {
            log::info(kTag, QStringLiteral("localDir was not empty before wizard, skip cleanup"));
            // The one file the link put into a folder of the user's own.
            if (fetchedKeyFile) QFile::remove(join(folder.path, QStringLiteral("mk.json")));
        }
        // A folder the link made goes again once nothing is left in it (rmdir refuses otherwise).
        for (auto it = folder.made.crbegin(); it != folder.made.crend(); ++it) QDir().rmdir(*it);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("_cleanupWizardArtifacts error: ") + errorText(e));
    }
}

QCoro::Task<std::optional<QString>> CloudVaultLink::checkPassword(std::shared_ptr<SyncClient> store,
                                                                  std::shared_ptr<const SyncCrypto> crypto,
                                                                  QString vaultId, QString mkJsonText,
                                                                  QString password) {
    QCoro::Task<CloudPasswordCheck> checking =
        checkCloudVaultPassword(std::move(store), std::move(crypto), vaultId, mkJsonText, password);
    const CloudPasswordCheck checked = co_await std::move(checking);
    // Texts are looked up after the wait: a settings change while the link waits replaces them.
    switch (checked.verdict) {
        case CloudPasswordCheck::opens:
            co_return std::nullopt;
        case CloudPasswordCheck::wrong:
            co_return S::current().link_wrong_password();
        case CloudPasswordCheck::unchecked:
            break;
    }
    co_return S::current().link_check_failed(checked.failure);
}

QCoro::Task<CloudVaultLink::Outcome> CloudVaultLink::run(Host host, CloudSyncWizardResult r) {
    const QString name = r.vault.displayName;
    const QString vaultId = r.vault.vaultId;

    // 1. The account.
    {
        AppSettingsPatch patch;
        if (r.provider == CloudSyncWizardModel::kLocalFolder) {
            patch.syncProvider = QStringLiteral("local_folder");
            patch.localFolderPath = r.externalFolder;
        } else if (r.provider == QStringLiteral("jianguoyun")) {
            patch.syncProvider = QStringLiteral("jianguoyun");
            patch.jianguoyunUser = r.username.trimmed();
        } else {
            patch.syncProvider = QStringLiteral("webdav");
            patch.webdavUrl = r.url.trimmed();
            patch.webdavUser = r.username.trimmed();
            patch.webdavSkipCertVerification = r.skipCertVerification;
            patch.webdavPinnedCertSha256 = r.skipCertVerification ? r.pinnedSha256 : QString();
        }
        host.saveSettings(host.settings().copyWith(patch));
    }
    if (!r.password.isEmpty() && !accountFor(r).isEmpty()) {
        SyncKeychain& keychain = host.keychain ? *host.keychain : SyncKeychain::instance();
        // Without its password the vault's sync could never start: say so before anything is written.
        std::optional<QString> refused;
        try {
            QCoro::Task<void> saved = keychain.savePassword(accountFor(r), r.password);
            co_await std::move(saved);
        } catch (const std::exception& e) {
            refused = errorText(e);
        }
        if (refused) {
            host.snack(S::current().link_password_not_saved(*refused), 5000);
            co_return Outcome::passwordNotSaved;
        }
    }

    // 2. The folder.
    Folder folder;
    try {
        folder = prepareFolder(r.localPath);
    } catch (const std::exception& e) {
        host.snack(S::current().link_create_dir_failed(errorText(e)), 3000);
        co_return Outcome::folderFailed;
    }
    const QString path = folder.path;

    // 3. The key file, fetched only when the folder has none.
    std::shared_ptr<SyncClient> store = host.store ? host.store(r) : storeFor(r);
    const QString mkPath = join(path, QStringLiteral("mk.json"));
    bool fetched = false;
    bool haveKeyFile = QFileInfo(mkPath).isFile();
    if (!haveKeyFile) {
        try {
            QCoro::Task<void> download = store->downloadFile(vaultId, QStringLiteral("mk.json"), mkPath);
            co_await std::move(download);
            fetched = haveKeyFile = QFileInfo(mkPath).isFile();
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("pre-download mk.json failed: ") + errorText(e));
        }
    }
    if (!haveKeyFile && r.vault.isEncrypted) {
        store.reset();
        cleanUp(folder, fetched);
        host.snack(S::current().link_key_file_missing(), 5000);
        co_return Outcome::keyFileMissing;
    }

    // 4. The vault password, checked against the cloud before anything else is written.
    std::optional<QString> typed;
    if (r.vault.isEncrypted && haveKeyFile) {
        QString mkJson;
        try {
            mkJson = QString::fromUtf8(fileio::readAll(mkPath));
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("read mk.json: ") + errorText(e));
        }
        DialogService::Unlock request;
        request.vaultName = name;
        request.throttle = UnlockThrottle::instance().getState(path);
        request.cooldownSeconds = int((request.throttle->remainingMs + 999) / 1000);
        std::shared_ptr<const SyncCrypto> crypto = host.crypto;
        request.validator = ownedCoroutine([store, crypto, vaultId, mkJson,
                             path](QString password) -> QCoro::Task<std::optional<QString>> {
            UnlockThrottle& throttle = UnlockThrottle::instance();
            if (const ThrottleState now = throttle.getState(path); now.mustWait())
                co_return localizedCount((now.remainingMs + 999) / 1000,
                                         QStringLiteral("Too many attempts. Please wait %1 second."),
                                         QStringLiteral("Too many attempts. Please wait %1 seconds."),
                                         QStringLiteral("尝试次数过多，请等待 %1 秒。"))
                    .arg((now.remainingMs + 999) / 1000);
            QCoro::Task<std::optional<QString>> checked = checkPassword(store, crypto, vaultId, mkJson, password);
            const std::optional<QString> refused = co_await std::move(checked);
            if (!refused) {
                throttle.recordSuccess(path);
            } else if (*refused == S::current().link_wrong_password()) {
                // Only a refused password counts; a server that could not be reached does not.
                throttle.recordFail(path);
            }
            co_return refused;
        });
        QCoro::Task<DialogService::UnlockAnswer> asked = host.askPassword(std::move(request));
        const DialogService::UnlockAnswer answer = co_await std::move(asked);
        if (!answer.password || answer.password->isEmpty()) {
            store.reset();
            cleanUp(folder, fetched);
            DialogService::Notice notice{S::current().link_cancelled_title(), S::current().link_cancelled_text(), {}};
            QCoro::Task<void> told = host.inform(std::move(notice));
            co_await std::move(told);
            co_return Outcome::cancelled;
        }
        typed = *answer.password;
    }
    store.reset();

    // 5. Identity and configuration.
    try {
        writeVaultLabel(path, name);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("write vault.label: ") + errorText(e));
    }
    try {
        fileio::ensureDir(join(path, QStringLiteral(".sync")));
        fileio::writeAtomicSync(join(path, QStringLiteral(".sync/active_vault_id")), vaultId.toUtf8());
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("write active_vault_id: ") + errorText(e));
    }
    bool configured = true;
    try {
        const VaultSyncConfig config(true, VaultSyncConfig::kFirstIntervalSeconds, std::nullopt, QStringLiteral("keep_both"), false);
        QCoro::Task<void> saved = config.save(path);
        co_await std::move(saved);
    } catch (const std::exception& e) {
        configured = false;
        log::info(kTag, QStringLiteral("write sync_config.json: ") + errorText(e));
    }

    // 6. The opening, with the typed password handed over.
    if (typed && host.handOver) host.handOver(path, *typed);
    bool opened = false;
    if (configured) {
        try {
            QCoro::Task<bool> opening = host.open(path);
            opened = co_await std::move(opening);
        } catch (const std::exception& e) {
            // Told as a failed opening below; the folder is cleaned up all the same.
            log::info(kTag, QStringLiteral("open failed: ") + errorText(e));
        }
    }
    if (!opened) {
        if (host.forgetHandOver) host.forgetHandOver();
        cleanUp(folder, fetched);
        DialogService::Notice notice{S::current().link_open_failed_title(), S::current().link_open_failed_text(), {}};
        QCoro::Task<void> told = host.inform(std::move(notice));
        co_await std::move(told);
        co_return Outcome::openFailed;
    }
    host.snack(S::current().wizard_sync_to_local(name), 3000);
    co_return Outcome::linked;
}

}  // namespace skerrow
