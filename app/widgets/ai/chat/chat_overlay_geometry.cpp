#include "widgets/ai/chat/chat_overlay_geometry.h"

#include <algorithm>

namespace skerrow {

QSizeF ChatOverlayGeometry::expandedSizeFor(QSizeF overlay) {
    return {std::clamp(overlay.width() * 0.55, 480.0, 800.0), std::clamp(overlay.height() * 0.75, 500.0, 900.0)};
}

QSizeF ChatOverlayGeometry::effectiveSize() const {
    if (custom_) return *custom_;
    return compact_ ? kCompact : expandedSizeFor(overlay_);
}

void ChatOverlayGeometry::place(QPointF saved) {
    const QSizeF s = effectiveSize();
    const double W = overlay_.width(), H = overlay_.height();
    const QPointF fallback(std::max(W - s.width() - 16, 0.0), 48);
    position_ = fallback;
    if (saved.x() >= 0 && saved.y() >= 0) {
        const double maxX = std::max(W - s.width(), 0.0), maxY = std::max(H - s.height(), 0.0);
        const QPointF clamped(std::clamp(saved.x(), 0.0, maxX), std::clamp(saved.y(), 0.0, maxY));
        // A saved spot far right on a wider screen collapsing to the corner is no real choice.
        if (!(clamped == QPointF(0, 0) && saved.x() > maxX)) position_ = clamped;
    }
    placed_ = true;
}

bool ChatOverlayGeometry::clampPanel() {
    const QSizeF s = effectiveSize();
    const QPointF p(std::clamp(position_.x(), 0.0, std::max(overlay_.width() - s.width() - 8, 0.0)),
                    std::clamp(position_.y(), 0.0, std::max(overlay_.height() - s.height() - 8, 0.0)));
    if (p == position_) return false;
    position_ = p;
    return true;
}

void ChatOverlayGeometry::dragPanel(QPointF delta) {
    const QSizeF s = effectiveSize();
    const QPointF p = position_ + delta;
    const double minX = -(s.width() - 120);
    position_ = QPointF(std::clamp(p.x(), minX, std::max(std::max(overlay_.width() - 120, 0.0), minX)),
                        std::clamp(p.y(), 0.0, std::max(overlay_.height() - kTitleBarHeight, 0.0)));
}

QPointF ChatOverlayGeometry::capsulePosition() const {
    const double maxX = std::max(overlay_.width() - kCapsuleWidth, 0.0), maxY = std::max(overlay_.height() - kCapsuleHeight, 0.0);
    const QPointF p = capsule_ ? *capsule_ : QPointF(overlay_.width() - kCapsuleWidth - 24, overlay_.height() - kCapsuleHeight - 72);
    return QPointF(std::clamp(p.x(), 0.0, maxX), std::clamp(p.y(), 0.0, maxY));
}

void ChatOverlayGeometry::dragCapsule(QPointF delta) {
    const QPointF p = capsulePosition() + delta;
    capsule_ = QPointF(std::clamp(p.x(), 0.0, std::max(overlay_.width() - kCapsuleWidth, 0.0)),
                       std::clamp(p.y(), 0.0, std::max(overlay_.height() - kCapsuleHeight, 0.0)));
}

void ChatOverlayGeometry::resizeFrom(QSizeF startSize, QPointF delta) {
    custom_ = QSizeF(std::clamp(startSize.width() + delta.x(), kMinWidth, kMaxWidth),
                     std::clamp(startSize.height() + delta.y(), kMinHeight, kMaxHeight));
}

void ChatOverlayGeometry::toggleSize() {
    compact_ = !compact_;
    custom_.reset();
    const double overflow = position_.y() + effectiveSize().height() - overlay_.height();
    if (overflow > 0) position_.setY(std::max(position_.y() - overflow - 8, 0.0));
}

}  // namespace skerrow
