#pragma once

// Over a drawing's surface while the select tool is in use: a rectangle or a free-hand loop
// selects, a drag inside the selection moves it, its handles scale and rotate it (Shift keeps
// the aspect or snaps the angle), each commit one undo step; the floating bar above the
// selection copies, cuts, deletes and pastes, and takes its own press.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class SKERROW_APP_API InkSelectOverlay : public QWidget {
    Q_OBJECT
public:
    InkSelectOverlay(std::shared_ptr<InkCanvasState> state, QWidget* surface);

    void setPaperColor(const QColor& paper);
    void setMessage(std::function<void(QString)> message) { message_ = std::move(message); }
    // The floating bar (shown over a selection while nothing is dragged), for tests.
    QWidget* actionBar() const { return bar_; }

    // The gestures at points of the surface, as the pointer gives them.
    void press(QPointF viewPoint);
    void move(QPointF viewPoint, bool shift);
    void release(QPointF viewPoint, bool shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Gesture { idle, marquee, lasso, move, handle };
    void refresh();
    void placeBar();
    void resetGesture();
    void drag(QPointF p, bool shift);
    InkSelectionIds ids() const;
    std::optional<QRectF> unionBounds() const;
    InkSelectionRules rules() const;

    std::shared_ptr<InkCanvasState> state_;
    QWidget* surface_;
    QColor paper_ = Qt::white;
    std::function<void(QString)> message_;
    QWidget* bar_ = nullptr;
    Gesture gesture_ = Gesture::idle;
    QPointF anchor_;   // marquee corner, move start, or the pointer at the handle's press
    QPointF current_;  // marquee's moving corner
    QList<QPointF> lasso_;
    QPointF moveDelta_;
    SelectionHandle handle_ = SelectionHandle::none;
    QRectF startRect_;
    QPointF pivot_;
    double rotateStartAngle_ = 0;
    InkTransform transform_;
    InkSelectionIds captured_;
};

}  // namespace skerrow
