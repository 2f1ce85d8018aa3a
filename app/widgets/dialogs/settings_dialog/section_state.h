#pragma once

// What two sections keep while the settings dialog is open, each with the reading that fills
// it: the sync account's stored-password flag (read from the credential store) and the vault's
// migration status. The dialog owns one of each; they show through its rebuild.

#include "core/migration/migration_service.h"
#include "utils/app_api.h"

#include <QString>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SettingsDialog;

// The sync section's state: whether a password is stored for the current account, the typed
// password (never in the settings; wiped once saved and when the dialog goes), whether it
// shows, and whether a connection test runs.
class SKERROW_APP_API SyncSectionState {
public:
    explicit SyncSectionState(SettingsDialog& dialog) : dialog_(dialog) {}
    ~SyncSectionState();
    SyncSectionState(const SyncSectionState&) = delete;
    SyncSectionState& operator=(const SyncSectionState&) = delete;

    // Recomputes whether a password is stored for the account the dialog's settings name now;
    // only the latest of several in flight counts.
    QCoro::Task<void> refreshPasswordFlag();

    bool passwordSaved = false;
    bool obscure = true;
    bool testing = false;
    QString typed;
    // Why the last Save stored nothing (what is missing); cleared by the next edit.
    QString saveProblem;
    // The last connection test's message and whether it passed (none: no test shown).
    std::optional<std::pair<QString, bool>> result;

private:
    SettingsDialog& dialog_;
    quint64 generation_ = 0;  // the latest refresh of passwordSaved
};

// The extensions section's migration state: the vault's counts and a pass's progress.
class SKERROW_APP_API MigrationSectionState {
public:
    explicit MigrationSectionState(SettingsDialog& dialog) : dialog_(dialog) {}
    MigrationSectionState(const MigrationSectionState&) = delete;
    MigrationSectionState& operator=(const MigrationSectionState&) = delete;

    // The counts read again; a failed read keeps those shown.
    QCoro::Task<void> refreshStatus();

    std::optional<MigrationStatus> status;
    bool running = false;
    int current = 0;
    int total = 0;
    QString title;

private:
    SettingsDialog& dialog_;
};

}  // namespace skerrow
