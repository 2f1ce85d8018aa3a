#pragma once

// The home page's side of the settings centre: opens it over the page while a vault is open
// (else the "Please open a vault first" hint), hands it the page's flows, and applies each
// change to the settings as they are at that moment and to every service that reads them.

#include "config/app_settings_patch.h"
#include "core/migration/migration_report.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class HomePage;
class NotesApp;
class SettingsDialog;

class SKERROW_APP_API SettingsOwner {
public:
    SettingsOwner(NotesApp& app, HomePage& page);
    ~SettingsOwner();

    // Opens the dialog at a section ("backup", "sync", ...; none or unknown: security).
    // Completes when it has closed. A second call while it is open only shows that section.
    QCoro::Task<void> open(std::optional<QString> initialSection = std::nullopt);
    SettingsDialog* dialog() const;
    // One change from the dialog: applied to the current settings, saved, and followed by the
    // services (notification scheduler, storage log; the rest read the settings as they run).
    void applyPatch(const AppSettingsPatch& patch);

private:
    QCoro::Task<bool> setupRecoveryKey();
    QCoro::Task<void> testWebDav(QString url, QString user, QString password);
    QCoro::Task<MigrationReport> migrate(bool dryRun, std::function<void(int, int, QString)> progress);

    NotesApp& app_;
    HomePage& page_;
    QPointer<SettingsDialog> dialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
