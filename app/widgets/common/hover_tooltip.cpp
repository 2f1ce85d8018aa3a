#include "widgets/common/hover_tooltip.h"

#include "widgets/common/theme_roles.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

HoverTooltip::HoverTooltip(QString text, QWidget* child, int delayMs, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), child_(child), delayMs_(delayMs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    setAttribute(Qt::WA_Hover);
}

HoverTooltip::~HoverTooltip() { hideTip(); }

void HoverTooltip::enterEvent(QEnterEvent* event) {
    scheduleShow();
    QWidget::enterEvent(event);
}

void HoverTooltip::leaveEvent(QEvent* event) {
    hideTip();
    QWidget::leaveEvent(event);
}

void HoverTooltip::hideEvent(QHideEvent* event) {
    hideTip();
    QWidget::hideEvent(event);
}

void HoverTooltip::scheduleShow() {
    timer_.stop();
    timer_.start(delayMs_, [this] { showTip(); });
}

void HoverTooltip::showTip() {
    if (label_ || !isVisible()) return;
    QWidget* window = this->window();
    if (!window || window == this) return;
    // A child that has not been laid out yet shows nothing; the next enter tries again.
    if (child_->width() <= 0 || child_->height() <= 0) return;
    const UiColors c = UiColors::of(*this);
    const QPoint topLeft = child_->mapTo(window, QPoint(0, 0));
    auto* label = new QLabel(text_, window);
    label->setObjectName(QStringLiteral("hoverTooltip"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    const QColor background = c.dark ? c.onSurface : QColor(0x2F, 0x31, 0x2C);
    const QColor ink = c.dark ? c.surface : QColor(0xF1, 0xF1, 0xEA);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 6px 10px; }")
                             .arg(background.name(), ink.name()));
    auto* shadow = new QGraphicsDropShadowEffect(label);
    shadow->setColor(QColor::fromRgba(0x33000000));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(6);
    label->setGraphicsEffect(shadow);
    label->adjustSize();
    // Centred under the child, 6 below it, or 6 right of it and centred on it. The bubble is a
    // child of the window, which would cut it at its edges: it is kept inside, and goes above
    // the child when there is no room below (a bar at the window's foot).
    QPoint at = side_ == Side::right
                    ? QPoint(topLeft.x() + child_->width() + 6, topLeft.y() + child_->height() / 2 - label->height() / 2)
                    : QPoint(topLeft.x() + child_->width() / 2 - label->width() / 2, topLeft.y() + child_->height() + 6);
    if (side_ == Side::below && at.y() + label->height() > window->height()) at.setY(topLeft.y() - 6 - label->height());
    at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - label->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, window->height() - label->height())));
    label->move(at);
    label->show();
    label->raise();
    label_ = label;
}

void HoverTooltip::hideTip() {
    timer_.stop();
    if (label_) {
        label_->hide();
        label_->deleteLater();
    }
    label_ = nullptr;
}

}  // namespace skerrow
