#pragma once

// The table's pointer gestures: a press that selects a cell or drags a rectangle out (the
// view scrolling on its own near the edges), a click that opens the editor, resizing a
// column, a row or the frame by its edges, header presses that select a row or column and,
// held, pick it up to move it; and the hover row. It holds what a gesture running now needs;
// the grid's layout, selection and sizes stay the table's, which it changes through it.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointF>
#include <Qt>
#include <optional>
#include <utility>
#include <vector>

class QEvent;
class QMouseEvent;
class QObject;
class QPainter;

namespace skerrow::rich {

class TableBlockWidget;

class SKERROW_APP_API TablePointerGestures {
public:
    explicit TablePointerGestures(TableBlockWidget& table);
    TablePointerGestures(const TablePointerGestures&) = delete;
    TablePointerGestures& operator=(const TablePointerGestures&) = delete;

    // The table's pointer events.
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void doubleClick(QMouseEvent* event);
    void leave();
    // The frame handle: its press starts a resize; every later event of that pointer comes
    // to frameHandleEvent (true when taken).
    void startFrameResize(QMouseEvent* event);
    bool frameHandleEvent(QObject* watched, QEvent* event);
    // A header picked up to move: faded, the drop place marked.
    void paintHeaderDrag(QPainter& p) const;

    // A size drag runs (headers and handles show through it).
    bool active() const;
    bool resizingFrame() const { return resizingFrame_; }
    int resizingColumn() const { return resizingCol_; }
    int resizingRow() const { return resizingRow_; }
    int draggingRow() const { return draggingRow_; }
    int draggingColumn() const { return draggingCol_; }
    std::optional<std::pair<int, int>> hoverCell() const { return hover_; }
    bool dragSelecting() const { return dragSelecting_; }
    // Drops what a grid of that size no longer has (the node changed under a gesture).
    void clamp(int rows, int cols);

private:
    bool pressHeader(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    bool moveHeaderDrag(const QPointF& pos);
    bool releaseHeaderDrag(const QPointF& pos);
    void startAutoScroll();
    void stopAutoScroll();
    void autoScrollTick();

    TableBlockWidget& t_;
    // A column's or row's edge dragged: where the drag began and the size then.
    int resizingCol_ = -1;
    int resizingRow_ = -1;
    double dragStart_ = 0;
    double dragStartSize_ = 0;
    // The frame's edge dragged: the pointer's start and the widths then.
    bool resizingFrame_ = false;
    double frameStartX_ = 0;
    double frameStartWidth_ = 0;
    std::vector<double> frameStartColumns_;
    // A press on a cell: a click, or a rectangle dragged out past the slop.
    std::optional<std::pair<int, int>> pressCell_;
    bool pressCovered_ = false;  // the press was on a cell a merged region covers
    QPointF pressPos_;
    bool dragSelecting_ = false;
    QPointF autoScrollPointer_;  // global
    Timer autoScroll_;
    std::optional<std::pair<int, int>> hover_;
    // A header pressed, held to pick its row or column up, and where it would drop.
    int headerPressRow_ = -1;
    int headerPressCol_ = -1;
    int draggingRow_ = -1;
    int draggingCol_ = -1;
    int rowDropTarget_ = -1;
    int colDropTarget_ = -1;
    Timer headerHold_;
};

}  // namespace skerrow::rich
