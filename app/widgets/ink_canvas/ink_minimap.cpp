#include "widgets/ink_canvas/ink_minimap.h"

#include "core/canvas/node_card_painter.h"
#include "utils/color_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace skerrow {
namespace {

constexpr double kBoxRadius = 6;
constexpr double kAreaRadius = 4;
constexpr double kElevation = 3;

// colour over paper, as an opaque colour.
QColor over(const QColor& colour, const QColor& paper) {
    const double a = colour.alphaF();
    auto mix = [a](double c, double p) { return c * a + p * (1 - a); };
    return QColor::fromRgbF(float(mix(colour.redF(), paper.redF())), float(mix(colour.greenF(), paper.greenF())),
                            float(mix(colour.blueF(), paper.blueF())));
}

}  // namespace

InkMinimap::InkMinimap(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void InkMinimap::setPainter(const InkMinimapPainter& painter) {
    const bool resized = painter.canvasSize != painter_.canvasSize;
    const bool repaint = painter.shouldRepaint(painter_);
    painter_ = painter;
    if (resized) setFixedSize(sizeHint());
    if (repaint) update();
}

QSize InkMinimap::sizeHint() const {
    const QSizeF map = InkMinimapPainter::minimapSize(painter_.canvasSize);
    return QSize(int(std::ceil(map.width())) + 2 + 2 * shadowMargin, int(std::ceil(map.height())) + 2 + 2 * shadowMargin);
}

QRectF InkMinimap::box() const {
    const QSizeF map = InkMinimapPainter::minimapSize(painter_.canvasSize);
    return QRectF(shadowMargin, shadowMargin, map.width() + 2, map.height() + 2);
}

QRectF InkMinimap::mapArea() const { return box().adjusted(1, 1, -1, -1); }

void InkMinimap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = box();
    const QColor accent = painter_.accentColor;

    // Raised surface: a soft shadow in the accent colour under the box.
    QPainterPath shape;
    shape.addRoundedRect(outer, kBoxRadius, kBoxRadius);
    fillBlurredPath(p, shape.translated(0, kElevation / 2), withOpacity(accent, 0.25), kElevation / 2);

    // The box: the accent at 5 % over the paper, a 1-unit border at 22 %.
    p.setPen(QPen(withOpacity(accent, 0.22), 1));
    p.setBrush(over(withOpacity(accent, 0.05), painter_.paperColor));
    p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);

    const QRectF area = mapArea();
    QPainterPath clip;
    clip.addRoundedRect(area, kAreaRadius, kAreaRadius);
    p.setClipPath(clip);
    p.translate(area.topLeft());
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (area.size() * dpr).toSize();
    if (content_.isNull() || content_.size() != pixels || content_.devicePixelRatio() != dpr ||
        painter_.contentDiffers(contentOf_)) {
        content_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        content_.setDevicePixelRatio(dpr);
        content_.fill(Qt::transparent);
        QPainter cp(&content_);
        painter_.paintContent(cp, area.size());
        contentOf_ = painter_;
    }
    p.drawImage(QPointF(0, 0), content_);
    painter_.paintFrame(p, area.size());
}

void InkMinimap::navigateTo(QPointF local) {
    const QRectF area = mapArea();
    emit navigateRequested(InkMinimapPainter::canvasPointAt(local - area.topLeft(), area.size(), painter_.canvasSize));
}

void InkMinimap::mousePressEvent(QMouseEvent* event) {
    // The whole box takes presses, also where nothing is drawn; the shadow around it does not.
    if (event->button() != Qt::LeftButton || !box().contains(event->position())) {
        event->ignore();
        return;
    }
    dragging_ = true;
    navigateTo(event->position());
}

void InkMinimap::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    // A drag that leaves the minimap keeps reporting points on the drawing's edge.
    navigateTo(event->position());
}

void InkMinimap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace skerrow
