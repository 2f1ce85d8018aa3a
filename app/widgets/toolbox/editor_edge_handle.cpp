#include "widgets/toolbox/editor_edge_handle.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/theme_roles.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace skerrow {

namespace {

constexpr int kToolboxZone = 48;
constexpr int kAiZone = 36;

double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// A zone takes the presses and carries the name; the handle draws it.
class Zone : public QAbstractButton {
public:
    Zone(QWidget* parent, std::function<void(bool)> hover) : QAbstractButton(parent), hover_(std::move(hover)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        hover_(true);
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        hover_(false);
    }

private:
    std::function<void(bool)> hover_;
};

QColor ofBase(bool dark, double opacity) { return dark ? faded(Qt::white, opacity) : faded(Qt::black, opacity); }

}  // namespace

EdgeHandleColors EdgeHandleColors::forPaper(const QColor& paper) {
    EdgeHandleColors c;
    c.dark = relativeLuminance(paper) < 0.5;
    const bool d = c.dark;
    c.stripIdle = ofBase(d, d ? 0.10 : 0.08);
    c.stripHovered = ofBase(d, d ? 0.14 : 0.11);
    c.stripOpen = ofBase(d, d ? 0.28 : 0.22);
    c.zoneHighlight = ofBase(d, d ? 0.22 : 0.18);
    c.icon = ofBase(d, d ? 0.65 : 0.55);
    c.dot = ofBase(d, d ? 0.30 : 0.22);
    c.separator = ofBase(d, d ? 0.08 : 0.06);
    c.aiAccent = d ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xFF, 0xA7, 0x26);
    return c;
}

EditorEdgeHandle::EditorEdgeHandle(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), controller_(in_.controller) {
    setObjectName(QStringLiteral("editorEdgeHandle"));
    setAttribute(Qt::WA_Hover);
    toolboxZone_ = new Zone(this, [this](bool on) {
        toolboxHovered_ = on;
        update();
    });
    toolboxZone_->setObjectName(QStringLiteral("edgeHandleToolbox"));
    aiZone_ = new Zone(this, [this](bool on) {
        aiHovered_ = on;
        update();
    });
    aiZone_->setObjectName(QStringLiteral("edgeHandleAi"));
    connect(toolboxZone_, &QAbstractButton::clicked, this, [this] {
        if (controller_) controller_->toggle();
    });
    connect(aiZone_, &QAbstractButton::clicked, this, [this] {
        if (!in_.aiTap || aiZone_->size().isEmpty()) return;
        in_.aiTap(QRect(aiZone_->mapToGlobal(QPoint(0, 0)), aiZone_->size()));
    });
    if (controller_) connect(controller_, &ToolboxController::changed, this, [this] { onController(); });
    retranslate();
    relayout();
}

void EditorEdgeHandle::setPaperColorHex(const QString& hex) {
    if (hex == in_.paperColorHex) return;
    in_.paperColorHex = hex;
    update();
}

void EditorEdgeHandle::setAi(bool show, bool accent) {
    if (show == in_.showAi && accent == in_.aiAccent) return;
    in_.showAi = show;
    in_.aiAccent = accent;
    relayout();
    update();
}

EdgeHandleColors EditorEdgeHandle::colors() const {
    return EdgeHandleColors::forPaper(QVcolorWithFallback(in_.paperColorHex, Qt::white));
}

QColor EditorEdgeHandle::stripColor() const {
    const EdgeHandleColors c = colors();
    const bool open = controller_ && controller_->isOpen();
    return open ? c.stripOpen : hovered_ ? c.stripHovered : c.stripIdle;
}

double EditorEdgeHandle::pulseValue(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 0.3 + 0.6 * easeInOut(t * 2) : 0.9 - 0.6 * easeInOut(t * 2 - 1);
}

double EditorEdgeHandle::drawnOpacity() const { return pulse_.isActive() ? pulseNow_ : 1.0; }

QSize EditorEdgeHandle::sizeHint() const {
    const bool wide = hovered_ || (controller_ && controller_->isOpen());
    return {wide ? 14 : 12, kToolboxZone + (in_.showAi ? 1 + kAiZone : 0)};
}

void EditorEdgeHandle::relayout() {
    const QSize s = sizeHint();
    if (size() != s) {
        // Grows to the left: the right edge stays against the page's edge.
        const int right = geometry().right();
        setGeometry(parentWidget() ? right - s.width() + 1 : x(), y(), s.width(), s.height());
    }
    toolboxZone_->setGeometry(0, 0, s.width(), kToolboxZone);
    aiZone_->setVisible(in_.showAi);
    aiZone_->setGeometry(0, kToolboxZone + 1, s.width(), kAiZone);
}

void EditorEdgeHandle::onController() {
    relayout();
    update();
    maybePulse();
}

bool EditorEdgeHandle::seen() const {
    const QWidget* w = window();
    return isVisible() && w && w->isActiveWindow();
}

void EditorEdgeHandle::maybePulse() {
    if (pulse_.isActive() || !controller_ || controller_->introShown() || !seen()) return;
    pulseStartMs_ = Clock::current().nowMs();
    pulseNow_ = pulseValue(0);
    pulse_.startPeriodic(16, [this] {
        if (!seen()) {
            stopPulse();
            return;
        }
        const double t = double(Clock::current().nowMs() - pulseStartMs_) / double(kPulseMs);
        if (t < 1.0) {
            pulseNow_ = pulseValue(t);
            update();
            return;
        }
        ++pulses_;
        if (pulses_ < kPulses) {
            pulseStartMs_ = Clock::current().nowMs();
            pulseNow_ = pulseValue(0);
            update();
            return;
        }
        pulse_.stop();
        update();
        if (controller_) controller_->markIntroShown();
        if (in_.introDone) in_.introDone();
    });
}

// A pulse cut short counts for nothing: the next time the handle is seen it starts again.
void EditorEdgeHandle::stopPulse() {
    pulse_.stop();
    update();
}

void EditorEdgeHandle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_) watchedWindow_->installEventFilter(this);
    }
    maybePulse();
}

void EditorEdgeHandle::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopPulse();
}

bool EditorEdgeHandle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        if (event->type() == QEvent::WindowDeactivate) stopPulse();
        if (event->type() == QEvent::WindowActivate) maybePulse();
    }
    return QWidget::eventFilter(watched, event);
}

void EditorEdgeHandle::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    relayout();
    update();
}

void EditorEdgeHandle::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = toolboxHovered_ = aiHovered_ = false;
    relayout();
    update();
}

void EditorEdgeHandle::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void EditorEdgeHandle::retranslate() {
    toolboxZone_->setToolTip(localized(QStringLiteral("Toolbox"), QStringLiteral("工具箱")));
    toolboxZone_->setAccessibleName(toolboxZone_->toolTip());
    aiZone_->setToolTip(localized(QStringLiteral("AI Assistant"), QStringLiteral("AI 助手")));
    aiZone_->setAccessibleName(aiZone_->toolTip());
}

void EditorEdgeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const EdgeHandleColors c = colors();
    const bool open = controller_ && controller_->isOpen();
    const double w = width();
    // The strip: left corners rounded by 8.
    QPainterPath strip;
    strip.addRoundedRect(QRectF(0, 0, w + 8, height()), 8, 8);
    p.fillPath(strip, stripColor());
    // The toolbox zone: highlighted while hovered or open; a dot, or a chevron.
    const QRectF tz(0, 0, w, kToolboxZone);
    if (toolboxHovered_ || open) {
        QPainterPath hl;
        hl.addRoundedRect(tz.adjusted(0, 0, 8, in_.showAi ? 0 : 0), 8, 8);
        p.save();
        p.setClipRect(tz);
        p.fillPath(hl, c.zoneHighlight);
        p.restore();
        p.setPen(QPen(c.icon, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF m = tz.center();
        const double dx = open ? 2.0 : -2.0;  // right when open, left when closed
        const QPointF pts[] = {{m.x() - dx, m.y() - 4}, {m.x() + dx, m.y()}, {m.x() - dx, m.y() + 4}};
        p.drawPolyline(pts, 3);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c.dot);
        p.drawEllipse(tz.center(), 2, 2);
    }
    if (!in_.showAi) return;
    p.fillRect(QRectF(0, kToolboxZone, w, 1), c.separator);
    const QRectF az(0, kToolboxZone + 1, w, kAiZone);
    const QColor aiInk = in_.aiAccent ? c.aiAccent : c.icon;
    if (aiHovered_) {
        p.save();
        p.setClipRect(az);
        QPainterPath hl;
        hl.addRoundedRect(az.adjusted(0, -8, 8, 0), 8, 8);
        p.fillPath(hl, c.zoneHighlight);
        p.restore();
        p.setPen(aiInk);
        QFont f = iconFont(13);
        p.setFont(f);
        p.drawText(az, Qt::AlignCenter, iconGlyph(QStringLiteral("auto_awesome")));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(in_.aiAccent ? c.aiAccent : c.dot);
        p.drawEllipse(az.center(), 2, 2);
    }
}

}  // namespace skerrow
