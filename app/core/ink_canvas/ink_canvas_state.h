#pragma once

// Everything one ink canvas block needs while it is on screen: the loaded
// drawing, the tool, the view, the undo history and the tile cache. One state
// serves every view of the same note and block (inline, fullscreen, a second
// pane), so no view saves over another. Widgets only draw it and feed it input;
// saving goes through InkCanvasStorage and attribute changes through signals.

#include "core/decoration/decoration.h"
#include "core/decoration/decoration_undo.h"
#include "core/ink_canvas/ink_canvas_actions.h"
#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_pen_presets.h"
#include "core/ink_canvas/ink_selection_rules.h"
#include "core/ink_canvas/ink_tool_state.h"
#include "core/ink_canvas/ink_touch_pan_zoom.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity.h"
#include "models/ink_canvas/ink_undo_stack.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace skerrow {

enum class InkLoadPhase { loading, ready, locked, error };

// What loading a stored drawing gave: ready with its entities, locked, or an error.
struct InkLoadOutcome {
    InkLoadPhase phase = InkLoadPhase::error;
    QList<InkStroke> strokes;
    QList<InkEntity> entities;
    QString error;
};

class InkRecentColors;

// Where the drawing is kept; the vault's stroke store behind it debounces the writes.
class InkCanvasStorage {
public:
    virtual ~InkCanvasStorage() = default;
    // The colour picker's recent colours, one list for the application's drawings; none: the
    // picker shows and keeps none.
    virtual InkRecentColors* recentColors() { return nullptr; }
    // Reads a stored drawing and calls done on the UI thread, once.
    virtual void load(const QString& noteId, const QString& blobId, std::function<void(InkLoadOutcome)> done) {
        Q_UNUSED(noteId);
        Q_UNUSED(blobId);
        done(InkLoadOutcome{.error = QStringLiteral("no storage")});
    }
    // Writes the waiting save of that drawing now.
    virtual void flush(const QString& noteId, const QString& blobId) {
        Q_UNUSED(noteId);
        Q_UNUSED(blobId);
    }
    // Queues a save of the whole drawing; returns the attachment name to use from now on
    // (a new one when blobId is none).
    virtual QString schedule(const QString& noteId, const std::optional<QString>& blobId,
                             const QList<InkStroke>& strokes, const QList<InkEntity>& entities) = 0;
};

// A change of the layers panel: the whole list after it, the active layer, and a layer deleted
// (its items go) or merged into another (its items move there).
struct InkLayersChange {
    QList<InkLayer> layers;
    int activeLayerId = 0;
    std::optional<int> deletedLayerId;
    std::optional<int> mergedFromLayerId;
    std::optional<int> mergedToLayerId;
};

// Whether two layer lists paint differently (ids, visibility or opacity at some place).
bool inkLayerRenderingChanged(const QList<InkLayer>& before, const QList<InkLayer>& after);

class InkCanvasState : public QObject {
    Q_OBJECT
public:
    static constexpr double kGridPitch = 24.0;
    static constexpr double kMinEmbedHeight = 200.0;
    static constexpr double kMaxEmbedHeight = 1600.0;
    static constexpr double kFitMargin = 4.0;

    InkCanvasState(QString noteId, QString blockId, InkCanvasAttrs attrs, InkCanvasStorage* storage,
                   QObject* parent = nullptr);

    const QString& noteId() const { return noteId_; }
    const QString& blockId() const { return blockId_; }
    const InkCanvasAttrs& attrs() const { return attrs_; }
    InkCanvasStorage* storage() const { return storage_; }

    // ---- loading
    // Without a stored blob the drawing is ready (empty) at once and false comes back; with one the
    // caller loads it and reports through one of the finish calls.
    bool startLoad();
    void finishLoaded(QList<InkStroke> strokes, QList<InkEntity> entities);
    void finishLocked();
    void finishError(const QString& error);
    void finish(InkLoadOutcome outcome);
    // Starts the load through the storage when one is due.
    void load();
    // Writes the drawing's waiting save now.
    void flush();
    InkLoadPhase phase() const { return phase_; }
    const QString& loadError() const { return loadError_; }

    // ---- the host's attributes
    // The update step: always takes the new attributes, except the stroke blob id and count the
    // drawing itself wrote (an editor undo must not take them back; the corrected attributes are
    // reported again). Local layers and decorations drop only when the attributes differ.
    void setAttrs(const InkCanvasAttrs& attrs);

    // A panel's choice: only its own attributes, merged into the attributes as they are now.
    void requestAttrsChanges(const InkCanvasAttrsChanges& changes) { requestAttrs(attrs_.copyWith(changes)); }

    // ---- drawing
    const QList<InkStroke>& strokes() const { return strokes_; }
    const QList<InkEntity>& entities() const { return entities_; }
    const std::optional<InkStroke>& liveStroke() const { return liveStroke_; }
    InkTool tool() const { return pens_.tool(); }
    void setTool(InkTool tool);
    // The tool's colour and width: the pens, fill and text their own entry; the erasers record
    // with colour 0 and width 24, which no picker shows or changes.
    InkToolPrefs prefsFor(InkTool tool) const;
    // The rail's tool state: the preset last picked and the lit rules.
    const InkPenToolState& penTools() const { return pens_; }
    // A rail pen button: that tool and no preset.
    void tapRailPen(InkTool tool);
    void pickPenPreset(const QString& presetId);
    // The colour or width pickers' result for the current tool; false (nothing changes) for a
    // tool without its own colour and width. With the text tool the box under edit takes the colour.
    bool setToolColor(quint32 argb);
    bool setToolWidth(double width);
    // A fill of the fill tool's colour on the active layer, one undo step; false (nothing added)
    // while not editing a ready drawing, on a locked layer, or for fewer than three points.
    bool addFill(const QList<QPointF>& polygon);
    // The eyedropper: on only while editing a loaded drawing; one sample and it ends.
    const InkEyedropperState& eyedropper() const { return eyedropper_; }
    bool activateEyedropper();
    void cancelEyedropper();
    bool beginEyedropperSample() { return eyedropper_.beginSample(); }
    // The sample's end: a colour goes opaque into the current tool's entry (none: nothing).
    void endEyedropperSample(std::optional<quint32> sampled);
    // Dark paper takes light ink: the pen, pencil and text colours that are still a default
    // switch to their counterpart for the paper; a colour of the user's own stays.
    void followPaper(const QColor& paper);
    qint64 allocateId() { return nextEntityId_++; }
    qint64 nextEntityId() const { return nextEntityId_; }
    int allocateLayerId() { return nextLayerId_++; }
    int nextLayerId() const { return nextLayerId_; }

    QList<InkLayer> effectiveLayers() const;
    int effectiveActiveLayerId() const;
    bool isActiveLayerLocked() const;
    void setLocalLayers(std::optional<QList<InkLayer>> layers, std::optional<int> activeLayerId);
    // Applies a change of the layers panel: moves or removes the items concerned (a deletion is
    // one undo step that brings the layer back too), installs the list and tells the block.
    void applyLayersChange(const InkLayersChange& change);
    // The panel's operations, each one change; false when refused (ten layers, the last one).
    bool addLayer();
    bool deleteLayer(int layerId);
    void setActiveLayer(int layerId);
    void toggleLayerVisible(int layerId);
    void toggleLayerLocked(int layerId);
    bool renameLayer(int layerId, const QString& name);
    static constexpr int kMaxLayers = 10;
    bool hasLocalLayers() const { return localLayers_.has_value(); }
    // The stored list itself when every layer is visible.
    QList<InkStroke> visibleStrokes() const;
    QList<InkEntity> visibleExtras() const;
    QList<int> paintLayerOrder() const;
    QHash<int, double> paintLayerOpacity() const;
    InkTileCache& tileCache() { return tileCache_; }
    // The painter's inputs for a canvas of the attributes' size (the tile cache only when no
    // layer is composited).
    InkCanvasPainter painter(const QColor& paper);

    // ---- completions
    void onStrokeUpdate(const InkStroke& stroke);
    void onStrokeComplete(const InkStroke& stroke);
    void onStrokeCancelled();
    void onEraserStart(const InkStroke& stroke);
    void onEraserUpdate(const InkStroke& stroke);
    void onEraserComplete();
    const QSet<qint64>& eraserHits() const { return eraserHits_; }
    static bool hasVisibleGrid(const QString& paperStyle);
    static InkStroke snapStrokePointsToGrid(const InkStroke& stroke);

    // ---- undo
    bool canUndo() const { return undoStack_.canUndo(); }
    bool canRedo() const { return undoStack_.canRedo(); }
    void undo();
    void redo();
    // Applies a recorded diff forwards (redo) or backwards (undo); the diff is not pushed again.
    void applyDiff(const InkEntityDiff& diff, bool forward);

    // ---- selection, clipboard, deletion and clear
    const QSet<qint64>& selectedStrokeIds() const { return selectedStrokeIds_; }
    const QSet<qint64>& selectedEntityIds() const { return selectedEntityIds_; }
    bool hasSelection() const { return !selectedStrokeIds_.isEmpty() || !selectedEntityIds_.isEmpty(); }
    void setSelection(QSet<qint64> strokeIds, QSet<qint64> entityIds);
    void clearSelection();
    // The select tool's rectangle: takes the strokes with a point in it and the fills and text
    // boxes whose box meets it, on visible, unlocked layers only.
    void beginMarquee(QPointF canvasPoint);
    void updateMarquee(QPointF canvasPoint);
    void endMarquee();
    std::optional<QRectF> marqueeRect() const;
    // The box around the selected items; none without a selection.
    std::optional<QRectF> selectionBounds() const;
    // The select tool's mode: a free-hand loop instead of a rectangle.
    bool lassoSelect() const { return lassoSelect_; }
    void setLassoSelect(bool lasso);
    // A committed move or transform of the selection: the new lists as one undo step; the
    // moved items stay selected.
    void applySelectionCommit(const InkSelectionCommit& commit);
    // The number of items copied to the window's ink clipboard; 0 leaves it as it was.
    int copySelection();
    struct PasteResult {
        int count = 0;
        QString refusal;  // why nothing was pasted, for the snack bar
    };
    // Fresh copies on the active layer, moved by (16, 16) from where they were copied, selected.
    // Refused on a locked or hidden active layer, where they could not be seen or selected.
    PasteResult paste();
    // The number of items deleted (one undo step); 0 changes nothing.
    int deleteSelection();
    int cutSelection();
    // Removes every stroke, fill, text box and decoration in one undo step that brings all back.
    void clearDrawing();
    // Any stroke, fill or text box.
    bool hasContent() const { return !strokes_.isEmpty() || !entities_.isEmpty(); }
    // Anything the picture exports and Clear take: that, or a decoration.
    bool hasPicture() const { return hasContent() || !decorations().isEmpty(); }
    InkMenuConditions menuConditions() const;
    // The block's alignment, stored even when it is the same (it takes no part in equality).
    void setAlign(const QString& align);
    // The canvas's key table; without apply it only says whether the key is taken (for the
    // shortcut override). viewCentre is where the zoom keys zoom about.
    InkKeyResult handleKey(const InkKeyInput& key, QPointF viewCentre, bool apply = true);
    // The menu actions the state performs itself; the message to show, if any. Exports, clear,
    // delete block and toggling edit mode are the widget's (they ask or leave the page).
    QString perform(InkContextAction action);

    // ---- text boxes
    enum class TextDragKind { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, body, rotate };
    static constexpr double kMinTextBoxWidth = 40;
    static constexpr double kMinTextBoxHeight = 24;
    // The box being edited (with its changes not yet stored) and the stored box it replaces.
    const std::optional<TextBoxEntity>& textDraft() const { return textDraft_; }
    const std::optional<TextBoxEntity>& textEditTarget() const { return textEditTarget_; }
    // The text of the open box as typed (stored in the draft only by the commit).
    const QString& draftText() const { return draftText_; }
    void setDraftText(const QString& text);
    // The topmost box of the active layer whose unrotated box holds the point.
    std::optional<TextBoxEntity> hitTestTextBox(QPointF canvasPoint) const;
    // A new box at a point with the text tool's colour and size.
    TextBoxEntity newTextBox(QPointF canvasPoint);
    // The text tool's tap: commits an open box, then opens the box under the point or a new one.
    // The hint to show when the active layer is locked (nothing changes then).
    QString handleTextTap(QPointF canvasPoint);
    void enterTextEdit(const TextBoxEntity& box, bool existing);
    // A style change of the open box (toolbar, colour); its text stays the field's.
    void updateDraft(const TextBoxEntity& box);
    // Stores the open box (one undo step); a new empty box stores nothing, an emptied one goes.
    void commitTextEdit();
    void cancelTextEdit();
    void beginTextDrag(TextDragKind kind);
    // Movement since the previous update, in canvas units.
    void updateTextDrag(QPointF movement);
    void endTextDrag();
    std::optional<TextDragKind> textDragKind() const { return textDragKind_; }
    static QPointF rotatePoint(QPointF p, QPointF centre, double angle);
    // Where a fill or text box may paint, for the tile cache.
    static QRectF entityArea(const InkEntity& entity);
    static QPointF inverseRotateDelta(QPointF d, double angle);

    // ---- decorations (stickers, tape, stamps, sticky notes, photos), kept in the attributes
    using DecorationColorPurpose = skerrow::DecorationColorPurpose;
    // The list shown: the one being dragged, else the attributes'.
    const QList<Decoration>& decorations() const { return dragDecorations_ ? *dragDecorations_ : attrs_.decorations; }
    const QStringList& selectedDecorationIds() const { return selectedDecorationIds_; }
    const std::optional<QString>& editingStickyNoteId() const { return editingStickyNoteId_; }
    std::optional<Decoration> findDecoration(const QString& id) const;
    // Its box on the canvas: the top-left corner at the anchor, the base size times the scale.
    static QRectF decorationBox(const Decoration& d);
    // The frontmost decoration whose box holds the point (turned with it).
    std::optional<QString> hitTestDecoration(QPointF canvasPoint) const;
    // Placed in the middle of the canvas and selected; an empty id becomes "ideco-" and the
    // time in microseconds, made unique. Returns the id.
    QString addDecoration(Decoration d);
    // The same, its scale divided by the view's zoom (kept within 0.1..10): a sticker from the
    // picker shows at its own size on the screen, not a quarter of it in a drawing fitted at 25 %.
    QString addDecorationAtShownSize(Decoration d);
    // Each is one store step; an id no longer in the list changes nothing.
    void updateDecoration(const Decoration& d);
    void changeDecorationLayer(const QString& id, DecorationZOrderOp op);
    void deleteDecoration(const QString& id);
    int deleteSelectedDecorations();
    void setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color);
    void editPolaroid(const QString& id, std::optional<QString> caption, std::optional<QString> filter,
                      std::optional<bool> framed);
    void editStamp(const QString& id, std::optional<QString> font, std::optional<QString> textPos,
                   std::optional<QString> shape, std::optional<QString> text);
    void selectDecoration(const QString& id);
    void clearDecorationSelection();
    void enterStickyNoteEdit(const QString& id);
    void commitStickyNoteEdit(const QString& id, const QString& text);
    void cancelStickyNoteEdit();
    // The open sticky note's text as typed; committed as a tap outside would when the drawing
    // leaves edit mode or goes.
    const QString& stickyDraft() const { return stickyDraft_; }
    void setStickyDraft(const QString& text) { stickyDraft_ = text; }
    void commitOpenStickyNote();
    // A drag moves the decoration by canvas units and is stored once, at its end (one editor step).
    void beginDecorationDrag(const QString& id);
    void dragDecoration(QPointF canvasDelta);
    void endDecorationDrag();
    // A handle or slider drag: the decoration shown as given until endDecorationDrag stores it
    // (one editor step for the whole drag). Starts the drag when none runs.
    void previewDecoration(const Decoration& d);
    const std::optional<QString>& draggingDecorationId() const { return draggingDecorationId_; }

    // ---- modes
    bool editing() const { return editing_; }
    // Escape and a tap outside forget the view's box so the next layout fits again; the menu's
    // Done and Edit only flip the mode and keep the view (keepView).
    void setEditing(bool editing, bool keepView = false);
    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool fullscreen);
    bool navMode() const { return navMode_; }
    void setNavMode(bool on);
    bool spacePan() const { return spacePan_; }
    void setSpacePan(bool on);
    bool panning() const { return editing_ && (navMode_ || spacePan_); }

    // ---- view
    const InkViewTransform& view() const { return view_; }
    // Snapped to whole device pixels at dpr so that tile images survive a pan.
    void setView(const InkViewTransform& view);
    void setDevicePixelRatio(double dpr) { dpr_ = dpr > 0 ? dpr : 1; }
    double shownZoom() const { return shownZoom_; }
    QSizeF canvasSize() const { return {attrs_.width, attrs_.height}; }
    InkViewTransform fitAndCenterTransform(QSizeF box) const;
    InkViewTransform fitWidthTransform(QSizeF box) const;
    bool viewIsIdentity() const;
    void zoomByFactor(QPointF viewPoint, double factor);
    void centerOnCanvasPoint(QPointF canvasPoint, QSizeF frame);
    void resetView();
    void fitToWidth();
    // The view box after a layout; runs the first fit of the mode when due. Returns the inline
    // height the block should take instead (never stored), when the first fit asks for one.
    std::optional<double> layoutViewport(QSizeF box);
    std::optional<QSizeF> viewportSize() const { return viewportSize_; }
    bool initialFitDone() const { return initialFitDone_; }

    // ---- inline height
    // What the block shows: the drag's height, else the first fit's, else the stored one, clamped.
    double embedHeight() const;
    void beginResize(double pointerY);
    void moveResize(double pointerY);
    // Ends the drag; reports the height once (one editor step), nothing when it did not change.
    void endResize();
    bool resizing() const { return resizing_; }

signals:
    // Any change a view shows.
    void changed();
    // The view moved: repaint only.
    void viewChanged();
    // The stroke under the pen grew (after the `changed` that began it): repaint only.
    void liveStrokeChanged();
    // New attributes for the host block (stored with an editor step unless only the blob id or
    // stroke count differ).
    void attrsChangeRequested(const InkCanvasAttrs& attrs);
    // The first fit wants the block at this height; nothing is stored.
    void heightRequested(double height);

private:
    // The first fit of the mode in the known view box, when due (layoutViewport's result).
    std::optional<double> firstFit();
    // Leaving the select tool drops its selection and marquee: only that tool shows, moves or
    // copies them, so a kept one would stay drawn with nothing to act on it.
    void dropSelectionLeavingSelect(InkTool before);
    void storeDecorations(QList<Decoration> list, std::optional<QStringList> selection = std::nullopt);
    QString uniqueDecorationId() const;
    void saveAndNotify(QList<InkStroke> newStrokes, QList<InkEntity> newEntities, const QList<InkStroke>& changed,
                       const InkCanvasAttrsChanges& alsoChanged = {});
    bool itemSelectable(int layerId) const;
    void updateEraserHits();
    void requestAttrs(const InkCanvasAttrs& next);
    bool layerVisible(int layerId) const;
    bool strokeEditable(const InkStroke& stroke) const;
    void raiseNextId(qint64 id) {
        if (id >= nextEntityId_) nextEntityId_ = id + 1;
    }

    QString noteId_;
    QString blockId_;
    InkCanvasAttrs attrs_;
    InkCanvasStorage* storage_;

    InkLoadPhase phase_ = InkLoadPhase::loading;
    bool loadStarted_ = false;
    QString loadError_;
    QList<InkStroke> strokes_;
    QList<InkEntity> entities_;
    std::optional<InkStroke> liveStroke_;
    bool editing_ = false;
    InkPenToolState pens_;
    InkEyedropperState eyedropper_;
    bool lassoSelect_ = false;
    qint64 nextEntityId_ = 1;
    int nextLayerId_ = 1;
    std::optional<QList<InkLayer>> localLayers_;
    std::optional<int> localActiveLayerId_;
    InkTileCache tileCache_;
    InkUndoStack undoStack_;
    QSet<qint64> selectedStrokeIds_;
    QSet<qint64> selectedEntityIds_;
    std::optional<TextBoxEntity> textDraft_;
    std::optional<TextBoxEntity> textEditTarget_;
    QString draftText_;
    std::optional<TextDragKind> textDragKind_;
    std::optional<InkRect> textDragStartBox_;
    double textDragStartRotation_ = 0;
    QPointF textDragTotal_;
    QStringList selectedDecorationIds_;
    std::optional<QString> editingStickyNoteId_;
    QString stickyDraft_;
    std::optional<QString> draggingDecorationId_;
    std::optional<QList<Decoration>> dragDecorations_;
    std::optional<QPointF> marqueeStart_;
    std::optional<QPointF> marqueeEnd_;
    QList<InkPoint> eraserPath_;
    QSet<qint64> eraserHits_;
    // What this drawing last saved under; kept over attributes an editor undo brings back.
    std::optional<QString> ownBlobId_;
    std::optional<int> ownStrokeCount_;

    InkViewTransform view_;
    double dpr_ = 1;
    bool navMode_ = false;
    double shownZoom_ = 1;
    bool spacePan_ = false;
    std::optional<QSizeF> viewportSize_;
    bool initialFitDone_ = false;
    bool fullscreen_ = false;

    std::optional<double> fitEmbedHeight_;
    std::optional<double> localEmbedHeight_;
    bool resizing_ = false;
    double resizeStartY_ = 0;
    double resizeStartHeight_ = 0;
};

// One editor's drawing states, one per note and block while any view holds it: the block rebuilt
// after a restyle and its full-screen page share one state. Each editor has its own table, so two
// editors never reach each other's drawings.
class InkCanvasStates {
public:
    // The live state of that block, or a new one; a new one is not loaded yet.
    std::shared_ptr<InkCanvasState> acquire(const QString& noteId, const QString& blockId, const InkCanvasAttrs& attrs,
                                            InkCanvasStorage* storage);
    std::shared_ptr<InkCanvasState> find(const QString& noteId, const QString& blockId) const;

private:
    QHash<QString, std::weak_ptr<InkCanvasState>> states_;
};

}  // namespace skerrow
