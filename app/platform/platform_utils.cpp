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

bool isLaunchableProgram(const QString& path) {
    static const QStringList programSuffixes = {
        QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
        QStringLiteral("cmd"), QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("scr"),
        QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("lnk"), QStringLiteral("url"),
        QStringLiteral("ps1"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"),
        QStringLiteral("jar"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"), QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("appimage"),
        QStringLiteral("app"), QStringLiteral("command"), QStringLiteral("tool"), QStringLiteral("pkg"),
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("py"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("elf"), QStringLiteral("out"), QStringLiteral("so"),
        QStringLiteral("dll"), QStringLiteral("reg"), QStringLiteral("inf"), QStringLiteral("apk"),
        QStringLiteral("workflow"), QStringLiteral("scpt"), QStringLiteral("service"), QStringLiteral("lua")};
    // The link's own name and, for a symbolic link, what it points at.
    QStringList names{path};
    const QFileInfo info(path);
    if (info.isSymLink()) names << info.symLinkTarget();
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty()) names << canonical;
    for (const QString& name : names) {
        const QFileInfo f(name);
        // The last suffix decides, in any case: "report.pdf.EXE" runs, "x.desktop.txt" is text.
        if (programSuffixes.contains(f.suffix().toLower())) return true;
        if (f.exists() && f.isFile() && f.isExecutable()) return true;
    }
    return false;
}

std::optional<QString> attachmentLinkOf(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon <= 0 || t.mid(colon, 3) != QLatin1String("://")) return std::nullopt;
    const QString scheme = t.left(colon).toLower();
    QString rest = t.mid(colon + 3);
    if (scheme == QLatin1String("qv")) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0 || rest.left(slash).toLower() != QLatin1String("asset")) return std::nullopt;
        rest = rest.mid(slash + 1);
    } else if (scheme != QLatin1String("att") && scheme != QLatin1String("attachment")) {
        return std::nullopt;
    }
    if (rest.isEmpty()) return std::nullopt;
    return QStringLiteral("att://") + rest;
}

LinkTarget classifyLinkTarget(const QString& text) {
    LinkTarget t;
    const QString trimmed = text.trimmed();
    if (const auto attachment = attachmentLinkOf(trimmed)) {
        t.kind = LinkTargetKind::attachment;
        t.attachment = *attachment;
        t.scheme = trimmed.section(QLatin1Char(':'), 0, 0).toLower();
        return t;
    }
    const QUrl url(trimmed, QUrl::TolerantMode);
    t.scheme = url.scheme().toLower();
    if (!url.isValid() || t.scheme.isEmpty()) return t;
    if (const auto web = launchableUrl(trimmed)) {
        t.kind = LinkTargetKind::web;
        t.url = *web;
        return t;
    }
    if (t.scheme != QLatin1String("file")) return t;
    // Only files of this computer: a host would reach a share over the network.
    const QString host = url.host().toLower();
    if (!host.isEmpty() && host != QLatin1String("localhost")) return t;
    const QString path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || url.hasQuery() || url.hasFragment()) return t;
    const QString clean = QDir::cleanPath(path);
    if (isLaunchableProgram(clean)) return t;
    t.kind = LinkTargetKind::localFile;
    t.localPath = clean;
    t.url = QUrl::fromLocalFile(clean);
    return t;
}

QCoro::Task<LinkLaunchResult> safeLaunchUrl(QString text, LinkLaunchHooks hooks) {
    const LinkTarget target = classifyLinkTarget(text);
    auto refuse = [&](const QString& why) {
        log::info(QStringLiteral("Link"), QStringLiteral("refused a link (%1): %2").arg(why, target.scheme));
        if (hooks.refused) hooks.refused();
        return LinkLaunchResult::refused;
    };
    switch (target.kind) {
    case LinkTargetKind::refused:
        co_return refuse(QStringLiteral("scheme or file kind not allowed"));
    case LinkTargetKind::attachment:
        if (!hooks.openAttachment) co_return refuse(QStringLiteral("no attachment opener"));
        try {
            co_await hooks.openAttachment(target.attachment);
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Asset"), QStringLiteral("onOpenAttachment failed: ") + QString::fromUtf8(e.what()));
            co_return LinkLaunchResult::failed;
        }
        co_return LinkLaunchResult::attachment;
    case LinkTargetKind::localFile: {
        if (!hooks.confirmLocalFile) co_return refuse(QStringLiteral("local files need a confirmation"));
        const QString path = target.localPath;
        if (!co_await hooks.confirmLocalFile(path)) co_return LinkLaunchResult::declined;
        // Checked again after the question: the file may have changed meanwhile.
        if (isLaunchableProgram(path)) co_return refuse(QStringLiteral("became a program"));
        break;
    }
    case LinkTargetKind::web:
        break;
    }
    if (hooks.opener && hooks.opener(target.url)) co_return LinkLaunchResult::opened;
    log::info(QStringLiteral("Link"), QStringLiteral("no application opened %1").arg(target.url.toString()));
    co_return LinkLaunchResult::failed;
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
