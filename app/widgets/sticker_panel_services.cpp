#include "widgets/sticker_panel_services.h"

namespace skerrow {

namespace {

StickerPanelServices& hooksStore() {
    static StickerPanelServices services;
    return services;
}

}  // namespace

void installStickerPanelServices(StickerPanelServices services) { hooksStore() = std::move(services); }

void clearStickerPanelServices(const void* owner) {
    if (hooksStore().owner == owner) hooksStore() = StickerPanelServices{};
}

const StickerPanelServices& stickerPanelServices() { return hooksStore(); }

}  // namespace skerrow
