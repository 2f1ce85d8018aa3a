#include "widgets/small_text_button.h"

#include "utils/color_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace skerrow {

namespace {
constexpr qint64 kEaseMs = 120;
}

SmallTextButton::SmallTextButton(const QString& label, QColor color, bool primary, QWidget* parent)
    : QPushButton(label, parent), color_(color), primary_(primary) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(primary ? QFont::DemiBold : QFont::Normal);
    setFont(f);
    tint_ = targetOpacity();
}

double SmallTextButton::tintFor(bool primary, bool hovered) {
    if (primary) return hovered ? 0.18 : 0.10;
    return hovered ? 0.06 : 0.0;
}

double SmallTextButton::targetOpacity() const { return tintFor(primary_, hovered_); }

QSize SmallTextButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 20, fm.height() + 8};
}

void SmallTextButton::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    from_ = tint_;
    startMs_ = Clock::current().nowMs();
    QPointer<SmallTextButton> self(this);
    frames_.startPeriodic(16, [self] {
        if (self) self->step();
    });
    update();
}

void SmallTextButton::step() {
    const double t = std::clamp(double(Clock::current().nowMs() - startMs_) / double(kEaseMs), 0.0, 1.0);
    tint_ = from_ + (targetOpacity() - from_) * t;
    if (t >= 1.0) frames_.stop();
    update();
}

void SmallTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (tint_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, withOpacity(color_, tint_));
    }
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(color_, 0.6), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    p.setPen(color_);
    p.setFont(font());
    p.drawText(rect().adjusted(10, 4, -10, -4), Qt::AlignCenter, text());
}

void SmallTextButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    setHovered(true);
}

void SmallTextButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    setHovered(false);
}

void SmallTextButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    // No frames for a hidden button: it shows its resting tint when it comes back.
    frames_.stop();
    hovered_ = false;
    tint_ = targetOpacity();
}

}  // namespace skerrow
