#include "widgets/decorations/decoration_handle_overlay.h"

#include "config/s.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

constexpr int kHandleSide = 18;  // the hit area; the dot drawn inside is smaller
constexpr double kRotateReach = 24;  // the rotate handle's distance above the top edge

// A callback is run from a copy: what it stores hands the overlay new inputs, which replace it.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (!f) return;
    const F copy = f;
    copy(std::forward<A>(args)...);
}

QPointF turned(QPointF p, QPointF centre, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const QPointF d = p - centre;
    return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

QColor accentFor(const QColor& paper) {
    return paper.lightnessF() > 0.5 ? QColor(0x1E, 0x6F, 0xE8) : QColor(0x8A, 0xB4, 0xF8);
}

}  // namespace

double decorationFrameGap(QSizeF screenBox) { return std::min(screenBox.width(), screenBox.height()) < 48 ? 9 : 3; }

double decorationScaleForDrag(QPointF centre, QPointF press, QPointF now, double startScale) {
    const double from = std::hypot(press.x() - centre.x(), press.y() - centre.y());
    const double to = std::hypot(now.x() - centre.x(), now.y() - centre.y());
    if (!(from > 0.5) || !std::isfinite(to) || !std::isfinite(startScale)) return std::clamp(startScale, 0.1, 10.0);
    return std::clamp(startScale * to / from, 0.1, 10.0);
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

// One handle: a dot that follows the pointer while pressed and reports through the overlay.
class DecorationHandle : public QWidget {
public:
    DecorationHandle(DecorationHandleOverlay* overlay, bool rotate, QWidget* host)
        : QWidget(host), overlay_(overlay), rotate_(rotate) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(rotate ? Qt::CrossCursor : Qt::SizeFDiagCursor);
        setAccessibleName(rotate ? localizedOrEnglish(QStringLiteral("Rotate"), QStringLiteral("旋转"))
                                 : localizedOrEnglish(QStringLiteral("Resize"), QStringLiteral("缩放")));
        resize(kHandleSide, kHandleSide);
    }
    bool pressed() const { return pressed_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentFor(overlay_->inputs().paper);
        p.setPen(QPen(accent, 1.5));
        p.setBrush(overlay_->inputs().paper);
        const QRectF dot = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.drawEllipse(dot);
        if (rotate_) {
            p.setBrush(accent);
            p.drawEllipse(dot.center(), 2, 2);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        const DecorationHandleOverlay::Inputs& in = overlay_->inputs();
        pressed_ = true;
        centre_ = in.box.center();
        startScale_ = in.scale;
        press_ = hostPoint(e);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_) return e->ignore();
        const QPointF at = hostPoint(e);
        const DecorationHandleOverlay::Inputs& in = overlay_->inputs();
        if (rotate_) {
            call(in.onRotate, decorationRotationForPointer(centre_, at, e->modifiers() & Qt::ShiftModifier));
        } else {
            call(in.onScale, decorationScaleForDrag(centre_, press_, at, startScale_));
        }
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!pressed_ || e->button() != Qt::LeftButton) return e->ignore();
        pressed_ = false;
        e->accept();
        call(overlay_->inputs().onEnd);
    }

private:
    QPointF hostPoint(const QMouseEvent* e) const { return parentWidget()->mapFromGlobal(e->globalPosition()); }

    DecorationHandleOverlay* overlay_;
    bool rotate_;
    bool pressed_ = false;
    QPointF centre_;
    QPointF press_;
    double startScale_ = 1;
};

DecorationHandleOverlay::DecorationHandleOverlay(QWidget* host, Inputs inputs)
    : QObject(host), host_(host), inputs_(std::move(inputs)) {
    for (int i = 0; i < 5; ++i) {
        auto* h = new DecorationHandle(this, i == 4, host);
        h->show();
        handles_.append(h);
    }
    place();
}

DecorationHandleOverlay::~DecorationHandleOverlay() {
    for (const QPointer<QWidget>& h : handles_) delete h.data();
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

QWidget* DecorationHandleOverlay::rotateHandle() const { return handles_.value(4).data(); }

bool DecorationHandleOverlay::dragging() const {
    for (const QPointer<QWidget>& h : handles_)
        if (h && static_cast<DecorationHandle*>(h.data())->pressed()) return true;
    return false;
}

void DecorationHandleOverlay::place() {
    const double gap = decorationFrameGap(inputs_.box.size());
    const QRectF frame = inputs_.box.adjusted(-gap, -gap, gap, gap);
    const QPointF c = inputs_.box.center();
    const double a = inputs_.rotation;
    const QPointF spots[5] = {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft(),
                              QPointF(c.x(), frame.top() - kRotateReach)};
    for (int i = 0; i < 5 && i < handles_.size(); ++i) {
        QWidget* h = handles_[i];
        if (!h) continue;
        const QPointF at = turned(spots[i], c, a);
        h->move(int(std::lround(at.x() - kHandleSide / 2.0)), int(std::lround(at.y() - kHandleSide / 2.0)));
        h->raise();
        h->update();
    }
}

}  // namespace skerrow
