#pragma once

// The card in the board's lower right corner while exactly one edge is selected: its
// width, arrows, line style, dash, colour and reversal. Stateless: rebuilt from the edge.

#include "models/canvas_data.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace skerrow {

struct CanvasEdgePanelModel {
    CanvasEdge edge;
    QColor paperColor = Qt::white;
    QColor inkColor = Qt::black;
    std::optional<QString> defaultEdgeStyle;
    std::function<void(double)> onStrokeWidth;
    std::function<void()> onToggleDashed;
    std::function<void(const QString&)> onArrowMode;
    std::function<void(const QString&)> onStyle;
    std::function<void()> onColor;
    std::function<void()> onReverse;
};

class SKERROW_APP_API CanvasEdgePropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit CanvasEdgePropertyPanel(QWidget* parent = nullptr);
    void setModel(CanvasEdgePanelModel model);
    // The segment or chip named text (its label or tooltip).
    QAbstractButton* control(const QString& name) const;
    // Whether the segment named text is drawn as chosen.
    bool isSelected(const QString& name) const;
    static constexpr int kWidth = 240;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    CanvasEdgePanelModel model_;
    QString key_;
};

}  // namespace skerrow
