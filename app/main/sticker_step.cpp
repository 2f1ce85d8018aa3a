#include "main/sticker_step.h"

#include "config/settings_service.h"
#include "core/ai/ai_service.h"
#include "core/ai/decoration/decoration_suggester.h"
#include "core/ai/decoration/image_sticker_generator.h"
#include "core/sticker/material_library_backup.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "widgets/sticker_panel_services.h"
#include "utils/log.h"

#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("StickerStep");

// The vault's blob under the key while its session is open; nothing once it has gone.
QCoro::Task<std::optional<QByteArray>> readLegacyBlob(std::weak_ptr<VaultSession> weakSession, QString key) {
    const std::shared_ptr<VaultSession> session = weakSession.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    co_return session->store().readVaultBlob(key);
}

bool stickerBackupHintDismissed() {
    try {
        return SettingsService::instance().readApp().materialLibraryBackupHintDismissed;
    } catch (const std::exception& e) {
        log::info(QStringLiteral("MaterialLibrarySection"), QStringLiteral("settings unreadable: ") + QString::fromUtf8(e.what()));
        return true;  // the hint stays hidden
    }
}

QCoro::Task<void> saveHintDismissed() {
    try {
        auto loading = SettingsService::instance().loadApp();
        AppSettings settings = co_await std::move(loading);
        settings.materialLibraryBackupHintDismissed = true;
        co_await SettingsService::instance().saveApp(std::move(settings));
    } catch (const std::exception& e) {
        log::info(QStringLiteral("MaterialLibrarySection"), QStringLiteral("persist hint dismiss failed: ") + QString::fromUtf8(e.what()));
    }
}

void dismissStickerBackupHint() {
    auto t = saveHintDismissed();
    Q_UNUSED(t);
}

}  // namespace

StickerStep::StickerStep() : StickerStep(MaterialLibraryService::instance(), UserStickerImages::instance()) {}

StickerStep::StickerStep(MaterialLibraryService& library, UserStickerImages& images)
    : library_(library),
      images_(images),
      suggester_(std::make_unique<DecorationSuggester>(AiService::instance())),
      generator_(std::make_unique<ImageStickerGenerator>(AiService::instance(), library)) {
    // The window's sticker panels reach the library, this vault's recent use and the AI parts.
    auto services = std::make_shared<StickerPanelServices>();
    services->library = &library_;
    services->recent = &recent_;
    services->suggester = suggester_.get();
    services->generator = generator_.get();
    services->aiConfigured = [] { return AiService::instance().isConfigured(); };
    services->backupHintDismissed = stickerBackupHintDismissed;
    services->dismissBackupHint = dismissStickerBackupHint;
    services_ = std::move(services);
}

// A panel that outlives the window reaches none of its parts.
StickerStep::~StickerStep() { *services_ = StickerPanelServices{}; }

bool StickerStep::needsMigration(const QString& vaultFolder) {
    // A vault without an older library is migrated too: it gains the marker, and the next
    // opening starts nothing.
    return !QFileInfo::exists(vaultFolder + QStringLiteral("/.material_library_migrated_v1.marker"));
}

QCoro::Task<void> StickerStep::startFor(std::shared_ptr<VaultSession> session) {
    // The pictures of the vault before must not show in this one.
    library_.dispose();
    images_.clear();
    recent_.dispose();
    services_->pictures = session && session->isOpen() ? &session->stickerPictures() : nullptr;
    if (!session || !session->isOpen()) co_return;
    const QString folder = session->vaultPath();
    recent_.init(folder);
    if (!needsMigration(folder)) co_return;
    ++started_;
    // Not awaited: the vault's later steps go on while the pictures are copied.
    QCoro::Task<void> running = migrate(session, folder);
    Q_UNUSED(running);  // dropped: it runs on to its end by itself
}

QCoro::Task<void> StickerStep::migrate(std::weak_ptr<VaultSession> weakSession, QString vaultFolder) {
    const std::weak_ptr<bool> alive = alive_;
    MaterialLibraryService& library = library_;
    auto starting = library.init();
    const bool enabled = co_await std::move(starting);
    if (enabled) {
        MaterialLibraryMigration::LegacyReader reader = [weakSession](QString key) {
            return readLegacyBlob(weakSession, std::move(key));
        };
        auto migrating = MaterialLibraryMigration::tryMigrateFromVault(library, vaultFolder, std::move(reader));
        const MaterialLibraryMigrationResult result = co_await std::move(migrating);
        log::info(kTag, result.toString());
    } else {
        log::info(kTag, QStringLiteral("the sticker library is off; the vault's older library stays for later"));
    }
    if (!alive.expired()) ++ended_;
}

}  // namespace skerrow
