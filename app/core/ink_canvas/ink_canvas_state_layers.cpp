// Layer changes of an ink canvas: what the layers panel sends and how the drawing takes it.

#include "core/ink_canvas/ink_canvas_state.h"

#include "config/s.h"

#include <algorithm>

namespace skerrow {

bool inkLayerRenderingChanged(const QList<InkLayer>& before, const QList<InkLayer>& after) {
    if (before.size() != after.size()) return true;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const InkLayer& a = before[i];
        const InkLayer& b = after[i];
        if (a.id != b.id || a.visible != b.visible || a.opacity != b.opacity) return true;
    }
    return false;
}

void InkCanvasState::applyLayersChange(const InkLayersChange& change) {
    if (change.layers.isEmpty()) return;  // a drawing always keeps a layer
    const QList<InkLayer> before = effectiveLayers();
    QList<InkStroke> strokes = strokes_;
    QList<InkEntity> entities = entities_;
    bool itemsChanged = false;
    QList<InkStroke> changedStrokes;
    if (change.mergedFromLayerId && change.mergedToLayerId && *change.mergedFromLayerId != *change.mergedToLayerId) {
        const int from = *change.mergedFromLayerId, to = *change.mergedToLayerId;
        bool moved = false;
        for (InkStroke& s : strokes)
            if (s.layerId == from) {
                s.layerId = to;
                moved = true;
            }
        for (InkEntity& e : entities) {
            if (e.layerId() != from) continue;
            if (const TextBoxEntity* t = e.as<TextBoxEntity>()) {
                e = t->copyWith({.layerId = to});
                moved = true;
            } else if (const ShapeFillEntity* f = e.as<ShapeFillEntity>()) {
                ShapeFillEntity copy = *f;
                copy.layerId = to;
                e = copy;
                moved = true;
            }
        }
        if (moved) {
            itemsChanged = true;
            tileCache_.clear();
        }
    }
    if (change.deletedLayerId) {
        const int gone = *change.deletedLayerId;
        QList<InkStroke> kept, removed;
        QList<InkEntity> keptOthers, removedOthers;
        for (const InkStroke& s : strokes) (s.layerId == gone ? removed : kept).append(s);
        for (const InkEntity& e : entities) (e.layerId() == gone ? removedOthers : keptOthers).append(e);
        if (!removed.isEmpty() || !removedOthers.isEmpty()) {
            InkEntityDiff diff;
            for (const InkStroke& s : removed) diff.removed.append(StrokeEntity::fromStroke(s));
            diff.removed.append(removedOthers);
            for (qsizetype i = 0; i < before.size(); ++i)
                if (before[i].id == gone) {
                    diff.deletedLayer = before[i];
                    diff.deletedLayerIndex = int(i);
                }
            undoStack_.push(std::move(diff));
            strokes = std::move(kept);
            entities = std::move(keptOthers);
            changedStrokes = removed;
            itemsChanged = true;
        }
        for (const InkStroke& s : removed) selectedStrokeIds_.remove(s.id);
        for (const InkEntity& e : removedOthers) selectedEntityIds_.remove(e.id());
    }
    if (inkLayerRenderingChanged(before, change.layers)) tileCache_.clear();
    localLayers_ = change.layers;
    localActiveLayerId_ = change.activeLayerId;
    for (const InkLayer& l : change.layers) nextLayerId_ = std::max(nextLayerId_, l.id + 1);
    const InkCanvasAttrsChanges layers{.layers = change.layers, .activeLayerId = change.activeLayerId};
    if (itemsChanged && phase_ == InkLoadPhase::ready && storage_) {
        saveAndNotify(std::move(strokes), std::move(entities), changedStrokes, layers);
        return;
    }
    emit changed();
    requestAttrs(attrs_.copyWith(layers));
}

bool InkCanvasState::addLayer() {
    QList<InkLayer> layers = effectiveLayers();
    if (layers.size() >= kMaxLayers) return false;
    const int id = allocateLayerId();
    layers.append(InkLayer{.id = id,
                           .name = localizedOrEnglish(QStringLiteral("Layer "), QStringLiteral("图层 ")) +
                                   QString::number(layers.size() + 1)});
    applyLayersChange({.layers = layers, .activeLayerId = id});
    return true;
}

bool InkCanvasState::deleteLayer(int layerId) {
    QList<InkLayer> layers = effectiveLayers();
    if (layers.size() <= 1) return false;
    const auto at = std::find_if(layers.begin(), layers.end(), [layerId](const InkLayer& l) { return l.id == layerId; });
    if (at == layers.end()) return false;
    layers.erase(at);
    const int active = effectiveActiveLayerId() == layerId ? layers.first().id : effectiveActiveLayerId();
    applyLayersChange({.layers = layers, .activeLayerId = active, .deletedLayerId = layerId});
    return true;
}

void InkCanvasState::setActiveLayer(int layerId) {
    if (layerId == effectiveActiveLayerId()) return;
    applyLayersChange({.layers = effectiveLayers(), .activeLayerId = layerId});
}

void InkCanvasState::toggleLayerVisible(int layerId) {
    QList<InkLayer> layers = effectiveLayers();
    for (InkLayer& l : layers)
        if (l.id == layerId) l.visible = !l.visible;
    applyLayersChange({.layers = layers, .activeLayerId = effectiveActiveLayerId()});
}

void InkCanvasState::toggleLayerLocked(int layerId) {
    QList<InkLayer> layers = effectiveLayers();
    for (InkLayer& l : layers)
        if (l.id == layerId) l.locked = !l.locked;
    applyLayersChange({.layers = layers, .activeLayerId = effectiveActiveLayerId()});
}

bool InkCanvasState::renameLayer(int layerId, const QString& name) {
    const QString trimmed = name.trimmed();
    QList<InkLayer> layers = effectiveLayers();
    bool changedName = false;
    for (InkLayer& l : layers)
        if (l.id == layerId && !trimmed.isEmpty() && l.name != trimmed) {
            l.name = trimmed;
            changedName = true;
        }
    if (changedName) applyLayersChange({.layers = layers, .activeLayerId = effectiveActiveLayerId()});
    return changedName;
}

}  // namespace skerrow
