#pragma once

// The sticker library's part in each vault opening: the library's cached list and pictures and
// the painters' pictures belong to the vault before, so they are forgotten; a vault that still
// holds an older library of its own (".my_library_index.json", not yet migrated) has it copied
// into this machine's library in the background. Only such a vault starts the library (a
// keyring write can prompt the user).

#include "core/sticker/recent_usage_service.h"
#include "main/vault_services.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>

namespace skerrow {

class MaterialLibraryService;
class UserStickerImages;
class DecorationSuggester;
class ImageStickerGenerator;
struct MaterialLibraryMigrationResult;
struct StickerPanelServices;

class SKERROW_APP_API StickerStep final : public VaultServiceStep {
public:
    // The process's library and pictures.
    StickerStep();
    StickerStep(MaterialLibraryService& library, UserStickerImages& images);
    ~StickerStep() override;

    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;

    // Whether the vault's folder lacks the marker of the one-time migration of its older library.
    static bool needsMigration(const QString& vaultFolder);
    // Migrations started by this step, and those that have ended.
    int migrationsStarted() const { return started_; }
    int migrationsEnded() const { return ended_; }
    // The open vault's recent sticker use, bound at each opening.
    RecentUsageService& recentUsage() { return recent_; }
    // What this window's sticker panels reach, for the panes it hands them to; emptied when
    // the step goes (a panel still open then shows what needs no service).
    std::shared_ptr<const StickerPanelServices> panelServices() const { return services_; }

private:
    QCoro::Task<void> migrate(std::weak_ptr<VaultSession> weakSession, QString vaultFolder);

    MaterialLibraryService& library_;
    UserStickerImages& images_;
    RecentUsageService recent_;
    std::unique_ptr<DecorationSuggester> suggester_;
    std::unique_ptr<ImageStickerGenerator> generator_;
    std::shared_ptr<StickerPanelServices> services_;
    int started_ = 0;
    int ended_ = 0;
};

}  // namespace skerrow
