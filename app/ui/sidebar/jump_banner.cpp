#include "ui/sidebar/jump_banner.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace skerrow {

QString searchResultsLine(int keywordHits, int semanticHits) {
    if (keywordHits == 0)
        return localized(QStringLiteral("%1 semantic results"), QStringLiteral("%1 个语义匹配")).arg(semanticHits);
    return localized(QStringLiteral("Keyword search"), QStringLiteral("关键词搜索")) + QStringLiteral(": ") +
           QString::number(keywordHits) + QStringLiteral("  ·  ") +
           localized(QStringLiteral("Semantic search (AI)"), QStringLiteral("语义搜索 (AI)")) + QStringLiteral(": ") +
           QString::number(semanticHits);
}

bool searchResultsLineShown(bool semanticAvailable, bool semanticSearching, const QString& query, int keywordHits,
                            int semanticHits) {
    return semanticAvailable && !semanticSearching && !query.trimmed().isEmpty() && (keywordHits > 0 || semanticHits > 0);
}

JumpToLibraryBanner::JumpToLibraryBanner(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("jumpToLibraryBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    arrow_ = new QLabel(QStringLiteral("→"), this);
    row->addWidget(label_, 1);
    row->addWidget(arrow_);
    restyle();
}

void JumpToLibraryBanner::setLine(const QString& label, bool tappable) {
    label_->setText(label);
    tappable_ = tappable;
    setAccessibleName(label);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(tappable ? localized(QStringLiteral("Show in the library"), QStringLiteral("在笔记库中显示")) : QString());
    setAccessibleDescription(toolTip());
    restyle();
}

void JumpToLibraryBanner::restyle() {
    label_->setStyleSheet(QStringLiteral("QLabel { font-size: 11px; color: rgba(128, 128, 128, 0.9); }"));
    // The arrow keeps its room while hidden.
    arrow_->setStyleSheet(arrowShown() ? QStringLiteral("QLabel { color: rgba(128, 128, 128, 1.0); }")
                                       : QStringLiteral("QLabel { color: transparent; }"));
}

void JumpToLibraryBanner::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    restyle();
}

void JumpToLibraryBanner::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    restyle();
}

void JumpToLibraryBanner::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void JumpToLibraryBanner::keyPressEvent(QKeyEvent* event) {
    if (tappable_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        if (onTap_) onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace skerrow
