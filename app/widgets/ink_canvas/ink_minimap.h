#pragma once

// The minimap an ink canvas shows over its drawing: every visible stroke as a thin
// polyline at a reduced scale with the part of the drawing the view shows, in a
// small raised box. A press or a drag on it asks the canvas to centre its view on
// the drawing point under the pointer (navigateRequested).

#include "core/ink_canvas/ink_overlays.h"
#include "utils/app_api.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

namespace skerrow {

class SKERROW_APP_API InkMinimap : public QWidget {
    Q_OBJECT
public:
    // Room around the box for its shadow.
    static constexpr int shadowMargin = 8;

    explicit InkMinimap(QWidget* parent = nullptr);

    // The owner sets a new painter whenever the drawing, the view transform or the colours
    // change; the widget repaints only when the painter says so and takes the size that the
    // drawing's proportions give.
    void setPainter(const InkMinimapPainter& painter);
    const InkMinimapPainter& painter() const { return painter_; }

    // Where the strokes are drawn, in widget coordinates: inside the one-unit margin of the box.
    QRectF mapArea() const;
    QSize sizeHint() const override;

signals:
    void navigateRequested(QPointF canvasPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF box() const;
    void navigateTo(QPointF local);

    InkMinimapPainter painter_;
    // The paper and strokes at the last size and colours: a view change only draws its frame
    // over them, a drawing of thousands of strokes is not drawn again.
    QImage content_;
    InkMinimapPainter contentOf_;
    // A big drawing's content is drawn on a worker; meanwhile the last content (or the paper)
    // shows. One at a time: a content asked for meanwhile is started when it ends.
    QFutureWatcher<QImage>* pending_ = nullptr;
    InkMinimapPainter pendingOf_;
    void startContent(QSizeF area, qreal dpr);
    bool dragging_ = false;
};

}  // namespace skerrow
