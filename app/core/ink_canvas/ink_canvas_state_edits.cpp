// The edits of an ink canvas that are not drawing: the selection, the window's ink
// clipboard, deletion, clear, the key table and the menus' actions.

#include "core/ink_canvas/ink_canvas_state.h"

#include "core/ink_canvas/ink_selection_transforms.h"
#include "models/ink_canvas/ink_stroke_clipboard.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

constexpr double kKeyZoomStep = 1.1;
constexpr QPointF kPasteOffset(16, 16);

QRectF entityBounds(const InkEntity& e) {
    if (const TextBoxEntity* t = e.as<TextBoxEntity>()) {
        const QRectF box(QPointF(t->bbox.left, t->bbox.top), QPointF(t->bbox.right, t->bbox.bottom));
        if (t->rotation == 0) return box.normalized();
        QTransform r;
        r.translate(box.center().x(), box.center().y());
        r.rotateRadians(t->rotation);
        r.translate(-box.center().x(), -box.center().y());
        return r.mapRect(box.normalized());
    }
    if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
        if (f->polygon.isEmpty()) return {};
        double l = f->polygon.first().x, r = l, t = f->polygon.first().y, b = t;
        for (const InkVertex& v : f->polygon) {
            l = std::min(l, v.x);
            r = std::max(r, v.x);
            t = std::min(t, v.y);
            b = std::max(b, v.y);
        }
        return QRectF(QPointF(l, t), QPointF(r, b));
    }
    if (const StrokeEntity* s = e.as<StrokeEntity>()) return InkCanvasPainter::strokeBoundsOf(s->toStroke());
    return {};
}

}  // namespace

QRectF InkCanvasState::entityArea(const InkEntity& e) {
    const double margin = e.as<TextBoxEntity>() ? e.as<TextBoxEntity>()->fontSize + 4 : 4;
    const QRectF b = entityBounds(e);
    if (const TextBoxEntity* t = e.as<TextBoxEntity>()) {
        const double r = std::hypot(b.width(), b.height()) / 2 + margin;
        Q_UNUSED(t);
        return QRectF(b.center().x() - r, b.center().y() - r, 2 * r, 2 * r);
    }
    return b.adjusted(-margin, -margin, margin, margin);
}

// ---- selection

void InkCanvasState::setSelection(QSet<qint64> strokeIds, QSet<qint64> entityIds) {
    if (strokeIds == selectedStrokeIds_ && entityIds == selectedEntityIds_) return;
    selectedStrokeIds_ = std::move(strokeIds);
    selectedEntityIds_ = std::move(entityIds);
    emit changed();
}

void InkCanvasState::setLassoSelect(bool lasso) {
    if (lassoSelect_ == lasso) return;
    lassoSelect_ = lasso;
    marqueeStart_.reset();
    marqueeEnd_.reset();
    emit changed();
}

void InkCanvasState::applySelectionCommit(const InkSelectionCommit& commit) {
    if (!editing_ || phase_ != InkLoadPhase::ready) return;
    for (const QRectF& r : commit.invalidated) tileCache_.invalidateRect(r);
    for (const InkEntity& e : commit.diff.removed) tileCache_.invalidateRect(entityArea(e));
    for (const InkEntity& e : commit.diff.added) tileCache_.invalidateRect(entityArea(e));
    undoStack_.push(commit.diff);
    saveAndNotify(commit.strokes, commit.entities, {});
}

void InkCanvasState::clearSelection() {
    const bool had = hasSelection() || marqueeStart_;
    selectedStrokeIds_.clear();
    selectedEntityIds_.clear();
    marqueeStart_.reset();
    marqueeEnd_.reset();
    if (had) emit changed();
}

bool InkCanvasState::itemSelectable(int layerId) const {
    for (const InkLayer& l : effectiveLayers())
        if (l.id == layerId) return l.visible && !l.locked;
    return true;  // an item on an unknown layer counts as editable
}

void InkCanvasState::beginMarquee(QPointF canvasPoint) {
    marqueeStart_ = canvasPoint;
    marqueeEnd_ = canvasPoint;
    selectedStrokeIds_.clear();
    selectedEntityIds_.clear();
    emit changed();
}

void InkCanvasState::updateMarquee(QPointF canvasPoint) {
    if (!marqueeStart_) return;
    marqueeEnd_ = canvasPoint;
    const QRectF rect = *marqueeRect();
    QSet<qint64> strokes, others;
    for (const InkStroke& s : strokes_) {
        if (!itemSelectable(s.layerId) || !rect.intersects(InkCanvasPainter::strokeBoundsOf(s))) continue;
        if (std::any_of(s.points.begin(), s.points.end(),
                        [&](const InkPoint& p) { return rect.contains(QPointF(p.x, p.y)); }))
            strokes.insert(s.id);
    }
    for (const InkEntity& e : entities_)
        if (itemSelectable(e.layerId()) && rect.intersects(entityBounds(e))) others.insert(e.id());
    selectedStrokeIds_ = std::move(strokes);
    selectedEntityIds_ = std::move(others);
    emit changed();
}

void InkCanvasState::endMarquee() {
    if (!marqueeStart_) return;
    marqueeStart_.reset();
    marqueeEnd_.reset();
    emit changed();
}

std::optional<QRectF> InkCanvasState::marqueeRect() const {
    if (!marqueeStart_ || !marqueeEnd_) return std::nullopt;
    return QRectF(*marqueeStart_, *marqueeEnd_).normalized();
}

std::optional<QRectF> InkCanvasState::selectionBounds() const {
    if (!hasSelection()) return std::nullopt;
    QRectF out;
    for (const InkStroke& s : strokes_)
        if (selectedStrokeIds_.contains(s.id)) out = out.united(InkCanvasPainter::strokeBoundsOf(s));
    for (const InkEntity& e : entities_)
        if (selectedEntityIds_.contains(e.id())) out = out.united(entityBounds(e));
    if (out.isNull()) return std::nullopt;
    return out;
}

// ---- clipboard and deletion

int InkCanvasState::copySelection() {
    if (!hasSelection()) return 0;
    QList<InkStroke> strokes;
    QList<InkEntity> others;
    for (const InkStroke& s : strokes_)
        if (selectedStrokeIds_.contains(s.id)) strokes.append(s);
    for (const InkEntity& e : entities_)
        if (selectedEntityIds_.contains(e.id())) others.append(e);
    const int n = int(strokes.size() + others.size());
    if (n == 0) return 0;
    InkStrokeClipboard::setMixed(std::move(strokes), std::move(others));
    emit changed();  // the menus' Paste is enabled now
    return n;
}

InkCanvasState::PasteResult InkCanvasState::paste() {
    if (phase_ != InkLoadPhase::ready || !InkStrokeClipboard::hasContent()) return {};
    const int layer = effectiveActiveLayerId();
    for (const InkLayer& l : effectiveLayers()) {
        if (l.id != layer) continue;
        if (l.locked) return {0, inkLockedLayerMessage()};
        if (!l.visible) return {0, inkHiddenLayerPasteMessage()};
    }
    const QList<InkStroke> strokes = remapStrokesForPaste([this] { return allocateId(); },
                                                          InkStrokeClipboard::strokes(), layer);
    QList<InkEntity> others;
    for (const InkEntity& e : InkStrokeClipboard::entities()) {
        if (const TextBoxEntity* t = e.as<TextBoxEntity>()) {
            others.append(translateTextBox(*t, kPasteOffset).copyWith({.id = allocateId(), .layerId = layer}));
        } else if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
            ShapeFillEntity moved = translateShapeFill(*f, kPasteOffset);
            moved.id = allocateId();
            moved.layerId = layer;
            others.append(moved);
        }
    }
    const int n = int(strokes.size() + others.size());
    if (n == 0) return {};
    QList<InkStroke> nextStrokes = strokes_;
    nextStrokes.append(strokes);
    QList<InkEntity> nextOthers = entities_;
    nextOthers.append(others);
    InkEntityDiff diff;
    QSet<qint64> strokeIds, otherIds;
    for (const InkStroke& s : strokes) {
        diff.added.append(StrokeEntity::fromStroke(s));
        strokeIds.insert(s.id);
    }
    for (const InkEntity& e : others) {
        diff.added.append(e);
        otherIds.insert(e.id());
    }
    undoStack_.push(std::move(diff));
    for (const InkEntity& e : others) tileCache_.invalidateRect(entityArea(e));
    selectedStrokeIds_ = std::move(strokeIds);
    selectedEntityIds_ = std::move(otherIds);
    saveAndNotify(std::move(nextStrokes), std::move(nextOthers), strokes);
    return {n, {}};
}

int InkCanvasState::deleteSelection() {
    if (!hasSelection() || phase_ != InkLoadPhase::ready) return 0;
    QList<InkStroke> removed, kept;
    QList<InkEntity> removedOthers, keptOthers;
    for (const InkStroke& s : strokes_) (selectedStrokeIds_.contains(s.id) ? removed : kept).append(s);
    for (const InkEntity& e : entities_) (selectedEntityIds_.contains(e.id()) ? removedOthers : keptOthers).append(e);
    const int n = int(removed.size() + removedOthers.size());
    if (n == 0) return 0;
    InkEntityDiff diff;
    for (const InkStroke& s : removed) diff.removed.append(StrokeEntity::fromStroke(s));
    diff.removed.append(removedOthers);
    undoStack_.push(std::move(diff));
    for (const InkEntity& e : removedOthers) tileCache_.invalidateRect(entityArea(e));
    selectedStrokeIds_.clear();
    selectedEntityIds_.clear();
    marqueeStart_.reset();
    marqueeEnd_.reset();
    saveAndNotify(std::move(kept), std::move(keptOthers), removed);
    return n;
}

int InkCanvasState::cutSelection() {
    if (copySelection() == 0) return 0;
    return deleteSelection();
}

void InkCanvasState::clearDrawing() {
    if (phase_ != InkLoadPhase::ready) return;
    InkEntityDiff diff;
    for (const InkStroke& s : strokes_) diff.removed.append(StrokeEntity::fromStroke(s));
    diff.removed.append(entities_);
    // The decorations go too, so the same step brings them back.
    if (!attrs_.decorations.isEmpty()) diff.clearedDecorations = attrs_.decorations;
    undoStack_.push(std::move(diff));
    liveStroke_.reset();
    tileCache_.clear();
    const InkCanvasAttrsChanges cleared{.strokeCount = 0, .decorations = QList<Decoration>()};
    if (attrs_.strokeBlobId || ownBlobId_) {
        saveAndNotify({}, {}, {}, cleared);
        return;
    }
    // Never saved: nothing to write, only the attributes to settle.
    strokes_.clear();
    entities_.clear();
    emit changed();
    attrs_ = attrs_.copyWith(cleared);
    emit attrsChangeRequested(attrs_);
}

// ---- menus and keys

InkMenuConditions InkCanvasState::menuConditions() const {
    InkMenuConditions c;
    c.hasContent = hasContent();
    c.hasDecorations = !decorations().isEmpty();
    c.hasSelection = hasSelection();
    c.canPaste = InkStrokeClipboard::hasContent();
    c.canUndo = canUndo();
    c.canRedo = canRedo();
    const QSizeF box = viewportSize_.value_or(canvasSize());
    const InkViewTransform fitted = editing_ || fullscreen_ ? fitAndCenterTransform(box) : fitWidthTransform(box);
    c.viewMoved = std::abs(view_.scale - fitted.scale) > 0.001 ||
                  std::abs(view_.translation.x() - fitted.translation.x()) >= 0.5 ||
                  std::abs(view_.translation.y() - fitted.translation.y()) >= 0.5;
    c.navMode = navMode_;
    c.align = attrs_.align;
    return c;
}

void InkCanvasState::setAlign(const QString& align) {
    attrs_ = attrs_.copyWith({.align = align});
    emit attrsChangeRequested(attrs_);
}

InkKeyResult InkCanvasState::handleKey(const InkKeyInput& key, QPointF viewCentre, bool apply) {
    // Keys reach the drawing only while it is being edited; before, they are the page's.
    if (!editing_) return {};
    const InkKeyResult taken{.handled = true};
    const bool selecting = editing_ && pens_.tool() == InkTool::select;
    if (key.key == Qt::Key_Space && editing_) {
        if (apply) setSpacePan(key.type != InkKeyInput::Type::up);
        return taken;
    }
    if (key.type != InkKeyInput::Type::down) return {};
    // Selected decorations come first: any tool can have picked one.
    const bool decorationFocus = !selectedDecorationIds_.isEmpty() || editingStickyNoteId_;
    if (decorationFocus && (key.key == Qt::Key_Delete || key.key == Qt::Key_Backspace)) {
        if (!apply) return taken;
        if (editingStickyNoteId_) {
            commitOpenStickyNote();
            return taken;
        }
        const int n = deleteSelectedDecorations();
        return {.handled = true, .snack = n > 0 ? inkDeletedMessage(n) : QString()};
    }
    if (decorationFocus && key.key == Qt::Key_Escape) {
        if (apply) clearDecorationSelection();
        return taken;
    }
    if (selecting && (key.key == Qt::Key_Delete || key.key == Qt::Key_Backspace)) {
        if (!apply) return taken;
        const int n = deleteSelection();
        return {.handled = true, .snack = n > 0 ? inkDeletedMessage(n) : QString()};
    }
    if (selecting && key.key == Qt::Key_Escape && (hasSelection() || marqueeStart_)) {
        if (apply) clearSelection();
        return taken;
    }
    if (key.key == Qt::Key_Escape && textDraft_) {
        if (apply) cancelTextEdit();
        return taken;
    }
    if (key.key == Qt::Key_Escape && editing_ && !fullscreen_) return {.handled = true, .leaveEditing = apply};
    if (!key.ctrl) return {};
    switch (key.key) {
        case Qt::Key_Z:
            if (apply) key.shift ? redo() : undo();
            return taken;
        case Qt::Key_Y:
            if (apply) redo();
            return taken;
        case Qt::Key_C:
        case Qt::Key_X:
        case Qt::Key_V: {
            if (!selecting || key.shift) return {};
            if (!apply) return taken;
            if (key.key == Qt::Key_C) {
                const int n = copySelection();
                return {.handled = true, .snack = n > 0 ? inkCopiedMessage(n) : QString()};
            }
            if (key.key == Qt::Key_X) {
                const int n = cutSelection();
                return {.handled = true, .snack = n > 0 ? inkDeletedMessage(n) : QString()};
            }
            const PasteResult r = paste();
            return {.handled = true, .snack = r.count > 0 ? inkPastedMessage(r.count) : r.refusal};
        }
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            if (apply) zoomByFactor(viewCentre, kKeyZoomStep);
            return taken;
        case Qt::Key_Minus:
            if (apply) zoomByFactor(viewCentre, 1 / kKeyZoomStep);
            return taken;
        case Qt::Key_0:
            if (apply) resetView();
            return taken;
        default:
            return {};
    }
}

QString InkCanvasState::perform(InkContextAction action) {
    switch (action) {
        case InkContextAction::selectionCut: {
            const int n = cutSelection();
            return n > 0 ? inkDeletedMessage(n) : QString();
        }
        case InkContextAction::selectionCopy: {
            const int n = copySelection();
            return n > 0 ? inkCopiedMessage(n) : QString();
        }
        case InkContextAction::selectionDelete: {
            const int n = deleteSelection();
            return n > 0 ? inkDeletedMessage(n) : QString();
        }
        case InkContextAction::paste:
            return paste().refusal;
        case InkContextAction::undo:
            undo();
            return {};
        case InkContextAction::redo:
            redo();
            return {};
        case InkContextAction::toggleNavMode:
            setNavMode(!navMode_);
            return {};
        case InkContextAction::resetView:
            resetView();
            return {};
        default:
            return {};
    }
}

}  // namespace skerrow
