#pragma once

// The owner of the canvas-mode handle of a window: the whiteboard block that is being edited
// in place hands its handle here (through its editor pane), and while the layout is narrow the
// page's bottom slot shows the whiteboard mode bar wired to that board: select all or
// deselect, copy, delete, the editor's undo and redo, fit, More (a sheet of further commands,
// with the default line style in a second sheet) and Done (the block leaves canvas mode). The
// bar follows the board's revision.

#include "ui/editor_pane/canvas_mode_sink.h"
#include "utils/app_api.h"
#include "widgets/blocks/canvas_mode_handle.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <algorithm>
#include <functional>
#include <optional>

class QWidget;

namespace skerrow {

class CanvasModeBar;
class CanvasSheet;
class InfiniteCanvasWidget;
struct CanvasModeBarInputs;

class SKERROW_APP_API CanvasBarHost : public CanvasModeSink {
    Q_OBJECT
public:
    explicit CanvasBarHost(QWidget* page);
    ~CanvasBarHost() override;

    void enter(const QObject* owner, rich::CanvasModeHandle handle) override;
    void leave(const QObject* owner) override;
    bool inCanvasMode() const { return handle_.has_value(); }
    // The board the handle gives now (none when not mounted).
    InfiniteCanvasWidget* board() const;

    // The slot shows the bar (the page's paper colour) or not.
    void setShown(bool shown, QColor paper = Qt::white);
    // The page's own bottom bar, which the mode bar takes the place of: it covers all of it
    // where it lies now (other strips may lie below it), or the taller bar would show above
    // it. None, or hidden: the mode bar sits at the page's foot at its row's height.
    void setSlot(QWidget* bottomBar);
    CanvasModeBar* bar() const;
    // What the bar is given for the board as it stands.
    CanvasModeBarInputs inputs() const;
    // The More sheet and the default line style sheet over the page; the one open (or none).
    CanvasSheet* showMoreSheet();
    CanvasSheet* showEdgeStyleSheet();
    CanvasSheet* sheet() const;
    // Called when canvas mode starts or ends, for the page to choose its bottom bar.
    std::function<void()> onModeChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    QRect slotRect() const;
    void follow(InfiniteCanvasWidget* board);

    QWidget* page_;
    std::optional<rich::CanvasModeHandle> handle_;
    QPointer<const QObject> owner_;
    QPointer<CanvasModeBar> bar_;
    QPointer<CanvasSheet> sheet_;
    QPointer<QObject> followed_;
    QMetaObject::Connection tick_;
    QColor paper_ = Qt::white;
    bool shown_ = false;
    QPointer<QWidget> slot_;
};

}  // namespace skerrow
