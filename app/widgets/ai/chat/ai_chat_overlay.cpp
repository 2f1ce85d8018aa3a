#include "widgets/ai/chat/ai_chat_overlay.h"

#include "config/s.h"
#include "widgets/ai/chat/ai_chat_input.h"
#include "widgets/ai/kit/chat_widget_kit.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace skerrow {

AiChatOverlay::AiChatOverlay(QWidget* window, QPointF savedPosition, Hooks hooks, ChatPanelEnv env)
    : QObject(window), window_(window), hooks_(std::move(hooks)), env_(std::move(env)), saved_(savedPosition) {
    window->installEventFilter(this);
    geometry_.setOverlaySize(window->size());
    capsule_ = new ChatCapsule(this, window);
    capsule_->hide();
}

AiChatOverlay::~AiChatOverlay() {
    if (window_) window_->removeEventFilter(this);
    delete frame_.data();
    delete capsule_.data();
}

bool AiChatOverlay::panelShown() const { return frame_ && frame_->isVisibleTo(window_); }
bool AiChatOverlay::capsuleShown() const { return capsule_ && capsule_->isVisibleTo(window_); }

void AiChatOverlay::setCapsuleParked(bool parked) {
    if (parked_ == parked) return;
    parked_ = parked;
    if (!capsule_) return;
    if (parked) {
        capsule_->hide();
    } else if (capsuleMode_) {
        capsule_->show();
        capsule_->raise();
        relayout();
    }
}

void AiChatOverlay::buildPanel(AiChatController* controller) {
    delete frame_.data();
    frame_ = new QFrame(window_);
    frame_->setObjectName(QStringLiteral("chatPanelFrame"));
    const bool dark = palette_.isDark();
    frame_->setStyleSheet(chatFrameStyle(frame_->objectName(), palette_.paper(), palette_.blend(dark ? 0.18 : 0.12), palette_.font(), 14,
                                         dark ? 0.5 : 1.0));
    auto* shadow = new QGraphicsDropShadowEffect(frame_);
    shadow->setBlurRadius(dark ? 32 : 24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, dark ? 110 : 45));
    frame_->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(frame_);
    col->setContentsMargins(1, 1, 1, 1);
    panel_ = new AiChatPanel(controller, palette_, env_, frame_);
    panel_->setCompact(geometry_.isCompact());
    col->addWidget(panel_);
    connect(panel_, &AiChatPanel::closeRequested, this, [this] {
        if (hooks_.onClose) hooks_.onClose();
    });
    connect(panel_, &AiChatPanel::toggleSizeRequested, this, [this] { toggleSize(); });
    connect(panel_, &AiChatPanel::dragged, this, [this](QPointF d) {
        geometry_.dragPanel(d);
        frame_->move(geometry_.position().toPoint());
    });
    connect(panel_, &AiChatPanel::dragEnded, this, [this] { reportPosition(); });
    grip_ = new ChatResizeGrip(this, frame_);
    grip_->colour = palette_.blend(0.15);
}

void AiChatOverlay::showPanel(AiChatController* controller, const ChatPalette& palette) {
    controller_ = controller;
    const bool rebuild = !frame_ || !(palette == palette_);
    palette_ = palette;
    if (rebuild) buildPanel(controller);
    else panel_->setController(controller);
    if (!geometry_.placed()) geometry_.place(saved_);
    capsuleMode_ = false;
    capsule_->hide();
    frame_->show();
    frame_->raise();
    relayout();
    if (panel_) panel_->input()->field()->setFocus(Qt::OtherFocusReason);
}

void AiChatOverlay::showCapsule(const ChatPalette& palette) {
    palette_ = palette;
    if (!geometry_.placed()) geometry_.place(saved_);
    if (frame_) {
        // The panel goes: it starts afresh next time (its actions bar open again).
        frame_->hide();
        frame_->deleteLater();
        frame_ = nullptr;
        grip_ = nullptr;
    }
    capsule_->applyPalette(palette);
    capsuleMode_ = true;
    if (!parked_) {
        capsule_->show();
        capsule_->raise();
    }
    relayout();
    capsule_->startIdleTimer();
}

void AiChatOverlay::setController(AiChatController* controller) {
    controller_ = controller;
    if (panel_) panel_->setController(controller);
}

void AiChatOverlay::setPalette(const ChatPalette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    if (panelShown()) {
        buildPanel(controller_.data());
        frame_->show();
        frame_->raise();
        relayout();
    }
    capsule_->applyPalette(palette);
}

void AiChatOverlay::reportPosition() {
    if (hooks_.onPositionChanged) hooks_.onPositionChanged(geometry_.position());
}

void AiChatOverlay::relayout() {
    if (!window_) return;
    geometry_.setOverlaySize(window_->size());
    if (panelShown()) {
        if (geometry_.clampPanel()) reportPosition();
        const QSizeF s = geometry_.effectiveSize();
        frame_->setGeometry(QRect(geometry_.position().toPoint(), s.toSize()));
        grip_->move(frame_->width() - grip_->width(), frame_->height() - grip_->height());
        grip_->raise();
    }
    if (capsuleShown()) {
        capsule_->adjustSize();
        capsule_->move(geometry_.capsulePosition().toPoint());
    }
}

void AiChatOverlay::toggleSize() {
    geometry_.setOverlaySize(window_->size());
    geometry_.toggleSize();
    if (panel_) panel_->setCompact(geometry_.isCompact());
    relayout();
}

bool AiChatOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == window_ && e->type() == QEvent::Resize) relayout();
    return QObject::eventFilter(watched, e);
}

// ---- capsule ----

ChatCapsule::ChatCapsule(AiChatOverlay* overlay, QWidget* parent) : QFrame(parent), overlay_(overlay) {
    setObjectName(QStringLiteral("chatCapsule"));
    setFixedHeight(34);
    setCursor(Qt::SizeAllCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(QStringLiteral("✦"), this);
    icon->setObjectName(QStringLiteral("chatCapsuleIcon"));
    icon->setFixedSize(20, 20);
    icon->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("chatCapsuleText"));
    row->addWidget(icon);
    row->addWidget(text);
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    applyPalette(ChatPalette());
    setTexts();
}

// Set again on a language switch: the capsule outlives it.
void ChatCapsule::setTexts() {
    setAccessibleName(localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")));
    setToolTip(localized(QStringLiteral("Restore Panel"), QStringLiteral("恢复面板")));
    setAccessibleDescription(toolTip());
    if (auto* text = findChild<QLabel*>(QStringLiteral("chatCapsuleText"))) text->setText(accessibleName());
    adjustSize();
}

void ChatCapsule::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::LanguageChange) setTexts();
}

void ChatCapsule::applyPalette(const ChatPalette& p) {
    const bool dark = p.isDark();
    setStyleSheet(chatFrameStyle(objectName(), p.blend(0.08), p.blend(dark ? 0.25 : 0.18), p.blend(0.72), 10, dark ? 0.5 : 1.0) +
                  QStringLiteral("#chatCapsule:focus { border-color: %1; } QLabel { background: transparent; color: %2; font-size: 12px; "
                                 "font-weight: 600; } #chatCapsuleIcon { color: %3; }")
                      .arg(ChatPalette::css(p.amber()), ChatPalette::css(p.blend(0.72)), ChatPalette::css(p.blend(0.65))));
}

void ChatCapsule::setDimmed(bool dimmed) {
    dimmed_ = dimmed;
    opacity_->setOpacity(dimmed ? 0.95 : 1.0);
}

void ChatCapsule::startIdleTimer() {
    QPointer<ChatCapsule> self = this;
    idle_.start(ChatOverlayGeometry::kDimAfterMs, [self] {
        if (self && !self->hovering_) self->setDimmed(true);
    });
}

void ChatCapsule::setHovering(bool hovering) {
    hovering_ = hovering;
    if (hovering) {
        idle_.stop();
        setDimmed(false);
    } else {
        startIdleTimer();
    }
}

void ChatCapsule::enterEvent(QEnterEvent* e) {
    QFrame::enterEvent(e);
    setHovering(true);
}

void ChatCapsule::leaveEvent(QEvent* e) {
    QFrame::leaveEvent(e);
    if (!dragStartPos_) setHovering(false);
}

void ChatCapsule::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
    dragStartPos_ = overlay_->geometry_.capsulePosition();
    dragWasAt_ = overlay_->geometry_.capsuleSpot();
    pressGlobal_ = lastGlobal_ = e->globalPosition();
    setHovering(true);
}

void ChatCapsule::mouseMoveEvent(QMouseEvent* e) {
    if (!dragStartPos_) return;
    overlay_->geometry_.dragCapsule(e->globalPosition() - lastGlobal_);
    lastGlobal_ = e->globalPosition();
    move(overlay_->geometry_.capsulePosition().toPoint());
}

void ChatCapsule::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragStartPos_) return QFrame::mouseReleaseEvent(e);
    const QPointF start = *dragStartPos_;
    dragStartPos_.reset();
    const QPointF moved = overlay_->geometry_.capsulePosition() - start;
    const bool click = std::hypot(moved.x(), moved.y()) < 5;
    if (click) {
        overlay_->geometry_.setCapsulePosition(dragWasAt_);
        move(start.toPoint());
    }
    setHovering(rect().contains(e->position().toPoint()) && !click);
    if (click && overlay_->hooks_.onOpenPanel) overlay_->hooks_.onOpenPanel();
}

void ChatCapsule::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (overlay_->hooks_.onOpenPanel) overlay_->hooks_.onOpenPanel();
        return;
    }
    if (e->key() == Qt::Key_Menu) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, height()), mapToGlobal(QPoint(0, height())));
        contextMenuEvent(&menu);
        return;
    }
    QFrame::keyPressEvent(e);
}

void ChatCapsule::menuChosen(const QString& value) {
    if (value == QStringLiteral("hide") && overlay_->hooks_.onHideCapsule) overlay_->hooks_.onHideCapsule();
}

void ChatCapsule::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (menuOpen_) return;
    menuOpen_ = true;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatCapsuleMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* hide = menu->addAction(QStringLiteral("⊘ ") + localized(QStringLiteral("Hide floating capsule"), QStringLiteral("隐藏悬浮胶囊")));
    hide->setData(QStringLiteral("hide"));
    hide->setToolTip(localized(QStringLiteral("Re-enable in Settings > AI"), QStringLiteral("可在 设置 > AI 中重新打开")));
    hide->setStatusTip(hide->toolTip());
    menu->setToolTipsVisible(true);
    QPointer<ChatCapsule> self = this;
    connect(menu, &QMenu::triggered, this, [self](QAction* a) {
        if (self) self->menuChosen(a->data().toString());
    });
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self) self->menuOpen_ = false;
    });
    menu->popup(mapToGlobal(QPoint(0, 34 + 4)));
}

// ---- resize grip ----

ChatResizeGrip::ChatResizeGrip(AiChatOverlay* overlay, QWidget* parent) : QWidget(parent), overlay_(overlay) {
    setObjectName(QStringLiteral("chatResizeGrip"));
    setFixedSize(20, 20);
    setCursor(Qt::SizeFDiagCursor);
    setAccessibleName(localized(QStringLiteral("Resize"), QStringLiteral("调整大小")));
}

void ChatResizeGrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double w = width(), h = height();
    for (double k : {4.0, 8.0, 12.0}) p.drawLine(QPointF(w - k, h), QPointF(w, h - k));
}

void ChatResizeGrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    startGlobal_ = e->globalPosition();
    startSize_ = overlay_->geometry_.effectiveSize();
}

void ChatResizeGrip::mouseMoveEvent(QMouseEvent* e) {
    if (!startGlobal_) return;
    overlay_->geometry_.resizeFrom(startSize_, e->globalPosition() - *startGlobal_);
    overlay_->relayout();
}

void ChatResizeGrip::mouseReleaseEvent(QMouseEvent*) { startGlobal_.reset(); }

}  // namespace skerrow
