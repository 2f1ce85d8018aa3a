#pragma once

// The note's decorations over the rich editor's page: one painted widget over the viewport,
// drawing each decoration from a cached picture at the viewport point of its anchor (scaled
// about the centre of its unscaled box, hit inside its turned box, topmost first). Presses
// elsewhere fall through to the text. Each decoration is an accessible child of the widget,
// named by kind and text. A selected one shows its handles and toolbar. The
// layer decides nothing: every gesture goes to its callbacks (drag start, each step's pointer
// delta, end; transforms, extras, anchoring, order, delete, paste, the selection), and the
// pane hands it the new list.
//
// Keyboard: Tab / Shift+Tab step between decorations, arrows move one pixel (Shift: ten) as one
// step once released, Enter edits, Alt+F10 enters the toolbar, Ctrl+C / Ctrl+V copy and paste,
// Delete removes, Escape goes back to the text. Keys it does not take stay the editor's.

#include "core/decoration/decoration.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "utils/app_api.h"

#include <QHash>
#include <QObject>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace skerrow {

class DecorationCanvas;
class DecorationHandleOverlay;
class DecorationSelectionToolbar;
class StickyNoteInlineEditor;
class UserStickerImages;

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
    // The user sticker pictures of the note's vault (laid out again as each comes); none: the
    // machine's library alone.
    void setStickerPictures(UserStickerImages* pictures);
    // Places every decoration again (a scroll, a resize, a new layout).
    void relayout();
    // The painted widget that shows every decoration and takes the keyboard for them.
    QWidget* canvas() const;
    // The decoration's scaled, unturned box in viewport coordinates; none when it is not drawn
    // (its block gone, or a sticky note being typed).
    std::optional<QRectF> boxFor(const QString& id) const;
    // The ids drawn now, bottom first.
    QList<QString> shownIds() const;
    // The topmost unlocked decoration drawn at the viewport point.
    std::optional<QString> decorationAt(QPointF viewportPoint) const;
    // The decoration is selected and the layer has the keyboard.
    bool hasFocusOn(const QString& id) const;
    // The painted widget is where the window's keys go.
    bool holdsKeyboard() const;
    // The decoration as drawn now, cut from the layer's picture (empty when not drawn).
    QImage pictureOf(const QString& id) const;
    // How many decoration pictures were drawn anew since the layer was made.
    int pictureBuilds() const { return pictureBuilds_; }
    const QList<Decoration>& decorations() const { return list_; }
    QString selectedId() const { return selected_; }
    DecorationHandleOverlay* handles() const;
    DecorationSelectionToolbar* toolbar() const;
    // The accessible name of a decoration: its kind and text ("Stamp: DONE").
    static QString spokenName(const Decoration& d);

    // Called by the painted widget.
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

    // One decoration as drawn now: its box in viewport coordinates and its turn about the centre.
    struct Shown {
        QString id;
        QRectF box;
        double rotation = 0;
        bool hinted = false;
        bool locked = false;
    };
    const QList<Shown>& shown() const { return shown_; }
    QString draggingId() const { return dragging_; }
    // Tells assistive technology which decoration is selected and, with the keyboard here, focused.
    void announceFocus();
    // The decoration's upright picture at the device ratio, drawn once per look.
    QPixmap pictureFor(const Decoration& d, qreal dpr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CachedPicture {
        QString key;
        QPixmap pixmap;
    };
    static QString pictureKey(const Decoration& d, const QString& paper, const QString& noteId, qreal dpr,
                              const UserStickerLookup& stickers);
    UserStickerLookup stickerLookup() const;
    void showChrome();
    void dropChrome();
    void endEditing();
    bool insideEditGroup(QWidget* w) const;
    QList<QString> shownOrder() const;

    QPointer<QAbstractScrollArea> view_;
    QPointer<QWidget> viewport_;
    Callbacks cb_;
    QPointer<UserStickerImages> stickerPictures_;
    QList<Decoration> list_;
    QPointer<DecorationCanvas> canvas_;
    QList<Shown> shown_;  // drawn now, bottom first
    QHash<QString, CachedPicture> pictures_;
    int pictureBuilds_ = 0;
    QString selected_;
    QString dragging_;
    QPointer<DecorationHandleOverlay> handles_;
    QPointer<DecorationSelectionToolbar> toolbar_;
    QString editing_;
    QPointer<StickyNoteInlineEditor> editor_;
    // The open stamp or photo editor's unsaved extras, drawn in place of the stored ones.
    std::optional<std::pair<QString, json::Object>> preview_;
    // A block's widget made in the viewport after the layer would cover it: it is
    // raised again once, after the event that made it.
    bool raiseQueued_ = false;
};

}  // namespace skerrow
