#pragma once

// What the sticker panel reaches, handed to the panel by the screen that opens it (the editor
// pane, which has them from the window in app/main that owns them): the sticker library, the
// window's vault's recent use, the AI suggester and image generator, and the backup hint's
// settings flag. Missing pieces leave their part of the panel out.

#include "core/decoration/decoration_data.h"
#include "core/sticker/user_sticker_image.h"
#include "utils/app_api.h"

#include <QPointer>
#include <functional>
#include <memory>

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
    // The window's vault's sticker pictures: its drawings and boards draw from them, and a
    // library sticker placed on a board has its picture copied into that vault through them
    // (withVaultCopy). None: the machine's library alone, placed as picked.
    QPointer<UserStickerImages> pictures;
};

// Shared by the screens that open the panel; none: the panel shows what needs no service.
using StickerServices = std::shared_ptr<const StickerPanelServices>;

}  // namespace skerrow
