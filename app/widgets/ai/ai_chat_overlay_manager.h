#pragma once

// The chat overlay of one top-level window: which pane's chat controller it shows, whether
// its panel is open, its colours, and the four hooks of the pane set up last there. It is a
// child of its window (a note in its own window has its own) and draws through AiChatOverlay.
// The hooks are held with their pane by QPointer, so a closed pane's hooks are never called.

#include "core/ai/chat/ai_chat_controller.h"
#include "utils/app_api.h"
#include "widgets/ai/chat/ai_chat_overlay.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QWidget;

namespace skerrow {

class AiChatOverlay;

class SKERROW_APP_API AiChatOverlayManager : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QPointF()> getPanelPosition;
        std::function<void(QPointF)> onPanelMoved;
        std::function<void()> onOpenPanel;
        std::function<void()> onCloseCapsule;
    };

    // The manager of w's top-level window, made on first use.
    static AiChatOverlayManager& of(QWidget* w);
    // The same, or none while that window has none.
    static AiChatOverlayManager* find(const QWidget* w);

    // The hooks of owner (a pane), replacing those of the pane set up before.
    void installHooks(QObject* owner, Hooks hooks);
    bool capsuleEnabled = true;
    // What the panel needs from above it (the save dialog, the AI service's state, renderers);
    // without aiAvailable the AI counts as absent and a closed panel leaves no capsule.
    ChatPanelEnv panelEnv;

    bool overlayExists() const { return exists_; }
    bool panelOpen() const { return open_; }
    AiChatController* activeController() const { return active_.data(); }
    // Another controller becomes the active one; the previous one's messages move to it.
    void updateController(AiChatController* controller);
    void updateColors(QColor font, QColor paper);
    QColor fontColor() const { return font_; }
    QColor paperColor() const { return paper_; }
    // Opens the panel with the controller (from nothing or from the capsule).
    void show(AiChatController* controller, QColor font, QColor paper);
    // The capsule, unless the layer is there already.
    void showCapsule(QColor font, QColor paper);
    // Closes an open panel, else opens it with the controller.
    void toggle(AiChatController* controller, QColor font, QColor paper);
    // The panel closes: to the capsule with a provider and the capsule on, else away.
    void closePanel();
    void hide();
    AiChatOverlay* overlay() const { return overlay_.data(); }

    // The capsule's actions, through the owner's hooks while it lives.
    void openFromCapsule();
    void closeCapsule();
    QPointF panelPosition() const;
    void panelMoved(QPointF point);

    // The capsule parks while its pane is off screen (another page of the window, such as the
    // graph) or a modal layer covers the window (the print preview, a dialog), and comes back after.
    void followScreen();

signals:
    void panelOpenChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AiChatOverlayManager(QWidget* window);
    bool ownerAlive() const { return !owner_.isNull(); }
    AiChatOverlay& ensureOverlay();
    void setOpen(bool open);

    QPointer<QWidget> window_;
    QPointer<QObject> owner_;
    Hooks hooks_;
    QPointer<AiChatController> active_;
    QPointer<AiChatOverlay> overlay_;
    QColor font_ = Qt::black;
    QColor paper_ = Qt::white;
    bool exists_ = false;
    bool open_ = false;
    bool followQueued_ = false;
};

}  // namespace skerrow
