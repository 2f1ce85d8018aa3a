#pragma once

// The board's overview in its lower right corner: a press or a drag on it moves the view
// there. A child widget of its own: its hover look repaints only itself, and it repaints for
// the board only when the board's revision, the view or the colours change.

#include "core/canvas/canvas_view_math.h"
#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPixmap>
#include <tuple>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace skerrow {

class SKERROW_APP_API CanvasMinimap : public QWidget {
    Q_OBJECT
public:
    explicit CanvasMinimap(QWidget* parent);

    struct State {
        const CanvasData* data = nullptr;
        int revision = 0;
        CanvasView view;
        QSizeF viewSize;
        QColor paper = Qt::white;
        QColor ink = Qt::black;
        friend bool operator==(const State&, const State&) = default;
    };
    // Repaints only when something it shows differs; true when it did.
    bool setState(const State& state);
    // Called with the canvas point under a press or drag.
    std::function<void(QPointF)> onNavigate;
    bool hovered() const { return hovered_; }
    int paintCount() const { return paints_; }
    // The canvas point a point of the map stands for; nothing without nodes.
    std::optional<QPointF> canvasPointAt(QPointF local) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void navigate(QPointF local);
    State state_;
    bool hovered_ = false;
    double opacity_ = 0.85;
    QVariantAnimation* fade_ = nullptr;
    int paints_ = 0;
    // The panel with the board's part, kept while the nodes' places, sizes and colours, the
    // edges' ends, the colours and the hover stay.
    QPixmap panel_;
    std::tuple<size_t, QRgb, QRgb, qreal, double, bool> panelKey_{};
};

}  // namespace skerrow
