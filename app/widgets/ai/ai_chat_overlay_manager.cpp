#include "widgets/ai/ai_chat_overlay_manager.h"

#include "widgets/ai/chat/ai_chat_overlay.h"
#include "widgets/common/modal_overlay.h"

#include <QChildEvent>
#include <QTimer>
#include <QWidget>

namespace skerrow {

namespace {
const char* const kName = "aiChatOverlayManager";
}

AiChatOverlayManager::AiChatOverlayManager(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QString::fromLatin1(kName));
    window->installEventFilter(this);
}

bool AiChatOverlayManager::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (watched == window_.data() && (t == QEvent::ChildAdded || t == QEvent::ChildRemoved)) {
        // A child is added while it is still being built (not yet a modal layer to a cast):
        // looked at once it has shown or gone, once for a burst.
        if (static_cast<QChildEvent*>(event)->child()->isWidgetType() && !followQueued_) {
            followQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                followQueued_ = false;
                followScreen();
            });
        }
    } else if (watched == owner_.data() && (t == QEvent::Show || t == QEvent::Hide)) {
        followScreen();
    }
    return QObject::eventFilter(watched, event);
}

void AiChatOverlayManager::followScreen() {
    if (!overlay_ || !window_) return;
    const auto* pane = qobject_cast<const QWidget*>(owner_.data());
    bool covered = pane && !pane->isVisible();
    for (ModalOverlay* m : window_->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly)) {
        if (!m->isVisible() || m->isDismissed()) continue;
        covered = true;
        // Back as soon as it closes (its deletion comes later).
        connect(m, &ModalOverlay::closed, this, &AiChatOverlayManager::followScreen,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
    overlay_->setCapsuleParked(covered);
}

AiChatOverlayManager* AiChatOverlayManager::find(const QWidget* w) {
    if (!w) return nullptr;
    const QWidget* window = w->window();
    return window->findChild<AiChatOverlayManager*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
}

AiChatOverlayManager& AiChatOverlayManager::of(QWidget* w) {
    if (AiChatOverlayManager* m = find(w)) return *m;
    return *new AiChatOverlayManager(w->window());
}

void AiChatOverlayManager::installHooks(QObject* owner, Hooks hooks) {
    if (owner_ && owner_ != owner) owner_->removeEventFilter(this);
    if (owner && owner_ != owner) owner->installEventFilter(this);
    owner_ = owner;
    hooks_ = std::move(hooks);
    followScreen();
}

void AiChatOverlayManager::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    emit panelOpenChanged(open);
}

AiChatOverlay& AiChatOverlayManager::ensureOverlay() {
    if (!overlay_) {
        AiChatOverlay::Hooks h;
        h.onClose = [this] { closePanel(); };
        h.onOpenPanel = [this] { openFromCapsule(); };
        h.onHideCapsule = [this] { closeCapsule(); };
        h.onPositionChanged = [this](QPointF p) { panelMoved(p); };
        overlay_ = new AiChatOverlay(window_, panelPosition(), std::move(h), panelEnv);
    }
    exists_ = true;
    return *overlay_;
}

void AiChatOverlayManager::updateController(AiChatController* controller) {
    if (active_ && controller && active_ != controller && !active_->messages().isEmpty())
        controller->setMessages(active_->takeMessages());
    active_ = controller;
    if (overlay_) overlay_->setController(controller);
}

void AiChatOverlayManager::updateColors(QColor font, QColor paper) {
    font_ = font;
    paper_ = paper;
    if (overlay_) overlay_->setPalette(ChatPalette(font, paper));
}

void AiChatOverlayManager::show(AiChatController* controller, QColor font, QColor paper) {
    font_ = font;
    paper_ = paper;
    updateController(controller);
    ensureOverlay().showPanel(active_.data(), ChatPalette(font_, paper_));
    setOpen(true);
}

void AiChatOverlayManager::showCapsule(QColor font, QColor paper) {
    font_ = font;
    paper_ = paper;
    if (exists_) {
        if (overlay_) overlay_->setPalette(ChatPalette(font, paper));
        return;
    }
    setOpen(false);
    ensureOverlay().showCapsule(ChatPalette(font_, paper_));
    followScreen();
}

void AiChatOverlayManager::toggle(AiChatController* controller, QColor font, QColor paper) {
    if (open_)
        closePanel();
    else
        show(controller, font, paper);
}

void AiChatOverlayManager::closePanel() {
    setOpen(false);
    if (!(panelEnv.aiAvailable && panelEnv.aiAvailable()) || !capsuleEnabled) {
        hide();
        return;
    }
    ensureOverlay().showCapsule(ChatPalette(font_, paper_));
}

void AiChatOverlayManager::hide() {
    setOpen(false);
    exists_ = false;
    if (overlay_) overlay_->deleteLater();
    overlay_ = nullptr;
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

}  // namespace skerrow
