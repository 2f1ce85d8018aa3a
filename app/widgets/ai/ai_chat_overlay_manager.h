#pragma once

// The one chat overlay of the process: which pane's chat controller it shows, whether its
// panel is open, its colours, and the four hooks of the pane set up last. The hooks are held
// with their pane by QPointer, so a closed pane's hooks are never called. The panel itself
// is drawn by the chat subsystem; until it exists the overlay keeps only this state.

#include "core/ai/ai_chat_controller.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <functional>

namespace skerrow {

class SKERROW_APP_API AiChatOverlayManager {
public:
    struct Hooks {
        std::function<QPointF()> getPanelPosition;
        std::function<void(QPointF)> onPanelMoved;
        std::function<void()> onOpenPanel;
        std::function<void()> onCloseCapsule;
    };

    static AiChatOverlayManager& instance();

    // The hooks of owner (a pane), replacing those of the pane set up before.
    void installHooks(QObject* owner, Hooks hooks);
    bool capsuleEnabled = true;

    bool overlayExists() const { return exists_; }
    bool panelOpen() const { return open_; }
    AiChatController* activeController() const { return active_.data(); }
    // Another controller becomes the active one; the previous one's messages move to it.
    void updateController(AiChatController* controller);
    void updateColors(QColor font, QColor paper);
    QColor fontColor() const { return font_; }
    QColor paperColor() const { return paper_; }
    // Closes an open panel, else opens it with the controller.
    void toggle(AiChatController* controller, QColor font, QColor paper);
    void hide();

    // The capsule's actions, through the owner's hooks while it lives.
    void openFromCapsule();
    void closeCapsule();
    QPointF panelPosition() const;
    void panelMoved(QPointF point);

    // Tests: back to a fresh overlay.
    void resetForTesting();

private:
    bool ownerAlive() const { return !owner_.isNull(); }

    QPointer<QObject> owner_;
    Hooks hooks_;
    QPointer<AiChatController> active_;
    QColor font_;
    QColor paper_;
    bool exists_ = false;
    bool open_ = false;
};

}  // namespace skerrow
