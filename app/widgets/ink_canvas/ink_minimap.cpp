#include "widgets/ink_canvas/ink_minimap.h"

#include "core/canvas/node_card_painter.h"
#include "utils/color_utils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace skerrow {
namespace {

constexpr double kBoxRadius = 6;
constexpr double kAreaRadius = 4;
constexpr double kElevation = 3;
// Up to this many points the content is drawn at once (a few milliseconds); above, on a worker.
constexpr qsizetype kPointsDrawnAtOnce = 100'000;

QImage contentImage(const InkMinimapPainter& painter, QSizeF area, qreal dpr) {
    QImage image((area * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter cp(&image);
    painter.paintContent(cp, area);
    return image;
}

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
    const bool sized = !content_.isNull() && content_.size() == pixels && content_.devicePixelRatio() == dpr;
    if (!sized || painter_.contentDiffers(contentOf_)) {
        qsizetype points = 0;
        for (const InkStroke& s : std::as_const(painter_.strokes)) points += qsizetype(s.points.size());
        if (points <= kPointsDrawnAtOnce) {
            content_ = contentImage(painter_, area.size(), dpr);
            contentOf_ = painter_;
        } else {
            startContent(area.size(), dpr);
        }
    }
    if (!content_.isNull() && content_.size() == pixels && content_.devicePixelRatio() == dpr)
        p.drawImage(QPointF(0, 0), content_);
    else
        p.fillRect(QRectF(QPointF(0, 0), area.size()), painter_.paperColor);
    painter_.paintFrame(p, area.size());
}

void InkMinimap::startContent(QSizeF area, qreal dpr) {
    if (pending_) return;  // its end starts the next one if this one is still wanted
    pendingOf_ = painter_;
    pending_ = new QFutureWatcher<QImage>(this);
    connect(pending_, &QFutureWatcher<QImage>::finished, this, [this] {
        QImage image = pending_->result();
        pending_->deleteLater();
        pending_ = nullptr;
        const QSize pixels = (mapArea().size() * devicePixelRatioF()).toSize();
        if (!pendingOf_.contentDiffers(painter_) && image.size() == pixels) {
            content_ = std::move(image);
            contentOf_ = pendingOf_;
        }
        pendingOf_ = {};
        update();  // shows the new content, or asks again for what changed meanwhile
    });
    // The worker holds its own copies (the strokes are shared, never changed in place).
    pending_->setFuture(QtConcurrent::run([painter = painter_, area, dpr] { return contentImage(painter, area, dpr); }));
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
