#pragma once

// What the sticker panel reaches, installed by the window (app/main) that owns it: the sticker
// library, the open vault's recent use, the AI suggester and image generator, and the backup
// hint's settings flag. Missing pieces leave their part of the panel out.

#include "core/decoration/decoration_data.h"
#include "utils/app_api.h"

#include <functional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MaterialLibraryService;
class RecentUsageService;
class DecorationSuggester;
class ImageStickerGenerator;

struct StickerPanelServices {
    MaterialLibraryService* library = nullptr;
    RecentUsageService* recent = nullptr;
    DecorationSuggester* suggester = nullptr;
    ImageStickerGenerator* generator = nullptr;
    std::function<bool()> aiConfigured;
    // The settings' materialLibraryBackupHintDismissed (true when it cannot be read), and its save.
    std::function<bool()> backupHintDismissed;
    std::function<void()> dismissBackupHint;
    // A library sticker placed on a whiteboard, its picture copied into the open vault
    // (UserStickerImages::withVaultCopy); none: placed as picked.
    std::function<QCoro::Task<Decoration>(Decoration)> withVaultCopy;
    const void* owner = nullptr;  // who installed them (cleared only by that owner)
};

SKERROW_APP_API void installStickerPanelServices(StickerPanelServices services);
SKERROW_APP_API void clearStickerPanelServices(const void* owner);
SKERROW_APP_API const StickerPanelServices& stickerPanelServices();

}  // namespace skerrow
