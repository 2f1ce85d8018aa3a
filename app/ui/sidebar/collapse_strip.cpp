#include "ui/sidebar/collapse_strip.h"

#include "config/s.h"
#include "ui/sidebar/clock_fade.h"

#include <QEnterEvent>
#include <QToolButton>

namespace skerrow::sidebar {

SidebarCollapseStrip::SidebarCollapseStrip(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("sidebarCollapseStrip"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_Hover, true);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("sidebarCollapseButton"));
    button_->setFixedSize(20, 44);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::NoFocus);  // the keys have Ctrl+Backslash
    connect(button_, &QToolButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    fade_ = std::make_unique<ClockFade>(button_, kFadeMs, 0.0);
    if (parent) parent->installEventFilter(this);
    setSidebarCollapsed(false);
}

SidebarCollapseStrip::~SidebarCollapseStrip() = default;

double SidebarCollapseStrip::buttonOpacity() const { return fade_->opacity(); }

void SidebarCollapseStrip::setSidebarCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    retranslate();
}

void SidebarCollapseStrip::retranslate() {
    const QPalette& pal = palette();
    const QColor surface = pal.color(QPalette::AlternateBase).isValid() ? pal.color(QPalette::AlternateBase) : pal.color(QPalette::Base);
    button_->setText(collapsed_ ? QStringLiteral("›") : QStringLiteral("‹"));
    button_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; font-size: 14px;"
                                          " border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
                               .arg(surface.name(), pal.color(QPalette::PlaceholderText).name()));
    const QString name = collapsed_ ? localized(QStringLiteral("Show Sidebar"), QStringLiteral("显示侧边栏"))
                                    : localized(QStringLiteral("Hide Sidebar"), QStringLiteral("隐藏侧边栏"));
    button_->setAccessibleName(name);
    button_->setToolTip(name);
}

void SidebarCollapseStrip::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    fade_->fadeTo(hovered ? 1.0 : 0.0);
}

void SidebarCollapseStrip::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void SidebarCollapseStrip::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SidebarCollapseStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    button_->move(0, (height() - button_->height()) / 2);
}

void SidebarCollapseStrip::fitToParent() {
    if (!parentWidget()) return;
    setGeometry(0, 0, kWidth, parentWidget()->height());
    raise();
}

bool SidebarCollapseStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        fitToParent();
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow::sidebar
