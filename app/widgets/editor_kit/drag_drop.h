#pragma once

// Drag and drop for the editor view. A press on the selection and a drag carry it
// away: within this editor it moves (one undo step), with Ctrl (Alt on macOS) it is
// copied; to another program it goes as text, HTML and the kit's own format, and
// leaves when that program takes it as a move. Drops from outside bring text or the
// kit's format; images and files go to the view's drop handler. While a drag hovers,
// a caret shows where it would land and the view scrolls near its edges.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <optional>
#include <vector>

#include "core/editor/model/editor.h"
#include "utils/clock.h"
#include "widgets/editor_kit/clipboard.h"

namespace skerrow::kit {

class DocumentEditorView;

class DragAndDrop {
public:
    explicit DragAndDrop(DocumentEditorView& view) : view_(view) {}

    // Drags the selection away (QDrag, or the view's runDrag).
    void startDrag();
    // Where a drop would land now, or nullopt.
    const std::optional<DocumentPosition>& dropCaret() const { return dropCaret_; }

    void dragEnter(QDragEnterEvent& event);
    void dragMove(QDragMoveEvent& event);
    void dragLeave(QDragLeaveEvent& event);
    void drop(QDropEvent& event);
    void stop() { autoScroll_.stop(); }

private:
    bool acceptsDrop(const QMimeData* mime) const;
    Qt::DropAction dropActionFor(const QDropEvent& event) const;
    // Where a drop at the viewport point lands; nullopt where it cannot (on the dragged range).
    std::optional<DocumentPosition> dropPositionAt(const QPointF& viewportPoint, Qt::DropAction action);
    void setDropCaret(const std::optional<DocumentPosition>& at);
    void autoScrollStep();
    // The content moved or copied within this editor: one change, one undo step; false
    // when the dragged content is gone.
    bool dropOwn(const DocumentPosition& at, Qt::DropAction action);
    // The kit's format or text from elsewhere; false when there was nothing to drop.
    bool dropText(const ClipboardContent& content, const DocumentPosition& at);

    DocumentEditorView& view_;
    // A drag that left this editor: what it carries and whether it came down here.
    struct OutgoingDrag {
        DocumentSelection selection;
        const QMimeData* mime = nullptr;
        std::vector<NodePtr> fragment;
        bool droppedHere = false;
    };
    std::optional<OutgoingDrag> outgoing_;
    std::optional<DocumentPosition> dropCaret_;
    Timer autoScroll_;  // scrolls while a drag hovers near the top or bottom edge
    QPointF lastPoint_;
};

}  // namespace skerrow::kit
