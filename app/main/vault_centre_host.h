#pragma once

// The home page's side of the vault centre: it opens the panel over the page for the open
// vault, feeds it the vault's values (again on every sync status change) and answers its
// actions with the vault's services — backups, packages, imports, repairs, the trash, the
// unlock mode — and the page's own flows (password change, vault switcher, rename).

#include "ui/vault_centre/maintenance_center_panel.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class HomePage;
class ModalOverlay;

class SKERROW_APP_API VaultCentreHost {
public:
    explicit VaultCentreHost(HomePage& page);
    ~VaultCentreHost();

    // Opens the vault centre at a section ("security", "data", "repair", "sync", "trash"; any
    // other name: security); without an open vault, the "Please open a vault first" hint.
    // Completes when it closes.
    QCoro::Task<void> open(QString initialSection = {});
    void close();
    vault_centre::MaintenanceCenterPanel* panel() const { return panel_; }
    vault_centre::Values currentValues() const;

    // The actions, reachable without the panel as well.
    QCoro::Task<vault_centre::RestoreOutcome> importWholeVaultPackage();
    QCoro::Task<void> importNotesPackage();
    // The import command: picked files (paths given: no picker) become notes.
    QCoro::Task<void> importDocuments(QStringList paths = {});
    QCoro::Task<void> cleanOrphans();
    QCoro::Task<bool> changeUnlockMode(QString mode);
    QCoro::Task<QString> backupNow();
    // Quarantine of a scan's problem files, after a backup (or the user's word to go on without).
    QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport report);
    // The sync section's quick set-up: the account is tried (the server's "FernVaults" folder
    // made sure of), then kept in the settings and the credential store, and the vault syncs.
    // Fails with the server's answer, changing nothing.
    QCoro::Task<void> testAndConnect(QString url, QString user, QString password);
    // The trashed note's plain text; a note with its own password asks for it (none: not given).
    QCoro::Task<std::optional<QString>> previewTrashedNote(QString id);

private:
    vault_centre::Actions actions();
    // "back up first" before a repair: true to go on (backed up, or the user goes on without).
    QCoro::Task<bool> backUpFirst();
    void refresh();

    HomePage& page_;
    QPointer<ModalOverlay> overlay_;
    QPointer<vault_centre::MaintenanceCenterPanel> panel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
