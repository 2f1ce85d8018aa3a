#pragma once

// The floating chat layer of one window: the panel (the chat panel in a framed card with a
// resize grip, moved by its title bar) and the capsule ("AI Assistant"), which share one
// position. Both are child widgets raised over the window's content, so they move with the
// window. Geometry lives in ChatOverlayGeometry; timers run on the clock.

#include "utils/clock.h"
#include "widgets/ai/chat/ai_chat_panel.h"
#include "widgets/ai/chat/chat_overlay_geometry.h"

#include <QFrame>
#include <QPointer>

class QGraphicsOpacityEffect;

namespace skerrow {

class ChatCapsule;
class ChatResizeGrip;

class SKERROW_APP_API AiChatOverlay : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> onClose;        // the panel closes (to the capsule or away)
        std::function<void()> onOpenPanel;    // the capsule is clicked
        std::function<void()> onHideCapsule;  // the capsule's menu: hide for good
        std::function<void(QPointF)> onPositionChanged;
    };
    AiChatOverlay(QWidget* window, QPointF savedPosition, Hooks hooks, ChatPanelEnv env);
    ~AiChatOverlay() override;

    void showPanel(AiChatController* controller, const ChatPalette& palette);
    void showCapsule(const ChatPalette& palette);
    void setController(AiChatController* controller);
    void setPalette(const ChatPalette& palette);
    bool panelShown() const;
    bool capsuleShown() const;
    // While parked the capsule stays hidden (its pane is off screen, a modal layer covers the
    // window) and comes back when unparked, if the layer is still a capsule.
    void setCapsuleParked(bool parked);
    bool capsuleParked() const { return parked_; }
    AiChatPanel* panel() const { return panel_.data(); }
    QFrame* panelFrame() const { return frame_; }
    ChatCapsule* capsule() const { return capsule_; }
    ChatResizeGrip* grip() const { return grip_; }
    ChatOverlayGeometry& geometry() { return geometry_; }
    // Puts panel and capsule where the geometry says, clamping an open panel (reported when moved).
    void relayout();
    void toggleSize();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class ChatCapsule;
    friend class ChatResizeGrip;
    void buildPanel(AiChatController* controller);
    void reportPosition();

    QPointer<QWidget> window_;
    Hooks hooks_;
    ChatPanelEnv env_;
    ChatPalette palette_;
    ChatOverlayGeometry geometry_;
    QPointF saved_;
    QPointer<QFrame> frame_;
    QPointer<AiChatPanel> panel_;
    QPointer<ChatResizeGrip> grip_;
    QPointer<ChatCapsule> capsule_;
    QPointer<AiChatController> controller_;
    bool capsuleMode_ = false;
    bool parked_ = false;
};

// The small pill of a closed panel: a click opens the panel, a drag moves it, the context menu
// hides it for good; it dims 3 s after the pointer leaves.
class SKERROW_APP_API ChatCapsule : public QFrame {
    Q_OBJECT
public:
    ChatCapsule(AiChatOverlay* overlay, QWidget* parent);
    void applyPalette(const ChatPalette& palette);
    bool dimmed() const { return dimmed_; }
    void startIdleTimer();
    void setHovering(bool hovering);
    // The menu's choice: "hide" hides the capsule for good; anything else does nothing.
    void menuChosen(const QString& value);
    bool menuOpen() const { return menuOpen_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setDimmed(bool dimmed);
    void setTexts();
    AiChatOverlay* overlay_;
    QGraphicsOpacityEffect* opacity_;
    Timer idle_;
    bool dimmed_ = false;
    bool hovering_ = false;
    bool menuOpen_ = false;
    std::optional<QPointF> dragStartPos_;
    std::optional<QPointF> dragWasAt_;  // the spot before a press (a click leaves it as it was)
    QPointF pressGlobal_;
    QPointF lastGlobal_;
};

class SKERROW_APP_API ChatResizeGrip : public QWidget {
    Q_OBJECT
public:
    ChatResizeGrip(AiChatOverlay* overlay, QWidget* parent);
    QColor colour;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    AiChatOverlay* overlay_;
    std::optional<QPointF> startGlobal_;
    QSizeF startSize_;
};

}  // namespace skerrow
