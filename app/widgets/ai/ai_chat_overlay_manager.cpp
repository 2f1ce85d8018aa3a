#include "widgets/ai/ai_chat_overlay_manager.h"

namespace skerrow {

AiChatOverlayManager& AiChatOverlayManager::instance() {
    static AiChatOverlayManager manager;
    return manager;
}

void AiChatOverlayManager::installHooks(QObject* owner, Hooks hooks) {
    owner_ = owner;
    hooks_ = std::move(hooks);
}

void AiChatOverlayManager::updateController(AiChatController* controller) {
    if (active_ && controller && active_ != controller && !active_->messages().isEmpty())
        controller->setMessages(active_->takeMessages());
    active_ = controller;
}

void AiChatOverlayManager::updateColors(QColor font, QColor paper) {
    font_ = font;
    paper_ = paper;
}

void AiChatOverlayManager::toggle(AiChatController* controller, QColor font, QColor paper) {
    if (open_) {
        open_ = false;
        return;
    }
    exists_ = true;
    updateController(controller);
    updateColors(font, paper);
    open_ = true;
}

void AiChatOverlayManager::hide() {
    open_ = false;
    exists_ = false;
}

void AiChatOverlayManager::openFromCapsule() {
    if (ownerAlive() && hooks_.onOpenPanel) hooks_.onOpenPanel();
}

void AiChatOverlayManager::closeCapsule() {
    if (ownerAlive() && hooks_.onCloseCapsule) hooks_.onCloseCapsule();
}

QPointF AiChatOverlayManager::panelPosition() const {
    if (ownerAlive() && hooks_.getPanelPosition) return hooks_.getPanelPosition();
    return QPointF(-1, -1);
}

void AiChatOverlayManager::panelMoved(QPointF point) {
    if (ownerAlive() && hooks_.onPanelMoved) hooks_.onPanelMoved(point);
}

void AiChatOverlayManager::resetForTesting() { *this = AiChatOverlayManager(); }

}  // namespace skerrow
