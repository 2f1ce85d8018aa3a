#include "widgets/ink_canvas/ink_tap_overlay.h"

#include "config/s.h"
#include "core/ink_canvas/ink_fill_region.h"
#include "core/ink_canvas/ink_tool_state.h"
#include "utils/color_utils.h"
#include "utils/worker.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace skerrow {

struct InkTapOverlayTasks {
    // The detection over copies on a worker; applied on return only while the drawing is still
    // edited with the fill tool.
    static QCoro::Task<void> fill(QPointer<InkTapOverlay> overlay, std::shared_ptr<InkCanvasState> state, QPointF at) {
        if (!overlay) co_return;
        const InkFillOutcome early = inkFillOutcome(state->editing(), state->isActiveLayerLocked(), FillDetectionStatus::success);
        if (!early.addFill) {
            if (overlay->hint_ && !early.hint.isEmpty()) overlay->hint_(early.hint);
            co_return;
        }
        ++overlay->fillsRunning_;
        FillDetectionResult result;
        bool failed = false;
        // Named first: GCC mishandles a capturing lambda made inside the co_await expression.
        auto detect = [strokes = state->visibleStrokes(), at] { return detectFillRegion(strokes, at); };
        try {
            result = co_await runInWorker(std::move(detect));
        } catch (...) {
            failed = true;
        }
        if (!overlay) co_return;
        --overlay->fillsRunning_;
        if (!failed && state->editing() && state->tool() == InkTool::fill && state->phase() == InkLoadPhase::ready) {
            const InkFillOutcome outcome = inkFillOutcome(true, state->isActiveLayerLocked(), result.status);
            if (outcome.addFill)
                state->addFill(result.polygon);
            else if (overlay->hint_ && !outcome.hint.isEmpty())
                overlay->hint_(outcome.hint);
        }
        emit overlay->fillSettled();
    }

    // One pixel of what is shown, on a worker; the mode ends with it either way.
    static QCoro::Task<void> sample(QPointer<InkTapOverlay> overlay, std::shared_ptr<InkCanvasState> state, QPointF at) {
        if (!overlay || !state->beginEyedropperSample()) co_return;
        InkRasterExporter::Input in;
        in.attrs = state->attrs();
        in.strokes = state->visibleStrokes();
        in.paperColor = overlay->paper_;
        in.decorations = state->attrs().decorations;
        in.stickerPictures = inkStickerPictures();
        in.extraEntities = state->visibleExtras();
        std::optional<quint32> sampled;
        auto pick = [in, at] { return inkSampleShownArgbAt(in, at); };
        try {
            sampled = co_await runInWorker(std::move(pick));
        } catch (...) {
            sampled.reset();  // a failed sample ends the mode and changes nothing
        }
        state->endEyedropperSample(sampled);
        if (overlay) emit overlay->sampleSettled();
    }
};

InkTapOverlay::InkTapOverlay(std::shared_ptr<InkCanvasState> state, QWidget* surface)
    : QWidget(surface), state_(std::move(state)), surface_(surface) {
    setObjectName(QStringLiteral("inkTapOverlay"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::NoFocus);
    surface_->installEventFilter(this);
    connect(state_.get(), &InkCanvasState::changed, this, &InkTapOverlay::refresh);
    refresh();
}

QString InkTapOverlay::eyedropperHint() {
    return localizedOrEnglish(QStringLiteral("Tap the drawing to pick a colour · Esc to cancel"),
                              QStringLiteral("点按画布任意处取色 · Esc 取消"));
}

void InkTapOverlay::setPaperColor(const QColor& paper) {
    paper_ = paper;
    update();
}

void InkTapOverlay::refresh() {
    const bool eyedropper = state_->eyedropper().active();
    const bool want = state_->editing() && state_->phase() == InkLoadPhase::ready && !state_->panning() &&
                      (eyedropper || state_->tool() == InkTool::fill);
    setGeometry(surface_->rect());
    // Set only when it changes: every state change (each point of a stroke) comes here.
    if (const QString name = eyedropper ? eyedropperHint() : QString(); name != accessibleName()) setAccessibleName(name);
    if (want != isVisible()) setVisible(want);
    if (want) {
        raise();
        update();
    }
}

bool InkTapOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == surface_) {
        if (event->type() == QEvent::Resize) setGeometry(surface_->rect());
        if (event->type() == QEvent::KeyPress && state_->eyedropper().active() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            state_->cancelEyedropper();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InkTapOverlay::mousePressEvent(QMouseEvent* event) {
    // The keyboard stays on the drawing, so Escape reaches the eyedropper.
    if (!surface_->hasFocus()) surface_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void InkTapOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton || state_->eyedropper().active()) tapAt(event->position());
}

void InkTapOverlay::tapAt(QPointF viewPoint) {
    const QPointF at = state_->view().toCanvas(viewPoint);
    QPointer<InkTapOverlay> self(this);
    if (state_->eyedropper().active()) {
        auto t = InkTapOverlayTasks::sample(self, state_, at);
        Q_UNUSED(t);
    } else if (state_->tool() == InkTool::fill) {
        auto t = InkTapOverlayTasks::fill(self, state_, at);
        Q_UNUSED(t);
    }
}

void InkTapOverlay::paintEvent(QPaintEvent*) {
    if (!state_->eyedropper().active()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QVgetHighContrastInkColor(paper_);
    QFont f = font();
    f.setPointSizeF(8.5);
    p.setFont(f);
    const QString text = eyedropperHint();
    const QFontMetrics fm(f);
    const QRectF box(8, 8, 10 + 14 + 6 + fm.horizontalAdvance(text) + 10, 6 + std::max(14, fm.height()) + 6);
    QColor bg = paper_;
    bg.setAlphaF(0.92);
    QColor border = ink;
    border.setAlphaF(ink.alphaF() * 0.18);
    p.setPen(QPen(border, 1));
    p.setBrush(bg);
    p.drawRoundedRect(box, 8, 8);
    QColor iconColor = ink;
    iconColor.setAlphaF(ink.alphaF() * 0.85);
    const QPointF c(box.left() + 10 + 7, box.center().y());
    p.setPen(QPen(iconColor, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 4.5, 4.5);
    p.drawLine(c + QPointF(-7, 0), c + QPointF(-4.5, 0));
    p.drawLine(c + QPointF(4.5, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(0, -7), c + QPointF(0, -4.5));
    p.drawLine(c + QPointF(0, 4.5), c + QPointF(0, 7));
    QColor textColor = ink;
    textColor.setAlphaF(ink.alphaF() * 0.9);
    p.setPen(textColor);
    p.drawText(QRectF(box.left() + 30, box.top(), box.width() - 40, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace skerrow
