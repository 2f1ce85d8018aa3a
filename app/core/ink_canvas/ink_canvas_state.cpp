#include "core/ink_canvas/ink_canvas_state.h"

#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_erasers.h"
#include "core/ink_canvas/ink_shape_recognizer.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace skerrow {

std::map<InkTool, InkToolPrefs> inkToolPrefDefaults() {
    return {
        {InkTool::pen, {0xFF111111u, 2.5}},           {InkTool::pencil, {0xFF2C2C2Cu, 2.0}},
        {InkTool::marker, {0xFF3478F6u, 6.0}},        {InkTool::highlighter, {0xFFFFEB3Bu, 14.0}},
        {InkTool::fill, {0x80FFCC00u, 0.0}},          {InkTool::text, {0xFF111111u, 18.0}},
        {InkTool::eraserVector, {0x00000000u, 24.0}}, {InkTool::eraserPixel, {0x00000000u, 24.0}},
    };
}

namespace {

bool isPenTool(InkTool t) {
    return t == InkTool::pen || t == InkTool::pencil || t == InkTool::marker || t == InkTool::highlighter;
}

double clampEmbed(double h) { return std::clamp(h, InkCanvasState::kMinEmbedHeight, InkCanvasState::kMaxEmbedHeight); }

// Halves away from zero, as std::round does.
double snapToPitch(double v) { return std::round(v / InkCanvasState::kGridPitch) * InkCanvasState::kGridPitch; }

}  // namespace

InkCanvasState::InkCanvasState(QString noteId, QString blockId, InkCanvasAttrs attrs, InkCanvasStorage* storage,
                               QObject* parent)
    : QObject(parent),
      noteId_(std::move(noteId)),
      blockId_(std::move(blockId)),
      attrs_(std::move(attrs)),
      storage_(storage) {}

// ---- loading

bool InkCanvasState::startLoad() {
    if (phase_ != InkLoadPhase::loading) return false;
    if (attrs_.strokeBlobId) return true;
    if (attrs_.strokeCount > 0) {
        // Strokes are counted but none are named: they could not be read, and an empty drawing
        // here would be saved over the count.
        phase_ = InkLoadPhase::error;
        loadError_ = QStringLiteral("%1 strokes counted, no stroke data").arg(attrs_.strokeCount);
        emit changed();
        return false;
    }
    int maxLayer = 0;
    for (const InkLayer& l : attrs_.layers) maxLayer = std::max(maxLayer, l.id);
    nextLayerId_ = maxLayer + 1;
    nextEntityId_ = 1;
    phase_ = InkLoadPhase::ready;
    firstFit();  // a layout before the load ran no fit
    emit changed();
    return false;
}

void InkCanvasState::finishLoaded(QList<InkStroke> strokes, QList<InkEntity> entities) {
    if (phase_ != InkLoadPhase::loading) return;
    // Fewer strokes than the block counts were read: the stored drawing is damaged or behind,
    // and showing what came would let the next edit save over the strokes missing.
    if (strokes.size() < attrs_.strokeCount) {
        finishError(QStringLiteral("%1 strokes counted, %2 read").arg(attrs_.strokeCount).arg(strokes.size()));
        return;
    }
    qint64 maxId = 0;
    int maxLayer = 0;
    for (const InkStroke& s : strokes) {
        maxId = std::max(maxId, s.id);
        maxLayer = std::max(maxLayer, s.layerId);
    }
    for (const InkEntity& e : entities) maxId = std::max(maxId, e.id());
    for (const InkLayer& l : attrs_.layers) maxLayer = std::max(maxLayer, l.id);
    strokes_ = std::move(strokes);
    entities_ = std::move(entities);
    nextEntityId_ = maxId + 1;
    nextLayerId_ = maxLayer + 1;
    phase_ = InkLoadPhase::ready;
    tileCache_.clear();
    // The view was laid out while the drawing loaded, and no new layout need come: the fit is
    // made now, before the drawing is first shown.
    firstFit();
    emit changed();
}

void InkCanvasState::finishLocked() {
    if (phase_ != InkLoadPhase::loading) return;
    phase_ = InkLoadPhase::locked;
    emit changed();
}

void InkCanvasState::finishError(const QString& error) {
    if (phase_ != InkLoadPhase::loading) return;
    phase_ = InkLoadPhase::error;
    loadError_ = error;
    strokes_.clear();
    entities_.clear();
    emit changed();
}

void InkCanvasState::finish(InkLoadOutcome outcome) {
    switch (outcome.phase) {
        case InkLoadPhase::ready:
            finishLoaded(std::move(outcome.strokes), std::move(outcome.entities));
            break;
        case InkLoadPhase::locked:
            finishLocked();
            break;
        default:
            finishError(outcome.error.isEmpty() ? QStringLiteral("unknown error") : outcome.error);
            break;
    }
}

void InkCanvasState::load() {
    if (loadStarted_) return;  // every view asks; one load serves them all
    loadStarted_ = true;
    if (!startLoad()) return;
    if (!storage_) {
        finishError(QStringLiteral("no storage"));
        return;
    }
    QPointer<InkCanvasState> self(this);
    storage_->load(noteId_, *attrs_.strokeBlobId, [self](InkLoadOutcome outcome) {
        if (self) self->finish(std::move(outcome));
    });
}

void InkCanvasState::flush() {
    const std::optional<QString> blob = ownBlobId_ ? ownBlobId_ : attrs_.strokeBlobId;
    if (storage_ && blob) storage_->flush(noteId_, *blob);
}

// ---- attributes

void InkCanvasState::setAttrs(const InkCanvasAttrs& incoming) {
    InkCanvasAttrs next = incoming;
    InkCanvasAttrsChanges own;
    if (ownBlobId_ && next.strokeBlobId != ownBlobId_) own.strokeBlobId = ownBlobId_;
    if (ownStrokeCount_ && next.strokeCount != *ownStrokeCount_) own.strokeCount = ownStrokeCount_;
    const bool corrected = own.strokeBlobId || own.strokeCount;
    if (corrected) next = next.copyWith(own);

    if (!(next == attrs_)) {
        localLayers_.reset();
        localActiveLayerId_.reset();
    }
    if (localEmbedHeight_ && next.embedHeight && std::abs(*next.embedHeight - *localEmbedHeight_) < 0.5 && !resizing_)
        localEmbedHeight_.reset();
    if (next.width != attrs_.width || next.height != attrs_.height) tileCache_.clear();
    attrs_ = next;
    emit changed();
    // The block still holds the stale values: put the drawing's own back (no editor step, as only
    // these two differ).
    if (corrected) emit attrsChangeRequested(attrs_);
}

void InkCanvasState::requestAttrs(const InkCanvasAttrs& next) {
    if (next == attrs_) return;
    attrs_ = next;
    emit attrsChangeRequested(attrs_);
}

// ---- tools and layers

void InkCanvasState::setTool(InkTool tool) {
    if (tool == InkTool::sticker || tool == pens_.tool()) return;
    if (pens_.tool() == InkTool::text) commitTextEdit();
    const InkTool before = pens_.tool();
    pens_.selectTool(tool);
    dropSelectionLeavingSelect(before);
    emit changed();
}

void InkCanvasState::dropSelectionLeavingSelect(InkTool before) {
    if (before != InkTool::select || pens_.tool() == InkTool::select) return;
    selectedStrokeIds_.clear();
    selectedEntityIds_.clear();
    marqueeStart_.reset();
    marqueeEnd_.reset();
}

void InkCanvasState::tapRailPen(InkTool tool) {
    if (pens_.tool() == InkTool::text && tool != InkTool::text) commitTextEdit();
    const InkTool before = pens_.tool();
    pens_.tapRailPen(tool);
    dropSelectionLeavingSelect(before);
    emit changed();
}

void InkCanvasState::pickPenPreset(const QString& presetId) {
    const InkPenPreset& preset = inkPenPresetById(presetId);
    if (pens_.tool() == InkTool::text && preset.tool != InkTool::text) commitTextEdit();
    const InkTool before = pens_.tool();
    pens_.pickPreset(preset);
    dropSelectionLeavingSelect(before);
    emit changed();
}

bool InkCanvasState::setToolColor(quint32 argb) {
    if (!pens_.setColor(argb)) return false;
    if (pens_.tool() == InkTool::text && textDraft_) {
        TextBoxEntity box = *textDraft_;
        box.color = argb;
        updateDraft(box);
    }
    emit changed();
    return true;
}

bool InkCanvasState::setToolWidth(double width) {
    if (!pens_.setWidth(width)) return false;
    emit changed();
    return true;
}

bool InkCanvasState::addFill(const QList<QPointF>& polygon) {
    if (!editing_ || phase_ != InkLoadPhase::ready || isActiveLayerLocked() || polygon.size() < 3) return false;
    ShapeFillEntity fill;
    fill.id = allocateId();
    fill.layerId = effectiveActiveLayerId();
    fill.color = pens_.hasPrefs(InkTool::fill) ? pens_.prefsFor(InkTool::fill).color : kInkDefaultFillArgb;
    for (const QPointF& p : polygon) fill.polygon.append(InkVertex{p.x(), p.y()});
    const InkEntity entity(fill);
    QList<InkEntity> next = entities_;
    next.append(entity);
    undoStack_.push(InkEntityDiff{.added = {entity}, .removed = {}});
    tileCache_.invalidateRect(entityArea(entity));
    saveAndNotify(strokes_, std::move(next), {});
    return true;
}

bool InkCanvasState::activateEyedropper() {
    if (!eyedropper_.activate(editing_, phase_ == InkLoadPhase::ready)) return false;
    emit changed();
    return true;
}

void InkCanvasState::cancelEyedropper() {
    if (!eyedropper_.active()) return;
    eyedropper_.cancel();
    emit changed();
}

void InkCanvasState::endEyedropperSample(std::optional<quint32> sampled) {
    eyedropper_.endSample();
    if (const std::optional<quint32> c = inkEyedropperColor(sampled, pens_.hasPrefs(pens_.tool())))
        setToolColor(*c);
    else
        emit changed();
}

InkToolPrefs InkCanvasState::prefsFor(InkTool tool) const {
    if (pens_.hasPrefs(tool)) return pens_.prefsFor(tool);
    if (tool == InkTool::eraserVector || tool == InkTool::eraserPixel) return InkToolPrefs{0x00000000u, 24.0};
    return InkToolPrefs{};
}

void InkCanvasState::followPaper(const QColor& paper) {
    const bool dark = paper.lightnessF() <= 0.5;
    bool changedAny = false;
    for (const InkDefaultInk& pair : kInkDefaultInks) {
        if (!pens_.hasPrefs(pair.tool)) continue;
        InkToolPrefs prefs = pens_.prefsFor(pair.tool);
        if (prefs.color != pair.light && prefs.color != pair.dark) continue;
        const quint32 wanted = dark ? pair.dark : pair.light;
        if (prefs.color == wanted) continue;
        prefs.color = wanted;
        pens_.replacePrefs(pair.tool, prefs);
        changedAny = true;
    }
    if (changedAny) emit changed();
}

QList<InkLayer> InkCanvasState::effectiveLayers() const {
    if (localLayers_ && !localLayers_->isEmpty()) return *localLayers_;
    if (!attrs_.layers.isEmpty()) return attrs_.layers;
    return {InkLayer{.id = 0, .name = QStringLiteral("Layer 1")}};
}

int InkCanvasState::effectiveActiveLayerId() const {
    const QList<InkLayer> layers = effectiveLayers();
    const int wanted = localActiveLayerId_.value_or(attrs_.activeLayerId);
    for (const InkLayer& l : layers)
        if (l.id == wanted) return wanted;
    return layers.first().id;
}

bool InkCanvasState::isActiveLayerLocked() const {
    const int id = effectiveActiveLayerId();
    for (const InkLayer& l : effectiveLayers())
        if (l.id == id) return l.locked;
    return false;
}

void InkCanvasState::setLocalLayers(std::optional<QList<InkLayer>> layers, std::optional<int> activeLayerId) {
    localLayers_ = std::move(layers);
    localActiveLayerId_ = activeLayerId;
    tileCache_.clear();
    emit changed();
}

bool InkCanvasState::layerVisible(int layerId) const {
    for (const InkLayer& l : effectiveLayers())
        if (l.id == layerId) return l.visible;
    return true;  // a stroke on an unknown layer is shown
}

bool InkCanvasState::strokeEditable(const InkStroke& stroke) const {
    for (const InkLayer& l : effectiveLayers())
        if (l.id == stroke.layerId) return l.visible && !l.locked;
    return true;
}

QList<InkStroke> InkCanvasState::visibleStrokes() const {
    const QList<InkLayer> layers = effectiveLayers();
    if (std::all_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.visible; })) return strokes_;
    QList<InkStroke> out;
    for (const InkStroke& s : strokes_)
        if (layerVisible(s.layerId)) out.append(s);
    return out;
}

QList<InkEntity> InkCanvasState::visibleExtras() const {
    const QList<InkLayer> layers = effectiveLayers();
    if (std::all_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.visible; })) return entities_;
    QList<InkEntity> out;
    for (const InkEntity& e : entities_)
        if (layerVisible(e.layerId())) out.append(e);
    return out;
}

QList<int> InkCanvasState::paintLayerOrder() const {
    const QList<InkLayer> layers = effectiveLayers();
    if (std::all_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.opacity >= 1.0; })) return {};
    QList<int> out;
    for (const InkLayer& l : layers)
        if (l.visible) out.append(l.id);
    return out;
}

QHash<int, double> InkCanvasState::paintLayerOpacity() const {
    const QList<InkLayer> layers = effectiveLayers();
    if (std::all_of(layers.begin(), layers.end(), [](const InkLayer& l) { return l.opacity >= 1.0; })) return {};
    QHash<int, double> out;
    for (const InkLayer& l : layers)
        if (l.visible) out.insert(l.id, l.opacity);
    return out;
}

InkCanvasPainter InkCanvasState::painter(const QColor& paper) {
    InkCanvasPainter p;
    p.strokes = visibleStrokes();
    if (liveStroke_ && isPenTool(pens_.tool())) p.activeStroke = liveStroke_;
    p.canvasSize = canvasSize();
    p.extraEntities = visibleExtras();
    // The box being edited shows through its field only.
    if (textEditTarget_) {
        const qint64 id = textEditTarget_->id;
        p.extraEntities.removeIf([id](const InkEntity& e) { return e.as<TextBoxEntity>() && e.id() == id; });
    }
    p.layerOrder = paintLayerOrder();
    p.layerOpacity = paintLayerOpacity();
    p.backgroundColor = paper;
    if (p.layerOrder.isEmpty()) p.tileCache = &tileCache_;
    return p;
}

// ---- completions

void InkCanvasState::saveAndNotify(QList<InkStroke> newStrokes, QList<InkEntity> newEntities,
                                   const QList<InkStroke>& changedStrokes, const InkCanvasAttrsChanges& alsoChanged) {
    // A drawing that did not load is never saved over.
    if (phase_ != InkLoadPhase::ready || !storage_) return;
    const QString blobId = storage_->schedule(noteId_, attrs_.strokeBlobId, newStrokes, newEntities);
    for (const InkStroke& s : changedStrokes) tileCache_.invalidateRect(InkCanvasPainter::strokeBoundsOf(s));
    strokes_ = std::move(newStrokes);
    entities_ = std::move(newEntities);
    liveStroke_.reset();
    ownBlobId_ = blobId;
    ownStrokeCount_ = int(strokes_.size());
    emit changed();
    requestAttrs(attrs_.copyWith(alsoChanged)
                     .copyWith({.strokeBlobId = std::optional<QString>(blobId), .strokeCount = ownStrokeCount_}));
}

void InkCanvasState::onStrokeUpdate(const InkStroke& stroke) {
    if (phase_ != InkLoadPhase::ready) return;
    const bool begun = !liveStroke_ || liveStroke_->id != stroke.id;
    liveStroke_ = stroke;
    // Every sample is a repaint, not a change every listener takes up.
    if (begun)
        emit changed();
    else
        emit liveStrokeChanged();
}

void InkCanvasState::onStrokeCancelled() {
    if (!liveStroke_) return;
    liveStroke_.reset();
    emit changed();
}

void InkCanvasState::onStrokeComplete(const InkStroke& drawn) {
    if (phase_ != InkLoadPhase::ready) {
        liveStroke_.reset();
        return;
    }
    InkStroke stroke = drawn;
    if (stroke.tool == InkTool::pencil && !stroke.textured) stroke.textured = true;
    bool snapped = false;
    if (attrs_.shapeSnapEnabled && isPenTool(stroke.tool)) {
        if (std::optional<InkStroke> shape = InkShapeRecognizer::recognize(stroke)) {
            InkStroke s = stroke;
            s.points = shape->points;
            stroke = s;
            snapped = true;
        }
    }
    if (snapped && attrs_.snapToGrid && hasVisibleGrid(attrs_.paperStyle)) stroke = snapStrokePointsToGrid(stroke);
    raiseNextId(stroke.id);
    QList<InkStroke> next = strokes_;
    next.append(stroke);
    undoStack_.push(InkEntityDiff{.added = {StrokeEntity::fromStroke(stroke)}, .removed = {}});
    // The tiles hold the visible strokes in list order, the new one last: it is painted onto
    // them (the frame after the pen lifts re-records nothing). Only when it is saved.
    if (storage_ && paintLayerOrder().isEmpty() && layerVisible(stroke.layerId)) {
        tileCache_.paintOnTop(stroke);
        saveAndNotify(std::move(next), entities_, {});
        return;
    }
    saveAndNotify(std::move(next), entities_, {stroke});
}

bool InkCanvasState::hasVisibleGrid(const QString& paperStyle) {
    return paperStyle == QLatin1String("grid") || paperStyle == QLatin1String("dotgrid");
}

InkStroke InkCanvasState::snapStrokePointsToGrid(const InkStroke& stroke) {
    std::vector<InkPoint> pts = stroke.points.toVector();
    for (InkPoint& p : pts) {
        p.x = snapToPitch(p.x);
        p.y = snapToPitch(p.y);
    }
    InkStroke out = stroke;
    out.points = InkPointList(std::move(pts));
    return out;
}

void InkCanvasState::onEraserStart(const InkStroke& stroke) {
    eraserPath_ = QList<InkPoint>(stroke.points.begin(), stroke.points.end());
    eraserHits_.clear();
    updateEraserHits();
}

void InkCanvasState::onEraserUpdate(const InkStroke& stroke) {
    eraserPath_ = QList<InkPoint>(stroke.points.begin(), stroke.points.end());
    updateEraserHits();
}

void InkCanvasState::updateEraserHits() {
    if (eraserPath_.isEmpty()) return;
    QList<InkStroke> candidates;
    for (const InkStroke& s : strokes_)
        if (strokeEditable(s)) candidates.append(s);
    QSet<qint64> hits;
    for (qint64 id : InkEraserHitTester::hitStrokes(eraserPath_, candidates)) hits.insert(id);
    if (hits != eraserHits_) {
        eraserHits_ = std::move(hits);
        emit changed();
    }
}

void InkCanvasState::onEraserComplete() {
    if (eraserHits_.isEmpty() || phase_ != InkLoadPhase::ready) {
        eraserPath_.clear();
        eraserHits_.clear();
        return;
    }
    QList<InkStroke> removed, added, kept;
    const auto nextId = [this] { return allocateId(); };
    for (const InkStroke& s : strokes_) {
        if (!eraserHits_.contains(s.id)) {
            kept.append(s);
        } else if (pens_.tool() == InkTool::eraserPixel) {
            const QList<InkStroke> pieces = InkStrokeSplitter::split(eraserPath_, nextId, s);
            if (pieces.size() == 1 && pieces.first().id == s.id) {
                kept.append(s);
            } else {
                removed.append(s);
                added.append(pieces);
                kept.append(pieces);
            }
        } else {
            removed.append(s);
        }
    }
    eraserPath_.clear();
    eraserHits_.clear();
    if (removed.isEmpty() && added.isEmpty()) {
        emit changed();
        return;
    }
    InkEntityDiff diff;
    for (const InkStroke& s : added) diff.added.append(StrokeEntity::fromStroke(s));
    for (const InkStroke& s : removed) diff.removed.append(StrokeEntity::fromStroke(s));
    undoStack_.push(std::move(diff));
    QList<InkStroke> changedStrokes = removed;
    changedStrokes.append(added);
    saveAndNotify(std::move(kept), entities_, changedStrokes);
}

// ---- undo

void InkCanvasState::undo() {
    if (phase_ != InkLoadPhase::ready) return;
    if (std::optional<InkEntityDiff> d = undoStack_.popForUndo()) applyDiff(*d, false);
}

void InkCanvasState::redo() {
    if (phase_ != InkLoadPhase::ready) return;
    if (std::optional<InkEntityDiff> d = undoStack_.popForRedo()) applyDiff(*d, true);
}

void InkCanvasState::applyDiff(const InkEntityDiff& diff, bool forward) {
    const QList<InkEntity>& toAdd = forward ? diff.added : diff.removed;
    const QList<InkEntity>& toRemove = forward ? diff.removed : diff.added;
    QList<InkStroke> addStrokes, removeStrokes;
    QList<InkEntity> addOthers;
    QSet<qint64> removeStrokeIds, removeOtherIds;
    for (const InkEntity& e : toAdd) {
        if (const StrokeEntity* s = e.as<StrokeEntity>())
            addStrokes.append(s->toStroke());
        else
            addOthers.append(e);
    }
    for (const InkEntity& e : toAdd)
        if (!e.as<StrokeEntity>()) tileCache_.invalidateRect(entityArea(e));
    for (const InkEntity& e : toRemove) {
        if (!e.as<StrokeEntity>()) tileCache_.invalidateRect(entityArea(e));
        if (const StrokeEntity* s = e.as<StrokeEntity>()) {
            removeStrokes.append(s->toStroke());
            removeStrokeIds.insert(s->id);
        } else {
            removeOtherIds.insert(e.id());
        }
    }
    QList<InkStroke> strokes;
    strokes.reserve(strokes_.size() + addStrokes.size());
    for (const InkStroke& s : strokes_)
        if (!removeStrokeIds.contains(s.id)) strokes.append(s);
    strokes.append(addStrokes);
    std::stable_sort(strokes.begin(), strokes.end(),
                     [](const InkStroke& a, const InkStroke& b) { return a.id < b.id; });
    QList<InkEntity> entities;
    for (const InkEntity& e : entities_)
        if (!removeOtherIds.contains(e.id())) entities.append(e);
    entities.append(addOthers);
    for (const InkStroke& s : strokes) raiseNextId(s.id);
    for (const InkEntity& e : entities) raiseNextId(e.id());
    QList<InkStroke> changedStrokes = addStrokes;
    changedStrokes.append(removeStrokes);
    // Items that went are no longer selected.
    for (qint64 id : removeStrokeIds) selectedStrokeIds_.remove(id);
    for (qint64 id : removeOtherIds) selectedEntityIds_.remove(id);
    InkCanvasAttrsChanges also;
    if (diff.clearedDecorations) also.decorations = forward ? QList<Decoration>() : *diff.clearedDecorations;
    if (diff.deletedLayer) {
        // The layer goes and comes with its items, at its old place.
        QList<InkLayer> layers = effectiveLayers();
        const int id = diff.deletedLayer->id;
        const auto at = std::find_if(layers.begin(), layers.end(), [id](const InkLayer& l) { return l.id == id; });
        if (forward && at != layers.end() && layers.size() > 1) layers.erase(at);
        if (!forward && at == layers.end())
            layers.insert(std::clamp(diff.deletedLayerIndex, 0, int(layers.size())), *diff.deletedLayer);
        const int active = effectiveActiveLayerId();
        const bool activeKept = std::any_of(layers.begin(), layers.end(), [active](const InkLayer& l) { return l.id == active; });
        localLayers_ = layers;
        localActiveLayerId_ = activeKept ? active : layers.first().id;
        also.layers = layers;
        also.activeLayerId = *localActiveLayerId_;
        tileCache_.clear();
    }
    saveAndNotify(std::move(strokes), std::move(entities), changedStrokes, also);
}

// ---- modes

void InkCanvasState::setEditing(bool editing, bool keepView) {
    if (editing_ == editing) return;
    // Leaving keeps what was typed in an open box, as a tap outside would.
    if (!editing) {
        commitTextEdit();
        commitOpenStickyNote();
    }
    editing_ = editing;
    if (!editing) {
        eyedropper_.cancel();
        spacePan_ = false;
        liveStroke_.reset();
        eraserPath_.clear();
        eraserHits_.clear();
        selectedStrokeIds_.clear();
        selectedEntityIds_.clear();
        marqueeStart_.reset();
        marqueeEnd_.reset();
        selectedDecorationIds_.clear();
        editingStickyNoteId_.reset();
        if (draggingDecorationId_) endDecorationDrag();
        if (!keepView) {
            initialFitDone_ = false;
            viewportSize_.reset();
        }
    }
    emit changed();
}

void InkCanvasState::setFullscreen(bool fullscreen) {
    if (fullscreen_ == fullscreen) return;
    commitTextEdit();
    fullscreen_ = fullscreen;
    if (fullscreen)
        editing_ = true;
    else
        tileCache_.clear();
    view_ = {};
    shownZoom_ = 1;
    initialFitDone_ = false;
    viewportSize_.reset();
    emit changed();
    emit viewChanged();
}

void InkCanvasState::setNavMode(bool on) {
    if (navMode_ == on) return;
    navMode_ = on;
    emit changed();
}

void InkCanvasState::setSpacePan(bool on) {
    if (spacePan_ == on) return;
    spacePan_ = on;
    emit changed();
}

// ---- view

void InkCanvasState::setView(const InkViewTransform& view) {
    if (!(view.scale > 0) || !std::isfinite(view.scale)) return;
    InkViewTransform v = view;
    v.translation = QPointF(std::round(v.translation.x() * dpr_) / dpr_, std::round(v.translation.y() * dpr_) / dpr_);
    if (v.scale == view_.scale && v.translation == view_.translation) return;
    view_ = v;
    // The shown zoom follows in twentieths, so small pinches do not rebuild the chrome.
    if (std::lround(v.scale * 20) != std::lround(shownZoom_ * 20)) {
        shownZoom_ = v.scale;
        emit changed();
    }
    emit viewChanged();
}

InkViewTransform InkCanvasState::fitAndCenterTransform(QSizeF box) const {
    if (box.width() <= 0 || box.height() <= 0 || attrs_.width <= 0 || attrs_.height <= 0) return {};
    const double bw = std::max(1.0, box.width() - 2 * kFitMargin);
    const double bh = std::max(1.0, box.height() - 2 * kFitMargin);
    const double s = std::min({bw / attrs_.width, bh / attrs_.height, 1.0});
    return {.scale = s, .translation = QPointF((bw - attrs_.width * s) / 2 + kFitMargin, kFitMargin)};
}

InkViewTransform InkCanvasState::fitWidthTransform(QSizeF box) const {
    if (box.width() <= 0 || attrs_.width <= 0) return {};
    const double bw = std::max(1.0, box.width() - 2 * kFitMargin);
    return {.scale = bw / attrs_.width, .translation = QPointF(kFitMargin, kFitMargin)};
}

bool InkCanvasState::viewIsIdentity() const {
    return std::abs(view_.scale - 1.0) <= 0.001 && std::abs(view_.translation.x()) < 0.5 &&
           std::abs(view_.translation.y()) < 0.5;
}

void InkCanvasState::zoomByFactor(QPointF viewPoint, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const double next = std::clamp(view_.scale * factor, InkViewTransform::kMinScale, InkViewTransform::kMaxScale);
    if (std::abs(next - view_.scale) < 0.0001) return;
    setView(view_.scaledAbout(viewPoint, next / view_.scale));
    if (shownZoom_ != view_.scale) {
        shownZoom_ = view_.scale;
        emit changed();
    }
}

void InkCanvasState::centerOnCanvasPoint(QPointF p, QSizeF frame) {
    const double s = view_.scale;
    setView({.scale = s, .translation = QPointF(frame.width() / 2 - p.x() * s, frame.height() / 2 - p.y() * s)});
}

void InkCanvasState::resetView() {
    const QSizeF box = viewportSize_.value_or(canvasSize());
    setView(editing_ || fullscreen_ ? fitAndCenterTransform(box) : fitWidthTransform(box));
    shownZoom_ = view_.scale;
    emit changed();
}

void InkCanvasState::fitToWidth() {
    setView(fitWidthTransform(viewportSize_.value_or(canvasSize())));
    shownZoom_ = view_.scale;
    emit changed();
}

std::optional<double> InkCanvasState::layoutViewport(QSizeF box) {
    // An unbounded side falls back to the canvas's own.
    if (!std::isfinite(box.width())) box.setWidth(attrs_.width);
    if (!std::isfinite(box.height())) box.setHeight(attrs_.height);
    if (viewportSize_ && *viewportSize_ == box) return std::nullopt;
    viewportSize_ = box;
    return firstFit();
}

std::optional<double> InkCanvasState::firstFit() {
    if (!viewportSize_ || initialFitDone_ || phase_ != InkLoadPhase::ready || !viewIsIdentity()) return std::nullopt;
    const QSizeF box = *viewportSize_;
    const double w = box.width(), h = box.height(), cw = attrs_.width, ch = attrs_.height;
    if (w > 0 && h > 0 && cw > 0 && (cw > w || ch > h)) {
        if (!editing_ && !fullscreen_ && !attrs_.embedHeight && !localEmbedHeight_) {
            const double wanted = clampEmbed(w * ch / cw);
            if (std::abs(wanted - h) > 1) {
                // Sizes the block only: opening a note writes nothing.
                fitEmbedHeight_ = wanted;
                emit heightRequested(wanted);
                emit changed();
                return wanted;
            }
        }
        setView(editing_ || fullscreen_ ? fitAndCenterTransform(box) : fitWidthTransform(box));
        shownZoom_ = view_.scale;
        initialFitDone_ = true;
        emit changed();
        return std::nullopt;
    }
    // An empty box (a view not laid out yet) leaves the fit to the first real one.
    if (w > 0 && h > 0) initialFitDone_ = true;
    return std::nullopt;
}

// ---- inline height

double InkCanvasState::embedHeight() const {
    if (localEmbedHeight_) return clampEmbed(*localEmbedHeight_);
    if (!attrs_.embedHeight && fitEmbedHeight_) return clampEmbed(*fitEmbedHeight_);
    return inkCanvasOuterEmbedHeight(attrs_);
}

void InkCanvasState::beginResize(double pointerY) {
    resizing_ = true;
    resizeStartY_ = pointerY;
    resizeStartHeight_ = embedHeight();
}

void InkCanvasState::moveResize(double pointerY) {
    if (!resizing_) return;
    const double h = clampEmbed(resizeStartHeight_ + (pointerY - resizeStartY_));
    if (localEmbedHeight_ && *localEmbedHeight_ == h) return;
    localEmbedHeight_ = h;
    emit changed();
}

void InkCanvasState::endResize() {
    if (!resizing_) return;
    resizing_ = false;
    if (!localEmbedHeight_ || std::abs(*localEmbedHeight_ - resizeStartHeight_) < 0.5) {
        localEmbedHeight_.reset();
        emit changed();
        return;
    }
    requestAttrs(attrs_.copyWith({.embedHeight = std::optional<double>(*localEmbedHeight_)}));
}

// ---- one editor's states

namespace {
QString stateKey(const QString& noteId, const QString& blockId) { return noteId + QStringLiteral("::") + blockId; }
}  // namespace

std::shared_ptr<InkCanvasState> InkCanvasStates::acquire(const QString& noteId, const QString& blockId,
                                                         const InkCanvasAttrs& attrs, InkCanvasStorage* storage) {
    const QString key = stateKey(noteId, blockId);
    if (std::shared_ptr<InkCanvasState> live = states_.value(key).lock()) return live;
    auto state = std::make_shared<InkCanvasState>(noteId, blockId, attrs, storage);
    states_.insert(key, state);
    // Drop dead entries now and then so the table stays the size of what is open.
    if (states_.size() > 64)
        for (auto it = states_.begin(); it != states_.end();) it = it->expired() ? states_.erase(it) : std::next(it);
    return state;
}

std::shared_ptr<InkCanvasState> InkCanvasStates::find(const QString& noteId, const QString& blockId) const {
    return states_.value(stateKey(noteId, blockId)).lock();
}

}  // namespace skerrow
