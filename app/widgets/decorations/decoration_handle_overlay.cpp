#include "widgets/decorations/decoration_handle_overlay.h"

#include "config/s.h"
#include "core/canvas/canvas_colors.h"
#include "utils/color_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

constexpr int kHandleSide = DecorationHandleOverlay::kHandleHitSide;  // the hit area; the mark drawn inside is smaller

// A callback is run from a copy: what it stores hands the overlay new inputs, which replace it.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (!f) return;
    const F copy = f;
    copy(std::forward<A>(args)...);
}

constexpr SelectionHandle kOrder[] = {
    SelectionHandle::scaleTopLeft,    SelectionHandle::scaleTopRight,  SelectionHandle::scaleBottomRight,
    SelectionHandle::scaleBottomLeft, SelectionHandle::scaleTopEdge,   SelectionHandle::scaleRightEdge,
    SelectionHandle::scaleBottomEdge, SelectionHandle::scaleLeftEdge,  SelectionHandle::rotate,
};

QString handleName(SelectionHandle h) {
    switch (h) {
    case SelectionHandle::scaleTopLeft: return localizedOrEnglish(QStringLiteral("Scale from top left"), QStringLiteral("从左上角缩放"));
    case SelectionHandle::scaleTopRight: return localizedOrEnglish(QStringLiteral("Scale from top right"), QStringLiteral("从右上角缩放"));
    case SelectionHandle::scaleBottomRight:
        return localizedOrEnglish(QStringLiteral("Scale from bottom right"), QStringLiteral("从右下角缩放"));
    case SelectionHandle::scaleBottomLeft:
        return localizedOrEnglish(QStringLiteral("Scale from bottom left"), QStringLiteral("从左下角缩放"));
    case SelectionHandle::scaleTopEdge: return localizedOrEnglish(QStringLiteral("Scale from top edge"), QStringLiteral("从上边缩放"));
    case SelectionHandle::scaleRightEdge: return localizedOrEnglish(QStringLiteral("Scale from right edge"), QStringLiteral("从右边缩放"));
    case SelectionHandle::scaleBottomEdge:
        return localizedOrEnglish(QStringLiteral("Scale from bottom edge"), QStringLiteral("从下边缩放"));
    case SelectionHandle::scaleLeftEdge: return localizedOrEnglish(QStringLiteral("Scale from left edge"), QStringLiteral("从左边缩放"));
    case SelectionHandle::rotate: return localizedOrEnglish(QStringLiteral("Rotate"), QStringLiteral("旋转"));
    case SelectionHandle::none: break;
    }
    return {};
}

Qt::CursorShape cursorFor(SelectionHandle h) {
    switch (h) {
    case SelectionHandle::scaleTopLeft:
    case SelectionHandle::scaleBottomRight: return Qt::SizeFDiagCursor;
    case SelectionHandle::scaleTopRight:
    case SelectionHandle::scaleBottomLeft: return Qt::SizeBDiagCursor;
    case SelectionHandle::scaleTopEdge:
    case SelectionHandle::scaleBottomEdge: return Qt::SizeVerCursor;
    case SelectionHandle::scaleLeftEdge:
    case SelectionHandle::scaleRightEdge: return Qt::SizeHorCursor;
    case SelectionHandle::rotate: return Qt::OpenHandCursor;
    case SelectionHandle::none: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

double decorationFrameGap(QSizeF) { return 0; }

double decorationScaleForDrag(QPointF centre, QPointF press, QPointF now, double startScale) {
    const double from = std::hypot(press.x() - centre.x(), press.y() - centre.y());
    const double to = std::hypot(now.x() - centre.x(), now.y() - centre.y());
    if (!(from > 0.5) || !std::isfinite(to) || !std::isfinite(startScale)) return std::clamp(startScale, 0.1, 10.0);
    return std::clamp(startScale * to / from, 0.1, 10.0);
}

double decorationScaleForHandle(SelectionHandle handle, const QRectF& startRect, QPointF pointer, double startScale,
                                bool shift) {
    const QPointF pivot = pivotForHandle(handle, startRect);
    const auto [sx, sy] = scaleForHandle(handle, pivot, pointer, shift, startRect);
    const double next = startScale * (std::abs(sx) + std::abs(sy)) / 2;
    if (!std::isfinite(next)) return std::clamp(startScale, 0.1, 10.0);
    return std::clamp(next, 0.1, 10.0);
}

double decorationRotationForHandle(const QRectF& startRect, QPointF startHandle, QPointF pointer, double startRotation,
                                   bool shift) {
    const QPointF c = startRect.center();
    const double a0 = std::atan2(startHandle.y() - c.y(), startHandle.x() - c.x());
    const double a1 = std::atan2(pointer.y() - c.y(), pointer.x() - c.x());
    return snapRotation(shift, startRotation + (a1 - a0));
}

double decorationRotationForPointer(QPointF centre, QPointF pointer, bool snap) {
    const QPointF d = pointer - centre;
    if (d.isNull()) return 0;
    // Straight up is 0; clockwise on screen (y down) is positive.
    double a = std::atan2(d.y(), d.x()) + std::numbers::pi / 2;
    if (a > std::numbers::pi) a -= 2 * std::numbers::pi;
    if (snap) {
        const double step = std::numbers::pi / 12;
        a = std::round(a / step) * step;
        if (a > std::numbers::pi - 1e-9) a -= 2 * std::numbers::pi;
    }
    return a;
}

// The line from the box's top middle to the rotate handle; lets every press through.
class DecorationTether : public QWidget {
public:
    DecorationTether(DecorationHandleOverlay* overlay, QWidget* host) : QWidget(host), overlay_(overlay) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor ink = QVgetHighContrastInkColor(overlay_->inputs().paper);
        ink.setAlphaF(overlay_->activeHandle() == SelectionHandle::rotate ? 0.8 : 0.4);
        p.setPen(QPen(ink, 1));
        const double x = width() / 2.0;
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }

private:
    DecorationHandleOverlay* overlay_;
};

// One handle: reports its drag through the overlay, working from the values at its press.
class DecorationHandle : public QWidget {
public:
    DecorationHandle(DecorationHandleOverlay* overlay, SelectionHandle which, QWidget* host)
        : QWidget(host), overlay_(overlay), which_(which) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_Hover);
        setCursor(cursorFor(which));
        setAccessibleName(handleName(which));
        resize(kHandleSide, kHandleSide);
    }
    bool pressed() const { return pressed_; }
    SelectionHandle which() const { return which_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor paper = overlay_->inputs().paper;
        const QColor accent = canvasAccentFor(paper);
        const bool hovered = overlay_->hoveredHandle() == which_;
        QColor border = accent;
        if (!hovered) border.setAlphaF(0.55);
        p.setPen(QPen(border, 1.5));
        p.setBrush(hovered ? accent : paper);
        const bool grow = hovered && overlay_->activeHandle() == SelectionHandle::none;
        const double side = (which_ == SelectionHandle::rotate ? 10.0 : 9.0) * (grow ? 1.15 : 1.0);
        const QRectF mark(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
        if (which_ == SelectionHandle::rotate) p.drawEllipse(mark);
        else p.drawRoundedRect(mark, 2, 2);
    }
    void enterEvent(QEnterEvent*) override { overlay_->setHovered(which_, true); }
    void leaveEvent(QEvent*) override { overlay_->setHovered(which_, false); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        const DecorationHandleOverlay::Inputs& in = overlay_->inputs();
        pressed_ = true;
        startRect_ = in.box;
        startScale_ = in.scale;
        startRotation_ = in.rotation;
        startHandle_ = handlePosition(which_, startRect_);
        press_ = hostPoint(e);
        overlay_->setActive(which_);
        if (which_ == SelectionHandle::rotate) setCursor(Qt::ClosedHandCursor);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_ || overlay_->activeHandle() != which_) return e->ignore();
        const QPointF pointer = startHandle_ + (hostPoint(e) - press_);
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const DecorationHandleOverlay::Inputs& in = overlay_->inputs();
        if (which_ == SelectionHandle::rotate)
            call(in.onRotate, decorationRotationForHandle(startRect_, startHandle_, pointer, startRotation_, shift));
        else
            call(in.onScale, decorationScaleForHandle(which_, startRect_, pointer, startScale_, shift));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!pressed_ || e->button() != Qt::LeftButton) return e->ignore();
        pressed_ = false;
        e->accept();
        if (which_ == SelectionHandle::rotate) setCursor(Qt::OpenHandCursor);
        overlay_->setActive(SelectionHandle::none);
        call(overlay_->inputs().onEnd);
    }

private:
    QPointF hostPoint(const QMouseEvent* e) const { return parentWidget()->mapFromGlobal(e->globalPosition()); }

    DecorationHandleOverlay* overlay_;
    SelectionHandle which_;
    bool pressed_ = false;
    QRectF startRect_;
    QPointF startHandle_;
    QPointF press_;
    double startScale_ = 1;
    double startRotation_ = 0;
};

DecorationHandleOverlay::DecorationHandleOverlay(QWidget* host, Inputs inputs)
    : QObject(host), host_(host), inputs_(std::move(inputs)) {
    auto* tether = new DecorationTether(this, host);
    tether->show();
    tether_ = tether;
    for (SelectionHandle which : kOrder) {
        auto* h = new DecorationHandle(this, which, host);
        h->show();
        handles_.append(h);
    }
    place();
}

DecorationHandleOverlay::~DecorationHandleOverlay() {
    for (const QPointer<QWidget>& h : handles_) delete h.data();
    delete tether_.data();
}

void DecorationHandleOverlay::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    place();
}

QList<QWidget*> DecorationHandleOverlay::handles() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& h : handles_) out.append(h.data());
    return out;
}

QWidget* DecorationHandleOverlay::handle(SelectionHandle which) const {
    for (const QPointer<QWidget>& h : handles_)
        if (h && static_cast<DecorationHandle*>(h.data())->which() == which) return h.data();
    return nullptr;
}

QWidget* DecorationHandleOverlay::rotateHandle() const { return handle(SelectionHandle::rotate); }

QWidget* DecorationHandleOverlay::tether() const { return tether_.data(); }

bool DecorationHandleOverlay::dragging() const { return active_ != SelectionHandle::none; }

void DecorationHandleOverlay::setActive(SelectionHandle h) {
    active_ = h;
    if (tether_) tether_->update();
    for (const QPointer<QWidget>& w : handles_)
        if (w) w->update();
}

void DecorationHandleOverlay::setHovered(SelectionHandle h, bool on) {
    if (on) hovered_ = h;
    else if (hovered_ == h) hovered_ = SelectionHandle::none;
    for (const QPointer<QWidget>& w : handles_)
        if (w) w->update();
}

void DecorationHandleOverlay::place() {
    // Handles sit on the upright box, even for a turned decoration.
    const QRectF box = inputs_.box;
    const QPointF top(box.center().x(), box.top());
    const QPointF knob = handlePosition(SelectionHandle::rotate, box);
    if (tether_) {
        tether_->setGeometry(int(std::lround(top.x() - 1)), int(std::lround(knob.y())), 3,
                             std::max(1, int(std::lround(top.y() - knob.y()))));
        tether_->raise();
        tether_->update();
    }
    for (const QPointer<QWidget>& w : handles_) {
        if (!w) continue;
        const QPointF at = handlePosition(static_cast<DecorationHandle*>(w.data())->which(), box);
        w->move(int(std::lround(at.x() - kHandleSide / 2.0)), int(std::lround(at.y() - kHandleSide / 2.0)));
        w->raise();
        w->update();
    }
}

}  // namespace skerrow
