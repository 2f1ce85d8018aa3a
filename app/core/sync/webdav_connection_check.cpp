#include "core/sync/webdav_connection_check.h"

#include "core/sync/cloud_registry.h"
#include "core/sync/sync_client_builders.h"
#include "core/sync/webdav_client.h"
#include "utils/errors.h"

#include <QUrl>

namespace skerrow {

QCoro::Task<void> checkWebDavConnection(QString url, QString user, QString password, bool skipCertVerification,
                                        QString pinnedSha256Hex) {
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    {
        WebDavClient server(url, user, password, skipCertVerification, pinnedSha256Hex);
        try {
            QCoro::Task<void> made = server.ensureDir(SyncStoreBuilder::kVaultRoot.chopped(1));
            co_await std::move(made);
        } catch (const std::exception&) {
            // A server that refuses the folder may still serve it: the read below answers.
        }
    }
    const QUrl base(url);
    if (!base.isValid() || base.host().isEmpty())
        throw IoError(ErrorCode::invalidArgument, QStringLiteral("not a server address: ") + url);
    WebDavClient vaults(base.resolved(QUrl(SyncStoreBuilder::kVaultRoot)).toString(), user, password,
                        skipCertVerification, pinnedSha256Hex);
    // Strict where the registry's own listing forgives: only a missing file reads as no vaults.
    QCoro::Task<TextWithEtag> read = vaults.readTextWithEtag(CloudRegistry::registryPath());
    const TextWithEtag registry = co_await std::move(read);
    Q_UNUSED(registry);
}

}  // namespace skerrow
