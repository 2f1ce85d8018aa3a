#include "widgets/ink_canvas/ink_popover.h"

#include "utils/color_utils.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

QString inkCss(const QColor& ink, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(ink.alphaF() * alpha);
}

InkPopover::InkPopover(const QColor& paper, QWidget* owner, const QString& accessibleName)
    : QWidget(owner ? owner->window() : nullptr), owner_(owner), paper_(paper), ink_(QVgetHighContrastInkColor(paper)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("inkPopoverLayer"));
    setFocusPolicy(Qt::NoFocus);
    returnFocus_ = QApplication::focusWidget();
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("inkPopover"));
    card_->setAccessibleName(accessibleName);
    QColor text = ink_;
    text.setAlpha(255);
    card_->setStyleSheet(QStringLiteral("#inkPopover { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                        " #inkPopover QLabel, #inkPopover QToolButton, #inkPopover QPushButton { color: %3; }"
                                        " #inkPopover QLineEdit { color: %3; background: %4; border: 1px solid %2;"
                                        " border-radius: 6px; padding: 6px; }"
                                        " #inkPopover QLineEdit:focus { border: 1px solid %5; }"
                                        " #inkPopover QToolButton:focus, #inkPopover QPushButton:focus {"
                                        " border: 1px solid %5; border-radius: 6px; }")
                             .arg(paper_.name(), inkCss(ink_, 0.15), text.name(), inkCss(ink_, 0.05), inkCss(ink_, 0.45)));
    auto* lay = new QVBoxLayout(card_);
    lay->setContentsMargins(1, 1, 1, 1);
    // The card follows its content's size (a layer added, a page of the panel turned).
    card_->installEventFilter(this);
    if (QWidget* w = parentWidget()) {
        setGeometry(w->rect());
        w->installEventFilter(this);
    }
}

InkPopover* InkPopover::around(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* p = qobject_cast<InkPopover*>(w)) return p;
    return nullptr;
}

void InkPopover::setContent(QWidget* content) {
    content->setParent(card_);
    card_->layout()->addWidget(content);
    card_->adjustSize();
}

QPoint InkPopover::placeInside(QPoint wanted, QSize size, const QRect& window) {
    const int right = window.right() + 1 - kInset - size.width();
    const int bottom = window.bottom() + 1 - kInset - size.height();
    const int x = std::max(window.left() + kInset, std::min(wanted.x(), right));
    const int y = std::max(window.top() + kInset, std::min(wanted.y(), bottom));
    return {x, y};
}

void InkPopover::popupAt(QPoint globalPos) {
    card_->adjustSize();
    QWidget* w = parentWidget();
    if (w) {
        setGeometry(w->rect());
        const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
        card_->move(w->mapFromGlobal(placeInside(globalPos, card_->size(), area)));
    }
    show();
    raise();
    // The first control takes the keyboard, so the card is used without a pointer.
    for (QWidget* c : card_->findChildren<QWidget*>())
        if (c->isVisibleTo(card_) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
            c->setFocus(Qt::PopupFocusReason);
            break;
        }
}

bool InkPopover::focusNextPrevChild(bool next) {
    // Tab goes round the card's controls only.
    QList<QWidget*> stops;
    for (QWidget* c : card_->findChildren<QWidget*>())
        if (c->isVisibleTo(card_) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) stops.append(c);
    if (stops.isEmpty()) return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype n = stops.size();
    stops[at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool InkPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        card_->adjustSize();
        // A card that grew stays inside the window.
        const QRect area = rect();
        const QPoint at = placeInside(card_->pos(), card_->size(), area);
        if (at != card_->pos()) card_->move(at);
    }
    return QWidget::eventFilter(watched, event);
}

void InkPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InkPopover::mousePressEvent(QMouseEvent* event) {
    // A press beside the card closes it and goes no further.
    if (!card_->geometry().contains(event->position().toPoint())) close();
    event->accept();
}

void InkPopover::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closing_) return;
    closing_ = true;
    hide();
    if (returnFocus_ && returnFocus_->isVisible()) returnFocus_->setFocus(Qt::PopupFocusReason);
    emit closed();
}

}  // namespace skerrow
