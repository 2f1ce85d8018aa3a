#pragma once

// Links opened outside the application and the folders of the default vault.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The link as a URL when it may be opened outside the application: it parses and
// its scheme is http, https or mailto. Other schemes (file, javascript, custom
// handlers) are refused, so that a note cannot start programs through a link.
std::optional<QUrl> launchableUrl(const QString& text);

using UrlOpener = std::function<bool(const QUrl&)>;
// The system's handler (the browser, the mail program).
bool openUrlInSystem(const QUrl& url);
// Opens an accepted link with opener; a refused or failed link is logged, never raised.
// True when the link was handed over.
bool safeLaunchUrl(const QString& text, const UrlOpener& opener = openUrlInSystem);

// Where a link written in a note leads. Web and mail links open directly; a local file
// only after the user confirmed its path; attachments go to the note's own opener; the
// rest (unknown schemes, programs, desktop launchers, hosts of "file:") is refused.
enum class LinkTargetKind { web, localFile, attachment, refused };
struct LinkTarget {
    LinkTargetKind kind = LinkTargetKind::refused;
    QUrl url;              // web and localFile
    QString localPath;     // localFile
    QString attachment;    // attachment: "att://" and the encoded resource id
    QString scheme;        // as written, lower case
};
LinkTarget classifyLinkTarget(const QString& text);
// A file that would run something when the desktop opens it: programs, scripts,
// installers, launchers (".desktop") and anything with the executable bit.
bool isLaunchableProgram(const QString& path);
// The one form of an attachment link that a note's attachment opener gets: "att://" and the
// encoded id, from "att://", "attachment://" or "qv://asset/" in any case of the scheme;
// nothing for any other text.
std::optional<QString> attachmentLinkOf(const QString& text);

enum class LinkLaunchResult { opened, attachment, declined, refused, failed };
struct LinkLaunchHooks {
    UrlOpener opener = openUrlInSystem;
    // Asks the user whether to open this local file; none: local files are refused.
    std::function<QCoro::Task<bool>(QString path)> confirmLocalFile;
    // Told that a link was refused (the caller shows the user why).
    std::function<void()> refused;
    // Opens an attachment of the note by its "att://" link; none: refused.
    std::function<QCoro::Task<void>(QString attachmentLink)> openAttachment;
};
// The one opener of links clicked in notes: classifies the text, asks, refuses or opens.
QCoro::Task<LinkLaunchResult> safeLaunchUrl(QString text, LinkLaunchHooks hooks);

// Whether the process runs in a macOS application sandbox: never here.
bool isMacSandbox();
// $HOME (or "/Users/unknown") followed by "/Documents".
QString realUserDocumentsPath();

// The parent folder of new vaults, "FernVaults" in the documents folder (created).
QString defaultVaultsRoot();
// "MyNotes" inside it (not created).
QString defaultVaultPath();
// Writes ".sync/vault.label" ("My Notes") when the vault has none; an existing
// label is kept and failures are logged only.
void ensureVaultLabel(const QString& vaultPath);
// Shows an existing folder in the desktop's file manager; nothing for a missing one.
bool openInFileExplorer(const QString& folder, const UrlOpener& opener = openUrlInSystem);
// The running system as the release feed and diagnostics name it: "windows", "macos" or "linux".
QString platformKey();

}  // namespace skerrow
