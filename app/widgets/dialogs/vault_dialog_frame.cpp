#include "widgets/dialogs/vault_dialog_frame.h"

#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "utils/next_emission.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QEvent>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace skerrow::vault_dialog {

void makeCard(QFrame* frame, const QString& objectName) {
    frame->setProperty("card", true);
    frame->setObjectName(objectName);
    frame->setAutoFillBackground(true);
}

FittingScroll::FittingScroll(QWidget* body, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the body's controls, never to the area itself (a nameless stop).
    setFocusPolicy(Qt::NoFocus);
    // The card shows through: no lighter strip behind the body.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(body);
    // setWidget fills the body with the window colour, a shade off the card's.
    body->setAutoFillBackground(false);
    body->installEventFilter(this);
}

bool FittingScroll::eventFilter(QObject* watched, QEvent* event) {
    // A line shown or hidden in the body (an error, a status) changes the height it asks for:
    // the panel is placed again, so that the body scrolls only when the window is too low.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        QTimer::singleShot(0, this, [self = QPointer<FittingScroll>(this)] {
            if (!self) return;
            if (ModalOverlay* overlay = ModalOverlay::of(self)) overlay->updatePlacement();
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

QSize FittingScroll::sizeHint() const {
    const QWidget* body = widget();
    if (!body) return QScrollArea::sizeHint();
    const int width = std::max(body->minimumSizeHint().width(), viewport()->width());
    int height = body->sizeHint().height();
    if (body->hasHeightForWidth()) height = std::max(height, body->heightForWidth(width));
    return {body->sizeHint().width(), height + 2 * frameWidth()};
}

QSize FittingScroll::minimumSizeHint() const { return {QScrollArea::minimumSizeHint().width(), 80}; }

std::function<QRect(const QSize&, const QWidget&)> placement(int maxWidth, int wide, int narrow, int vertical, int fillBelow) {
    return [=](const QSize& area, const QWidget& panel) {
        if (fillBelow > 0 && area.width() < fillBelow) return QRect(QPoint(0, 0), area);
        const int side = area.width() >= 600 ? wide : narrow;
        const QRect inner = QRect(QPoint(0, 0), area).marginsRemoved(QMargins(side, vertical, side, vertical));
        // As wide as allowed: the fields and paths want the room.
        const int width = std::min({maxWidth, inner.width(), std::max(panel.maximumWidth(), panel.minimumWidth())});
        int height = panel.sizeHint().height();
        if (panel.hasHeightForWidth()) height = std::max(height, panel.heightForWidth(width));
        height = std::min(std::max(height, panel.minimumSizeHint().height()), inner.height());
        return QRect(inner.x() + (inner.width() - width) / 2, inner.y() + (inner.height() - height) / 2, width, height);
    };
}

QCoro::Task<void> show(QWidget* host, QWidget* panel, bool dismissible, std::function<QRect(const QSize&, const QWidget&)> place) {
    auto* overlay = new ModalOverlay(host, panel, {.dismissOnBarrier = dismissible, .escapeCloses = true});
    overlay->setPlacement(std::move(place));
    overlay->updatePlacement();
    QPointer<ModalOverlay> guard(overlay);
    co_await nextEmission(overlay, &ModalOverlay::closed);
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, faded(pal.color(QPalette::WindowText), 0.65));
    l->setPalette(pal);
    return l;
}

}  // namespace skerrow::vault_dialog
