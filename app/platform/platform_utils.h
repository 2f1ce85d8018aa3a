#pragma once

// Links opened outside the application and the folders of the default vault.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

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
