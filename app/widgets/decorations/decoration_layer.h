#pragma once

// The note's decorations over the rich editor's page: one item per decoration, drawn by the
// decoration painters at the viewport point of its anchor (scaled about the centre of its
// unscaled box, hit inside its turned box). A selected one shows its handles and toolbar. The
// layer decides nothing: every gesture goes to its callbacks (drag start, each step's pointer
// delta, end; transforms, extras, anchoring, order, delete, paste, the selection), and the
// pane hands it the new list.
//
// Keyboard: Tab / Shift+Tab step between decorations, arrows move one pixel (Shift: ten) as one
// step once released, Enter edits, Alt+F10 enters the toolbar, Ctrl+C / Ctrl+V copy and paste,
// Delete removes, Escape goes back to the text. Keys it does not take stay the editor's.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace skerrow {

class DecorationHandleOverlay;
class DecorationSelectionToolbar;
class StickyNoteInlineEditor;

class SKERROW_APP_API DecorationLayer : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<std::optional<QPointF>(const Decoration&)> viewportPoint;
        std::function<void(const Decoration&)> dragStart;
        std::function<void(const Decoration&, QPointF delta)> dragUpdate;
        std::function<void(const Decoration&)> dragEnd;
        std::function<void(const Decoration&)> remove;
        std::function<void(bool selected)> selectionChange;
        // A handle or the opacity control: memory on each step, stored at the end.
        std::function<void(const Decoration&, const DecorationTransform&)> transformUpdate;
        std::function<void(const Decoration&)> transformEnd;
        std::function<void(const Decoration&, const json::Object&)> extrasUpdate;
        std::function<void(const Decoration&, bool floating)> anchorToggle;
        std::function<void(const Decoration&, DecorationZOrderOp)> layerOrder;
        std::function<void(const Decoration&)> paste;
        // The in-program decoration clipboard: keeps a copy, hands back the copy (none when empty).
        std::function<void(const Decoration&)> copy;
        std::function<std::optional<Decoration>()> copied;
        // Ctrl+Z / Ctrl+Y (Ctrl+Shift+Z) while a decoration has the keyboard: false when the
        // decoration history is empty.
        std::function<bool()> undo;
        std::function<bool()> redo;
        // The stored type of a block ("canvas", "ink_canvas", ...), none when unknown: a
        // decoration over a canvas gets the hint that its export position may be off.
        std::function<std::optional<QString>(const QString& blockId)> blockType;
        // The page's paper colour ("#RRGGBB"); the toolbar, handles and panels draw on it. Without
        // one (or with an empty one) the view's base colour.
        std::function<QString()> paperColorHex;
        // The note's id: a user sticker whose picture is only in the vault (placed on another
        // machine) is read from the note's copy under it.
        std::function<QString()> noteId;
    };

    DecorationLayer(QAbstractScrollArea* view, Callbacks callbacks);
    ~DecorationLayer() override;

    void setDecorations(const QList<Decoration>& list);
    // Places every item again (a scroll, a resize, a new layout).
    void relayout();
    QWidget* itemFor(const QString& id) const;
    const QList<Decoration>& decorations() const { return list_; }
    QString selectedId() const { return selected_; }
    DecorationHandleOverlay* handles() const;
    DecorationSelectionToolbar* toolbar() const;
    // The accessible name of a decoration: its kind and text ("Stamp: DONE").
    static QString spokenName(const Decoration& d);

    // Called by an item.
    const Decoration* find(const QString& id) const;
    Callbacks& callbacks() { return cb_; }
    void select(const QString& id);
    // Selects the decoration and gives it the keyboard.
    void focusDecoration(const QString& id);
    // Selects the decoration nearest the viewport point (the caret); false with none shown.
    bool focusNearest(QPointF viewportPoint);
    // Alt's pick at a viewport point; true when it chose another decoration.
    bool cyclePick(QPointF viewportPoint);
    // Tab's step from the selected decoration; false at either end.
    bool step(bool forward);
    void setDragging(const QString& id);
    // Replaces the sticky note by its text box; the typed text is stored when the keyboard
    // leaves it, Escape leaves the text as it was.
    void editStickyNote(const QString& id);
    StickyNoteInlineEditor* stickyEditor() const;
    QString editingId() const { return editing_; }
    QString paperHex() const;
    // A wheel over a decoration scrolls the note by its vertical delta, clamped to its range;
    // false with no vertical delta.
    bool scrollByWheel(QPoint pixelDelta, QPoint angleDelta);
    // The hint's tooltip text.
    static QString canvasHintText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChrome();
    void dropChrome();
    void endEditing();
    bool insideEditGroup(QWidget* w) const;
    QList<QString> shownOrder() const;

    QPointer<QAbstractScrollArea> view_;
    QPointer<QWidget> viewport_;
    Callbacks cb_;
    QList<Decoration> list_;
    QHash<QString, QPointer<QWidget>> items_;
    QString selected_;
    QString dragging_;
    QPointer<DecorationHandleOverlay> handles_;
    QPointer<DecorationSelectionToolbar> toolbar_;
    QString editing_;
    QPointer<StickyNoteInlineEditor> editor_;
    // The open stamp or photo editor's unsaved extras, drawn in place of the stored ones.
    std::optional<std::pair<QString, json::Object>> preview_;
    // A block's widget made in the viewport after the decorations would cover them: they are
    // raised again once, after the event that made it.
    bool raiseQueued_ = false;
};

}  // namespace skerrow
