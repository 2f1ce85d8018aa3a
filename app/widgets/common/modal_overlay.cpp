#include "widgets/common/modal_overlay.h"

#include "core/commands/command_bindings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace skerrow {

ModalOverlay::ModalOverlay(QWidget* host, QWidget* panel, Options options)
    : QWidget(host->window()), host_(host->window()), panel_(panel), options_(options) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    // Where the keyboard was, to give it back when the panel closes.
    before_ = host_->focusWidget();
    // The field the panel chose while it was built; reparenting forgets it.
    QPointer<QWidget> chosen = panel_->focusWidget();
    panel_->setParent(this);
    placement_ = [](const QSize& area, const QWidget& p) {
        const QSize hint = p.sizeHint().boundedTo(area);
        return QRect(QPoint((area.width() - hint.width()) / 2, (area.height() - hint.height()) / 2), hint);
    };
    host_->installEventFilter(this);
    // A row shown or hidden inside the panel (an error line) changes what it needs: it is
    // placed again at its new size instead of squeezing its fields into the old one.
    panel_->installEventFilter(this);
    setGeometry(host_->rect());
    updatePlacement();
    show();
    raise();
    panel_->show();
    focusInPanel(chosen);
}

void ModalOverlay::focusInPanel(QWidget* chosen) {
    // The keyboard goes into the panel: the widget it chose, else its first field or button.
    if (chosen && chosen != panel_ && panel_->isAncestorOf(chosen) && chosen->isVisibleTo(panel_) && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    int guard = 0;
    for (QWidget* w = panel_->nextInFocusChain(); w && w != panel_ && guard < 10000; w = w->nextInFocusChain(), ++guard) {
        if (panel_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(panel_) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    panel_->setFocus(Qt::OtherFocusReason);
}

void ModalOverlay::setPlacement(Placement placement) {
    placement_ = std::move(placement);
    updatePlacement();
}

ModalOverlay::Placement ModalOverlay::bounded(QSize maxSize, QMargins margins, int fillBelowWidth) {
    return [=](const QSize& area, const QWidget& panel) {
        if (area.width() < fillBelowWidth) return QRect(QPoint(0, 0), area);
        const QRect inner = QRect(QPoint(0, 0), area).marginsRemoved(margins);
        QSize size = panel.sizeHint();
        if (panel.hasHeightForWidth()) size.setHeight(panel.heightForWidth(std::min(inner.width(), maxSize.width())));
        size = size.expandedTo(panel.minimumSizeHint()).boundedTo(maxSize).boundedTo(inner.size());
        return QRect(inner.x() + (inner.width() - size.width()) / 2, inner.y() + (inner.height() - size.height()) / 2,
                     size.width(), size.height());
    };
}

ModalOverlay* ModalOverlay::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* overlay = qobject_cast<ModalOverlay*>(const_cast<QWidget*>(w))) return overlay;
    return nullptr;
}

void ModalOverlay::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    if (host_) host_->removeEventFilter(this);
    // The window's keyboard was in this panel (not in another one opened meanwhile).
    QWidget* now = host_ ? host_->focusWidget() : nullptr;
    const bool hadKeyboard = !now || now == this || isAncestorOf(now);
    hide();
    // The keyboard goes back where it was, when that is still there to take it.
    if (hadKeyboard && before_ && before_->isVisible() && before_->isEnabled()) before_->setFocus(Qt::OtherFocusReason);
    emit closed();
    deleteLater();
}

void ModalOverlay::updatePlacement() {
    if (!panel_) return;
    panel_->setGeometry(placement_(size(), *panel_));
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), options_.barrier);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (options_.dismissOnBarrier && !panel_->geometry().contains(event->position().toPoint())) dismiss();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    // The quit key goes on to the window, whose quit asks about unsaved work itself.
    if (keyMatches(QStringLiteral("app.quit"), *event)) {
        event->ignore();
        return;
    }
    // Whatever else the panel did not take stops here.
    event->accept();
    if (options_.escapeCloses && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) dismiss();
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        // Every overlay hears the resize; the topmost one raises them all in their stacking
        // order, so one opened over another (a page over its dialog) stays on top.
        QList<ModalOverlay*> overlays;
        for (QObject* child : host_->children())
            if (auto* o = qobject_cast<ModalOverlay*>(child)) overlays << o;
        if (!overlays.isEmpty() && overlays.last() == this)
            for (ModalOverlay* o : overlays) o->raise();
    }
    if (watched == panel_ && event->type() == QEvent::LayoutRequest && !dismissed_) updatePlacement();
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::resizeEvent(QResizeEvent*) { updatePlacement(); }

bool ModalOverlay::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    if (chain.isEmpty()) return true;
    // Walk the window's focus chain from the current widget, staying inside this overlay.
    QWidget* current = focusWidget();
    QWidget* w = current ? current : chain.first();
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (chain.contains(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        if (w == current) break;
    }
    return true;
}

}  // namespace skerrow
