#pragma once

// The layers panel's own copy of a drawing's layers and its operations, without widgets. Each
// operation edits the copy and answers the change to send to the drawing (none when nothing is
// to be reported); the panel never re-reads the drawing while open.

#include "core/ink_canvas/ink_canvas_state.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

class InkLayersPanel {
public:
    static constexpr int kMaxLayers = 10;
    InkLayersPanel(QList<InkLayer> layers, int activeLayerId, std::function<int()> allocateLayerId);

    const QList<InkLayer>& layers() const { return layers_; }
    int activeLayerId() const { return activeLayerId_; }
    std::optional<int> renamingIndex() const { return renamingIndex_; }

    bool canAdd() const { return layers_.size() < kMaxLayers; }
    bool canDelete() const { return layers_.size() > 1; }
    bool canMergeDown(int index) const { return index > 0 && index < layers_.size() && layers_.size() > 1; }

    std::optional<InkLayersChange> activate(int layerId);
    std::optional<InkLayersChange> toggleVisible(int index);
    std::optional<InkLayersChange> toggleLocked(int index);
    // Clamped to 0..1; nothing when it is the layer's opacity already.
    std::optional<InkLayersChange> setOpacity(int index, double value);
    void startRename(int index);
    // Trimmed; an empty or unchanged name ends the edit with nothing to report.
    std::optional<InkLayersChange> commitRename(int index, const QString& text);
    void cancelRename() { renamingIndex_.reset(); }
    // Both after the user confirmed. The merged layer's items go to the one beneath it.
    std::optional<InkLayersChange> mergeDown(int index);
    std::optional<InkLayersChange> deleteLayer(int index);
    // Appended (painted above all), named after the count, made active; nothing at ten.
    std::optional<InkLayersChange> addLayer();
    // The layer at from ends at index to of the list (both clamped); nothing for no move.
    std::optional<InkLayersChange> move(int from, int to);

    // The percentage beside a slider: 0.375 reads "38%".
    static QString opacityLabel(double opacity);
    static QString mergeQuestion(const QString& source, const QString& target);
    static QString deleteQuestion(const QString& name);

private:
    InkLayersChange plain() const { return {.layers = layers_, .activeLayerId = activeLayerId_}; }
    bool valid(int index) const { return index >= 0 && index < layers_.size(); }

    QList<InkLayer> layers_;
    int activeLayerId_ = 0;
    std::function<int()> allocateLayerId_;
    std::optional<int> renamingIndex_;
};

}  // namespace skerrow
