#pragma once

// A small overview of the whole note graph: every node a dot, every edge a hairline and a frame
// around what the view shows. A press or a drag on it asks for the view to fly to that point.
// It reads the view's present graph and camera at each paint, so it follows the layout.

#include "utils/app_api.h"

#include <QWidget>
#include <functional>

namespace skerrow {

class GraphView;

class SKERROW_APP_API GraphMinimap : public QWidget {
    Q_OBJECT
public:
    GraphMinimap(GraphView* view, std::function<void(const QPointF&)> onNavigate, QWidget* parent);
    // Takes the size for the view's present width.
    void updateSize();
    int navigations() const { return navigations_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void navigate(const QPointF& mapPoint);

    GraphView* view_;
    std::function<void(const QPointF&)> onNavigate_;
    int navigations_ = 0;
};

}  // namespace skerrow
