#pragma once

// The pill of buttons floating over the selected nodes: colour, shape, preset, badge,
// collapse, copy, duplicate, delete, and under More the border, align, distribute and
// group. It keeps no state: the board hands it values and callbacks at each rebuild.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

namespace skerrow {

// One button; anchored buttons pass the middle of their bottom edge in global coordinates.
class SKERROW_APP_API CanvasToolButton : public QAbstractButton {
    Q_OBJECT
public:
    CanvasToolButton(CanvasIcon icon, const QString& tooltip, QColor color, QWidget* parent = nullptr);
    QPoint anchor() const { return mapToGlobal(QPoint(width() / 2, height())); }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasIcon icon_;
    QColor color_;
};

struct CanvasSelectionToolbarModel {
    QColor paperColor = Qt::white;
    QColor inkColor = Qt::black;
    int selectedCount = 0;
    bool hasCollapsed = false;
    bool showMore = false;
    std::function<void(QPoint)> onColor, onShape, onStylePreset, onEmojiBadge, onBorder, onAlign, onDistribute;
    std::function<void()> onToggleCollapse, onCopy, onDuplicate, onDelete, onToggleMore;
    std::function<void()> onGroup;  // only with two or more selected
};

class SKERROW_APP_API CanvasSelectionToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CanvasSelectionToolbar(QWidget* parent = nullptr);
    // Rebuilds the buttons when what they show changed; the callbacks are always taken.
    void setModel(CanvasSelectionToolbarModel model);
    const CanvasSelectionToolbarModel& model() const { return model_; }
    // The button whose tooltip is text, for tests and the walk.
    CanvasToolButton* button(const QString& tooltip) const;
    static constexpr int kHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    CanvasSelectionToolbarModel model_;
    QString key_;
};

// Where the toolbar's top-left corner goes for selection bounds in a view of viewSize: above the
// selection, or below it when there is no room above. keepClear holds the connection points of
// the other cards in view: when the chosen side would cover one, the other side is taken if it
// covers fewer (a toolbar over a point takes the press meant for an edge). drawnWidth, when
// known, is the toolbar's real width for that test. leftChrome is the width of the host's chrome
// over the view's left edge (the side rail), which the toolbar keeps clear of.
SKERROW_APP_API QPointF placeSelectionToolbar(const QRectF& bounds, int selectedCount, bool expanded, QSizeF viewSize,
                                              const QList<QPointF>& keepClear = {}, double drawnWidth = 0,
                                              double leftChrome = 0);

}  // namespace skerrow
