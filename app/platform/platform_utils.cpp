#include "platform/platform_utils.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <QProcess>
#endif

namespace skerrow {

std::optional<QUrl> launchableUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return std::nullopt;
    if (scheme != QLatin1String("mailto") && url.host().isEmpty()) return std::nullopt;
    return url;
}

bool openUrlInSystem(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool safeLaunchUrl(const QString& text, const UrlOpener& opener) {
    const auto url = launchableUrl(text);
    if (!url) {
        log::info(QStringLiteral("launchUrl"), QStringLiteral("refused a link that is not http, https or mailto"));
        return false;
    }
    if (opener(*url)) return true;
    log::info(QStringLiteral("launchUrl"), QStringLiteral("launchUrl error (%1): no application opened it").arg(text));
    return false;
}

bool isMacSandbox() { return false; }

QString realUserDocumentsPath() {
    const QByteArray home = qgetenv("HOME");
    return (home.isEmpty() ? QStringLiteral("/Users/unknown") : QString::fromLocal8Bit(home)) +
           QStringLiteral("/Documents");
}

QString defaultVaultsRoot() {
    if (isMacSandbox()) return realUserDocumentsPath() + QStringLiteral("/FernVaults");
    const QString root =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/FernVaults");
    fileio::ensureDir(root);
    return root;
}

QString defaultVaultPath() { return defaultVaultsRoot() + QStringLiteral("/MyNotes"); }

void ensureVaultLabel(const QString& vaultPath) {
    const QString folder = vaultPath + QStringLiteral("/.sync");
    const QString label = folder + QStringLiteral("/vault.label");
    try {
        fileio::ensureDir(folder);
        if (QFileInfo::exists(label)) return;
        fileio::writeAtomicSync(label, QByteArrayLiteral("My Notes"));
    } catch (const AppError& e) {
        log::info(QStringLiteral("main"), QStringLiteral("vault label not written: ") + e.message());
    }
}

bool openInFileExplorer(const QString& folder, const UrlOpener& opener) {
    if (!QFileInfo(folder).isDir()) return false;
#if defined(Q_OS_WIN)
    (void)opener;  // the file manager is the "explorer" program itself
    return QProcess::startDetached(QStringLiteral("explorer"), {QDir::toNativeSeparators(folder)});
#else
    return opener(QUrl::fromLocalFile(QDir(folder).absolutePath()));
#endif
}

QString platformKey() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

}  // namespace skerrow
