#pragma once

// The one-row bar for editing a board in a narrow window: select all or deselect, copy,
// delete, undo, redo, fit, (full density) add node, auto layout and align, more, and Done.
// It keeps no state: the host hands it counts, flags, colours and callbacks and hands them
// again when they change; the bar never touches the board. Also the small node and edge
// counter of the side rail.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace skerrow {

struct CanvasModeBarInputs {
    QColor backgroundColor = Qt::white;
    QColor inkColor = Qt::black;
    CanvasBarDensity density = CanvasBarDensity::compact;
    int selectedCount = 0;
    int nodeCount = 0;
    bool canUndo = false;
    bool canRedo = false;
    std::function<void()> onToggleSelectAll, onCopy, onDelete, onUndo, onRedo, onFitToView, onMore, onDone;
    int bottomPadding = 0;
    // Shown only with the full density, each only when given.
    std::function<void()> onAddNode, onAutoLayout, onAlign;
};

// One place of the strip, in order; a separator has the name "separator".
struct CanvasModeBarEntry {
    QString name;  // "selectAll", "copy", "delete", "undo", "redo", "fitToView", "addNode", "autoLayout", "align", "more"
    QString label;
    bool enabled = true;
    bool deselect = false;  // the toggle shows its deselect form
};
SKERROW_APP_API QList<CanvasModeBarEntry> canvasModeBarEntries(const CanvasModeBarInputs& in);

// One icon button of the bar (40 x 40, its icon at 20); a disabled one ignores taps.
class SKERROW_APP_API CanvasModeBarButton : public QAbstractButton {
    Q_OBJECT
public:
    CanvasModeBarButton(QString name, QString label, QColor color, bool done, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    void setDeselect(bool on) { deselect_ = on; }
    QSize sizeHint() const override { return done_ ? QSize(48, 40) : QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor color_;
    bool done_ = false;
    bool deselect_ = false;
};

class SKERROW_APP_API CanvasModeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    explicit CanvasModeBar(QWidget* parent = nullptr);
    // Builds the row again only when what it shows changed; the callbacks are always taken.
    void setInputs(CanvasModeBarInputs inputs);
    const CanvasModeBarInputs& inputs() const { return in_; }
    // A button by its entry name, or "done"; null when not shown.
    CanvasModeBarButton* button(const QString& name) const;
    QStringList shownNames() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void run(const QString& name);

    CanvasModeBarInputs in_;
    QString key_;
    QScrollArea* scroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    CanvasModeBarButton* done_ = nullptr;
};

// The rail's counter: the node count over the edge count, with a tooltip naming both.
SKERROW_APP_API QString canvasCountChipTooltip(int nodes, int edges);
class SKERROW_APP_API CanvasCountChip : public QWidget {
    Q_OBJECT
public:
    CanvasCountChip(int nodes, int edges, QColor color, QWidget* parent = nullptr);
    void setCounts(int nodes, int edges);
    int nodes() const { return nodes_; }
    int edges() const { return edges_; }
    QSize sizeHint() const override { return {36, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int nodes_, edges_;
    QColor color_;
};

}  // namespace skerrow
